import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The integrations screen: the security notice, the preset servers and the
// local integrations in one grid, the user's own servers, the connected
// servers, and the add area; with the add sheet, the OAuth information sheet,
// the configuration sheet and the two "Connection Error" alerts.
ColumnLayout {
    id: view
    objectName: "mcpIntegrationsView"

    // The signed-in session's MCPRemoteService.
    property QtObject service
    property string searchText
    readonly property MCPIntegrationsScreen screen: presenter

    spacing: 20

    MCPIntegrationsScreen {
        id: presenter
        service: view.service
        searchText: view.searchText
    }

    Component.onCompleted: presenter.appeared()

    // Header, with the screen's "Refresh".
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                text: "Custom MCP Integrations"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.largeTitle.pixelSize
                font.weight: Font.Bold
                color: Theme.label
            }
            Label {
                Layout.fillWidth: true
                text: "Connect to your own MCP servers to extend your available tools and capabilities."
                wrapMode: Text.Wrap
                font: Theme.typography.bodyText
                color: Theme.secondaryLabel
            }
        }
        Button {
            objectName: "refreshButton"
            Layout.alignment: Qt.AlignTop
            text: "Refresh"
            icon.source: Icons.source("arrow.clockwise")
            icon.color: Theme.label
            icon.width: 14
            icon.height: 14
            onClicked: presenter.refresh()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 16

        // The stored list of the user's servers could not be read.
        IntegrationCard {
            objectName: "customListNotice"
            visible: presenter.customListUnreadable
            Layout.fillWidth: true
            fill: Theme.alpha(StatusColors.statusRed, 0.1)
            outline: Theme.alpha(StatusColors.statusRed, 0.3)
            shadow: false
            RowLayout {
                spacing: 8
                SymbolIcon {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    symbol: "exclamationmark.triangle.fill"
                    color: StatusColors.statusRed
                }
                Label {
                    text: "Custom Integrations Cannot Be Saved"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.title2.pixelSize - 2
                    font.weight: Font.DemiBold
                    color: StatusColors.statusRed
                }
            }
            Label {
                objectName: "customListMessage"
                Layout.fillWidth: true
                text: presenter.customListMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.typography.bodyText
                color: Theme.label
            }
            Button {
                objectName: "startNewCustomListButton"
                text: "Start a New List"
                onClicked: presenter.startNewCustomList()
            }
        }

        // Security notice.
        IntegrationCard {
            Layout.fillWidth: true
            fill: Theme.alpha(StatusColors.statusOrange, 0.1)
            outline: Theme.alpha(StatusColors.statusOrange, 0.3)
            shadow: false
            RowLayout {
                spacing: 8
                SymbolIcon {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    symbol: "exclamationmark.shield.fill"
                    color: StatusColors.statusOrange
                }
                Label {
                    text: "Security & Privacy"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.title2.pixelSize - 2
                    font.weight: Font.DemiBold
                    color: StatusColors.statusOrange
                }
            }
            Repeater {
                model: ["• Only connect to MCP servers from trusted organizations",
                        "• Review tool requests carefully before allowing actions",
                        "• Disable tools that aren't relevant to your current work",
                        "• Be aware that servers may change behavior without warning"]
                Label {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    wrapMode: Text.Wrap
                    font: Theme.typography.bodyText
                    color: Theme.secondaryLabel
                }
            }
        }

        Label {
            objectName: "nothingFound"
            visible: presenter.nothingFound
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "No integrations match your search"
            font: Theme.typography.bodyText
            color: Theme.secondaryLabel
        }

        // Presets, then the local integrations.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 16
            visible: presenter.prebuiltRows.length + presenter.localRows.length > 0
            ColumnLayout {
                spacing: 8
                Label {
                    text: "Pre-built Integrations"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.title2.pixelSize
                    font.weight: Font.DemiBold
                    color: Theme.label
                }
                Label {
                    Layout.fillWidth: true
                    text: "These integrations are provided by verified organizations and follow security best practices."
                    wrapMode: Text.Wrap
                    font: Theme.typography.bodyText
                    color: Theme.secondaryLabel
                }
            }
            GridLayout {
                objectName: "prebuiltGrid"
                Layout.fillWidth: true
                columns: 3
                columnSpacing: 16
                rowSpacing: 16
                Repeater {
                    model: presenter.prebuiltRows
                    PrebuiltServerRow {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumWidth: 10
                        Layout.preferredWidth: 1
                        row: modelData
                        screen: presenter
                    }
                }
                Repeater {
                    model: presenter.localRows
                    LocalIntegrationRow {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumWidth: 10
                        Layout.preferredWidth: 1
                        row: modelData
                        screen: presenter
                    }
                }
            }
        }

        // The user's own servers.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 16
            visible: presenter.hasCustom
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: "Custom Integrations"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.title2.pixelSize
                    font.weight: Font.DemiBold
                    color: Theme.label
                }
                Label {
                    objectName: "customCount"
                    text: presenter.customCount
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 4
                    bottomPadding: 4
                    font: Theme.typography.bodyText
                    color: Theme.secondaryLabel
                    background: Rectangle {
                        radius: 8
                        color: Theme.alpha(StatusColors.systemGray, 0.2)
                    }
                }
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 16
                rowSpacing: 16
                Repeater {
                    model: presenter.customRows
                    CustomServerRow {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumWidth: 10
                        Layout.preferredWidth: 1
                        row: modelData
                        screen: presenter
                    }
                }
            }
        }

        // Live connections.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            visible: presenter.hasConnected
            Label {
                text: "Connected Integrations"
                font: Theme.typography.headline
                color: Theme.label
            }
            Repeater {
                model: presenter.connectedCards
                ConnectedServerCard {
                    required property var modelData
                    Layout.fillWidth: true
                    server: modelData
                    screen: presenter
                }
            }
        }

        // Add area.
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.preferredHeight: 1
            color: Theme.separator
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            spacing: 12
            AbstractButton {
                objectName: "addCustomIntegrationButton"
                Layout.alignment: Qt.AlignHCenter
                contentItem: RowLayout {
                    spacing: 12
                    SymbolIcon {
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        symbol: "plus.circle.fill"
                        color: StatusColors.statusBlue
                    }
                    Label {
                        text: "Add Custom Integration"
                        font: Theme.typography.headline
                        color: StatusColors.statusBlue
                    }
                }
                onClicked: presenter.openAddSheet()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Connect to your own MCP servers or third-party integrations"
                wrapMode: Text.Wrap
                font: Theme.typography.bodyText
                color: Theme.secondaryLabel
            }
        }
    }

    // Sheets and alerts ----------------------------------------------------

    ThemedPopup {
        id: addSheet
        objectName: "addSheetPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 80 : 640, 640)
        height: parent ? parent.height - 80 : 600
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        visible: presenter.showingCustomIntegration
        // Closed without Cancel or Add: the form keeps what was typed.
        onClosed: presenter.closeAddSheet()
        background: null
        contentItem: AddCustomIntegrationSheet {
            screen: presenter
        }
    }

    SettingsAlert {
        objectName: "addErrorAlert"
        title: "Connection Error"
        message: presenter.errorMessage
        shown: presenter.showingError
        onAccepted: presenter.dismissAddError()
        onDismissed: presenter.dismissAddError()
    }

    SettingsAlert {
        objectName: "connectErrorAlert"
        title: "Connection Error"
        message: presenter.hasLastError ? presenter.lastError : "Unknown error"
        shown: presenter.showingConnectError
        onAccepted: presenter.dismissConnectError()
        onDismissed: presenter.dismissConnectError()
    }

    ThemedPopup {
        id: oauthSheet
        objectName: "oauthInfoPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        visible: presenter.showingOAuthInfo !== ""
        onClosed: presenter.closeOAuthInfo()
        background: null
        contentItem: Loader {
            active: presenter.showingOAuthInfo !== ""
            sourceComponent: OAuthInfoView {
                integrationName: presenter.showingOAuthInfo
                lastError: presenter.lastError
                onDismissed: presenter.closeOAuthInfo()
            }
        }
    }

    ThemedPopup {
        id: configurationSheet
        objectName: "configurationPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        visible: presenter.isConfiguring
        onClosed: presenter.configurationDismissed()
        background: null
        contentItem: Loader {
            // A new sheet for every item: nothing typed carries over.
            active: presenter.isConfiguring
            sourceComponent: APIKeyConfigurationView {
                // Inside the sheet "presenter" is the sheet's own property.
                integration: view.screen.configuringIntegration
                onCompleted: (success) => view.screen.configurationCompleted(success)
                onDismissed: view.screen.configurationDismissed()
            }
        }
    }
}
