import QtQuick
import QtQuick.Layouts
import Lumenquay

// The frame of one card of the integrations screen: a padded column on a
// rounded fill, with an optional outline and a faint shadow.
Item {
    id: card

    property color fill: Theme.controlBackground
    property color outline: "transparent"
    property real cornerRadius: 12
    property bool shadow: true
    default property alias content: column.data

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32

    Rectangle {
        visible: card.shadow
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: card.cornerRadius
        color: Theme.alpha(Theme.black, 0.05)
    }
    // Tinted fills are see-through: the shadow must not darken them.
    Rectangle {
        anchors.fill: parent
        radius: card.cornerRadius
        color: Theme.windowBackground
    }
    Rectangle {
        anchors.fill: parent
        radius: card.cornerRadius
        color: card.fill
        border.width: card.outline.a > 0 ? 1 : 0
        border.color: card.outline
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
    }
}
