import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A server with a live connection: its tool count and first tools, whether
// the last check passed, and Disconnect / Test Connection.
IntegrationCard {
    id: card

    required property var server
    required property MCPIntegrationsScreen screen

    objectName: "connectedCard:" + server.name
    fill: Theme.alpha(StatusColors.statusGreen, 0.05)
    outline: Theme.alpha(StatusColors.statusGreen, 0.3)
    cornerRadius: 8
    shadow: false

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 4
            Label {
                text: card.server.name
                textFormat: Text.PlainText
                font: Theme.typography.headline
                color: Theme.label
            }
            Label {
                objectName: "toolsLabel"
                text: card.server.toolsLabel
                font: Theme.typography.bodyText
                color: Theme.secondaryLabel
            }
        }
        Item { Layout.fillWidth: true }
        ColumnLayout {
            spacing: 4
            DotLabel {
                objectName: "health"
                Layout.alignment: Qt.AlignRight
                text: card.server.healthText
                color: card.server.healthy ? StatusColors.statusGreen : StatusColors.statusRed
            }
            Label {
                Layout.alignment: Qt.AlignRight
                Layout.maximumWidth: 360
                text: card.server.url
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: Theme.typography.caption2
                color: Theme.secondaryLabel
            }
        }
    }

    Flickable {
        objectName: "toolChips"
        visible: card.server.chips.length > 0
        Layout.fillWidth: true
        Layout.preferredHeight: chipRow.implicitHeight
        contentWidth: chipRow.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        RowLayout {
            id: chipRow
            spacing: 8
            Repeater {
                model: card.server.chips
                Label {
                    required property string modelData
                    text: modelData
                    textFormat: Text.PlainText
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 4
                    bottomPadding: 4
                    font: Theme.typography.captionText
                    color: StatusColors.statusBlue
                    background: Rectangle {
                        radius: 4
                        color: Theme.alpha(StatusColors.statusBlue, 0.1)
                    }
                }
            }
            Label {
                visible: text !== ""
                text: card.server.moreText
                font: Theme.typography.captionText
                color: Theme.secondaryLabel
            }
        }
    }

    RowLayout {
        Button {
            objectName: "cardDisconnect:" + card.server.name
            text: "Disconnect"
            palette.buttonText: StatusColors.statusRed
            onClicked: card.screen.disconnectServer(card.server.name)
        }
        Button {
            objectName: "testConnection:" + card.server.name
            text: "Test Connection"
            onClicked: card.screen.refresh()
        }
        Item { Layout.fillWidth: true }
    }
}
