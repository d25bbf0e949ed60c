import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The signed-in main window: the sidebar with its pages, the mini-window
// button and the account panel, and the selected page beside it.
Item {
    id: body
    objectName: "contentViewBody"

    required property ZudiControlContainer container
    readonly property MainWindowShell windowShell: shell

    MainWindowShell {
        id: shell
        objectName: "mainWindowShell"
        zudiController: body.container.zudiController
        window: body.Window.window
        user: AuthenticationService.currentUser
        isUtilityWindowVisible: miniWindow.isVisible
        onUtilityWindowToggleRequested: miniWindow.toggleUtilityWindow(body.container.zudiController,
                                                                      body.container.transcriptionViewModel,
                                                                      shell.chatController)
        onUtilityWindowShowRequested: miniWindow.showUtilityWindow(body.container.zudiController,
                                                                  body.container.transcriptionViewModel,
                                                                  shell.chatController)
    }

    // The floating mini window of this session; it goes at sign-out.
    UtilityWindowManager {
        id: miniWindow
        objectName: "utilityWindowManager"
        mainWindow: body.Window.window
    }

    Component.onCompleted: shell.appeared()

    // The sidebar keeps its dark look in every theme.
    Rectangle {
        anchors.fill: sidebar
        color: Theme.darkBackground
    }

    MacOSSidebar {
        id: sidebar
        objectName: "sidebar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: implicitWidth
        minimumWidth: 240
        useModernStyle: true

        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.spacing.lg

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacing.lg
                Layout.rightMargin: Theme.spacing.lg
                Layout.topMargin: Theme.spacing.xl
                Layout.bottomMargin: Theme.spacing.sm
                text: "Lumenquay"
                font: Theme.typography.title
                color: Theme.white
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacing.sm
                Layout.rightMargin: Theme.spacing.sm
                spacing: Theme.spacing.xs

                Repeater {
                    model: shell.sidebarRows
                    MacOSListRow {
                        id: sidebarRow
                        objectName: "sidebarRow:" + modelData.title
                        Layout.fillWidth: true
                        isSelected: shell.selectedItem === modelData.title
                        useModernStyle: true
                        onClicked: shell.selectSidebarItem(modelData.title)
                        contentItem: RowLayout {
                            spacing: Theme.spacing.md
                            Item {
                                implicitWidth: 20
                                implicitHeight: 20
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    width: 16
                                    height: 16
                                    symbol: modelData.symbol
                                    color: Theme.alpha(Theme.white, shell.sidebarIconOpacity(sidebarRow.isSelected))
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData.title
                                font: Theme.typography.body
                                color: Theme.alpha(Theme.white, shell.sidebarTextOpacity(sidebarRow.isSelected))
                            }
                        }
                    }
                }
            }

            Item { Layout.fillHeight: true }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacing.lg
                Layout.rightMargin: Theme.spacing.lg
                spacing: Theme.spacing.sm

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.alpha(Theme.white, 0.2)
                }

                AbstractButton {
                    id: miniWindowButton
                    objectName: "miniWindowButton"
                    Layout.fillWidth: true
                    leftPadding: Theme.spacing.lg
                    rightPadding: Theme.spacing.lg
                    topPadding: Theme.spacing.sm
                    bottomPadding: Theme.spacing.sm
                    onClicked: shell.toggleUtilityWindow()
                    contentItem: RowLayout {
                        spacing: Theme.spacing.md
                        Item {
                            implicitWidth: 20
                            implicitHeight: 20
                            SymbolIcon {
                                anchors.centerIn: parent
                                width: 16
                                height: 16
                                symbol: shell.utilityWindowButtonSymbol
                                color: Theme.alpha(Theme.white, 0.8)
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: shell.utilityWindowButtonText
                            font: Theme.typography.caption
                            color: Theme.alpha(Theme.white, 0.8)
                        }
                    }
                    background: Rectangle {
                        radius: Theme.radius.small
                        antialiasing: true
                        color: Theme.alpha(Theme.white, shell.utilityWindowButtonFillOpacity)
                    }
                }
            }

            Loader {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacing.lg
                Layout.rightMargin: Theme.spacing.lg
                Layout.bottomMargin: Theme.spacing.xl
                sourceComponent: shell.hasUser ? accountPanel : notLoggedIn
            }
        }
    }

    Component {
        id: notLoggedIn
        Label {
            text: "Not logged in"
            font: Theme.typography.caption
            color: Theme.alpha(Theme.white, 0.6)
        }
    }

    Component {
        id: accountPanel
        UserProfileSidebarView {
            user: shell.user
            onTapped: shell.userProfileTapped()
        }
    }

    Item {
        id: detail
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Loader {
            objectName: "page"
            anchors.fill: parent
            anchors.margins: Theme.spacing.xl
            sourceComponent: {
                switch (shell.page) {
                case MainWindowShell.Initialization:
                    return initialization
                case MainWindowShell.ZudiHistory:
                    return historyPage
                case MainWindowShell.Integrations:
                    return integrationsPage
                case MainWindowShell.Settings:
                    return settingsPage
                default:
                    return zudiControlPage
                }
            }
        }
    }

    Component {
        id: initialization
        InitializationView {
            zudiController: body.container.zudiController
        }
    }

    // The live call page, sharing the window's chat with the mini window.
    Component {
        id: zudiControlPage
        ZudiControlAndTranscriptionView {
            zudiController: body.container.zudiController
            transcriptionViewModel: body.container.transcriptionViewModel
            localToolManager: body.container.localToolManager
            externalChatController: shell.chatController
            drafts: body.container.callDrafts
        }
    }

    // The call history of the signed-in session.
    Component {
        id: historyPage
        ZudiHistoryView {
            cache: body.container.historyCache
        }
    }

    // The integrations of the signed-in session.
    Component {
        id: integrationsPage
        IntegrationsView {
            mcpService: body.container.mcpService
        }
    }

    Component {
        id: settingsPage
        SettingsView {}
    }
}
