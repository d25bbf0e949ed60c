import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A built-in integration of the catalogue: switched on or off for the agent,
// "Setup Required" while its key is missing, Connect / Disconnect / Configure.
IntegrationCard {
    id: card

    required property var row
    required property MCPIntegrationsScreen screen

    objectName: "localRow:" + row.name

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        TitleWithBadge {
            Layout.fillWidth: true
            title: card.row.name
            badge: "LOCAL"
            badgeColor: StatusColors.statusBlue
        }
        Label {
            Layout.fillWidth: true
            text: card.row.description
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Theme.typography.bodyText
            color: Theme.secondaryLabel
        }
    }

    RowLayout {
        Layout.fillWidth: true
        DotLabel {
            objectName: "localStatus"
            text: card.row.statusText
            color: card.row.isEnabled ? StatusColors.statusGreen : StatusColors.systemGray
        }
        DotLabel {
            objectName: "setupRequired"
            visible: card.row.setupRequired
            text: "Setup Required"
            color: StatusColors.statusOrange
        }
        Item { Layout.fillWidth: true }
        SymbolIcon {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            symbol: card.row.iconName
            color: card.row.iconColor
        }
    }

    RowLayout {
        spacing: 8
        Button {
            objectName: "localDisconnect:" + card.row.name
            visible: card.row.isEnabled
            text: "Disconnect"
            palette.buttonText: StatusColors.statusRed
            onClicked: card.screen.setIntegrationEnabled(card.row.id, false)
        }
        Button {
            objectName: "configure:" + card.row.name
            visible: card.row.setupRequired
            text: "Configure"
            onClicked: card.screen.configure(card.row.id)
        }
        Button {
            objectName: "localConnect:" + card.row.name
            visible: !card.row.isEnabled
            icon.source: Icons.source("plus.circle")
            icon.color: StatusColors.statusBlue
            icon.width: 14
            icon.height: 14
            text: "Connect"
            onClicked: card.screen.setIntegrationEnabled(card.row.id, true)
        }
    }
}
