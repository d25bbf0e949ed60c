import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A preset remote server: name and description, its connection state or tool
// list, "Auth Required" while no token is stored, and Connect / Disconnect.
IntegrationCard {
    id: card

    required property var row
    required property MCPIntegrationsScreen screen

    objectName: "serverRow:" + row.name

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        Label {
            Layout.fillWidth: true
            text: card.row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.headline.pixelSize
            font.weight: Font.DemiBold
            color: Theme.label
        }
        Label {
            Layout.fillWidth: true
            text: card.row.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Theme.typography.bodyText
            color: Theme.secondaryLabel
        }
    }

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 4
            DotLabel {
                objectName: "statusIndicator"
                visible: card.row.isConnected
                text: card.row.indicatorText
                color: card.row.status ? StatusColors.statusGreen : StatusColors.statusOrange
            }
            DotLabel {
                objectName: "connectionFailed"
                visible: card.row.statusLine === "failed"
                text: "Connection Failed"
                color: StatusColors.statusRed
            }
            Label {
                objectName: "toolLine"
                visible: card.row.statusLine === "placeholder" || card.row.statusLine === "zeroTools"
                text: card.row.statusLine === "zeroTools" ? "0 tools" : card.row.placeholderText
                textFormat: Text.PlainText
                font: Theme.typography.caption2
                color: Theme.secondaryLabel
            }
            ToolList {
                visible: card.row.statusLine === "tools"
                row: card.row
                onToggled: card.screen.toggleToolList(card.row.id)
            }
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "authRequired"
            visible: card.row.authRequired
            text: "Auth Required"
            leftPadding: 8
            rightPadding: 8
            topPadding: 2
            bottomPadding: 2
            font: Theme.typography.captionText
            color: StatusColors.statusOrange
            background: Rectangle {
                radius: 4
                color: Theme.alpha(StatusColors.statusOrange, 0.1)
            }
        }
    }

    RowLayout {
        spacing: 8
        Button {
            objectName: "disconnectButton:" + card.row.name
            visible: card.row.isConnected
            text: "Disconnect"
            palette.buttonText: StatusColors.statusRed
            onClicked: card.screen.disconnectServer(card.row.name)
        }
        ConnectButton {
            objectName: "connectButton:" + card.row.name
            visible: !card.row.isConnected
            row: card.row
            onClicked: card.screen.connectServer(card.row.name)
        }
        Button {
            objectName: "cancelConnectButton:" + card.row.name
            visible: card.row.isConnecting
            text: "Cancel"
            onClicked: card.screen.cancelConnect(card.row.name)
        }
        ToolButton {
            objectName: "infoButton:" + card.row.name
            visible: card.row.showInfoButton
            icon.source: Icons.source("info.circle")
            icon.color: Theme.secondaryLabel
            onClicked: card.screen.openOAuthInfo(card.row.name)
        }
    }
}
