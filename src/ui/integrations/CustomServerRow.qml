import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A server the user added: name with "CUSTOM", description, the day it was
// added, its address, its state while connected, and Connect / Disconnect /
// Remove.
IntegrationCard {
    id: card

    required property var row
    required property MCPIntegrationsScreen screen

    objectName: "customRow:" + row.name
    fill: Theme.alpha(StatusColors.statusOrange, 0.05)
    outline: Theme.alpha(StatusColors.statusOrange, 0.3)

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        TitleWithBadge {
            Layout.fillWidth: true
            title: card.row.name
            badge: "CUSTOM"
            badgeColor: StatusColors.statusOrange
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
        Label {
            text: card.row.addedText
            font: Theme.typography.captionText
            color: Theme.secondaryLabel
        }
    }

    Label {
        objectName: "addressChip"
        Layout.maximumWidth: card.width - 32
        text: card.row.url
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        font: Theme.typography.captionText
        color: StatusColors.statusBlue
        background: Rectangle {
            radius: 6
            color: Theme.alpha(StatusColors.statusBlue, 0.1)
        }
    }

    RowLayout {
        visible: card.row.isConnected
        spacing: 8
        DotLabel {
            objectName: "statusIndicator"
            text: card.row.indicatorText
            color: card.row.status ? StatusColors.statusGreen : StatusColors.statusOrange
        }
        Label {
            objectName: "toolCount"
            visible: text !== ""
            text: card.row.customToolCount
            font: Theme.typography.caption2
            color: Theme.secondaryLabel
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredWidth: card.width - 32
        spacing: 8
        Button {
            objectName: "disconnectButton:" + card.row.name
            Layout.alignment: Qt.AlignHCenter
            visible: card.row.isConnected
            text: "Disconnect"
            palette.buttonText: StatusColors.statusRed
            onClicked: card.screen.disconnectServer(card.row.name)
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            visible: !card.row.isConnected
            spacing: 8
            ConnectButton {
                objectName: "connectButton:" + card.row.name
                row: card.row
                onClicked: card.screen.connectServer(card.row.name)
            }
            Button {
                objectName: "cancelConnectButton:" + card.row.name
                visible: card.row.isConnecting
                text: "Cancel"
                onClicked: card.screen.cancelConnect(card.row.name)
            }
        }
        ToolButton {
            objectName: "infoButton:" + card.row.name
            Layout.alignment: Qt.AlignHCenter
            visible: card.row.showInfoButton
            icon.source: Icons.source("info.circle")
            icon.color: Theme.secondaryLabel
            onClicked: card.screen.openOAuthInfo(card.row.name)
        }
        Button {
            objectName: "removeButton:" + card.row.name
            Layout.alignment: Qt.AlignHCenter
            text: "Remove"
            palette.buttonText: StatusColors.statusRed
            onClicked: card.screen.removeServer(card.row.id)
        }
    }
}
