import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A document attached to the call, with its size, type and a remove button.
Rectangle {
    id: card
    objectName: "topicCard"

    // A map of the topics tab: id, name, icon, sizeText, typeText.
    property var document: ({})
    signal remove()

    implicitHeight: row.implicitHeight + 2 * Theme.spacing.md
    radius: Theme.radius.small
    antialiasing: true
    color: Theme.alpha(Theme.glass.inset, 0.5)
    border.width: 1
    border.color: Theme.alpha(Theme.glass.hairline, 0.6)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spacing.md
        spacing: Theme.spacing.md

        Item {
            implicitWidth: 24
            implicitHeight: 16
            SymbolIcon {
                anchors.centerIn: parent
                width: 16
                height: 16
                symbol: card.document.icon
                color: StatusColors.systemIndigo
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: card.document.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.Medium
                color: Theme.glass.primaryText
            }
            Label {
                text: card.document.sizeText + "  •  " + card.document.typeText
                textFormat: Text.PlainText
                font: Theme.typography.caption2
                color: Theme.glass.secondaryText
            }
        }
        ToolButton {
            objectName: "removeDocument"
            Accessible.name: "Remove " + card.document.name
            onClicked: card.remove()
            contentItem: SymbolIcon {
                width: 12
                height: 12
                symbol: "trash"
                color: Theme.glass.secondaryText
            }
        }
    }
}
