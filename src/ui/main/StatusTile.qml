import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// An icon over a caption and a value; the icon is green or red. Tiles side by
// side share the width they are given.
Rectangle {
    id: tile

    property string icon
    property string title
    property string value
    property bool isPositive: true

    // Tiles in a row share its width equally.
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitWidth: column.implicitWidth + 16
    implicitHeight: column.implicitHeight + 24
    radius: Theme.radius.small
    antialiasing: true
    color: Theme.secondaryBackground
    // A hairline keeps the tile apart from a card of the same colour.
    border.width: 1
    border.color: Theme.alpha(Theme.separator, 0.6)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 6

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            width: 18
            height: 18
            symbol: tile.icon
            color: (StatusColors.statusGreen, StatusWidgets.stateColor(tile.isPositive))
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            text: tile.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.typography.captionText
            color: Theme.secondaryText
        }
        Label {
            objectName: "tileValue"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            text: tile.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.captionText.pixelSize
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
    }
}
