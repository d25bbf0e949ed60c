import QtQuick
import Qt5Compat.GraphicalEffects
import Lumenquay

// A round picture loaded from the web, cropped to fill the circle; the
// placeholder symbol shows while it loads, when it fails and without an address.
Item {
    id: avatar

    property url source
    property string placeholderSymbol: "person.crop.circle.fill"
    property color placeholderColor
    property real placeholderSize: width

    readonly property bool loaded: picture.status === Image.Ready
    readonly property bool masked: GraphicsInfo.api !== GraphicsInfo.Software

    Image {
        id: picture
        anchors.fill: parent
        source: avatar.source
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(avatar.width * 2, avatar.height * 2)
        visible: avatar.loaded && !avatar.masked
    }
    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: picture
        maskSource: circle
        visible: avatar.loaded && avatar.masked
    }
    SymbolIcon {
        anchors.centerIn: parent
        width: avatar.placeholderSize
        height: avatar.placeholderSize
        symbol: avatar.placeholderSymbol
        color: avatar.placeholderColor
        visible: !avatar.loaded
    }
}
