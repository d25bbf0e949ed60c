import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The main window's Integrations page: the title, the search field that
// narrows the screen's lists, and the integrations screen below.
Item {
    id: page
    objectName: "integrationsPage"

    // The signed-in session's MCPRemoteService.
    property QtObject mcpService
    property alias searchText: searchField.text
    readonly property var colors: ZudiHistoryColors
    readonly property MCPIntegrationsScreen screen: mcpScreen.screen

    IntegrationsPage {
        id: presenter
        service: page.mcpService
    }

    Component.onCompleted: presenter.appeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            ColumnLayout {
                spacing: 4
                Label {
                    text: "Integrations"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.largeTitle.pixelSize
                    font.weight: Font.Bold
                    color: page.colors.primaryText
                }
                RowLayout {
                    spacing: 8
                    SymbolIcon {
                        objectName: "linkSymbol"
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 12
                        symbol: "link"
                        color: page.colors.accent
                    }
                    Label {
                        text: "Connect with your favorite tools and services"
                        font: Theme.typography.captionText
                        color: page.colors.secondaryText
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                Layout.preferredWidth: 240
                Layout.preferredHeight: searchRow.implicitHeight + 16
                radius: 8
                color: Theme.alpha(page.colors.field, 0.5)
                border.width: 1
                border.color: Theme.controlBoundary
                RowLayout {
                    id: searchRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    SymbolIcon {
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        symbol: "magnifyingglass"
                        color: page.colors.secondaryText
                    }
                    TextField {
                        id: searchField
                        objectName: "integrationsSearchField"
                        Layout.fillWidth: true
                        placeholderText: "Search integrations"
                        placeholderTextColor: page.colors.secondaryText
                        font: Theme.typography.bodyText
                        color: page.colors.primaryText
                        background: null
                        padding: 0
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.alpha(page.colors.border, 0.3)
        }

        ScrollView {
            id: scroll
            objectName: "integrationsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Takes what the header leaves, however tall its content.
            Layout.preferredHeight: 0
            contentWidth: availableWidth
            contentHeight: mcpScreen.implicitHeight + 40
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            MCPIntegrationsView {
                id: mcpScreen
                y: 20
                width: scroll.availableWidth
                service: page.mcpService
                searchText: page.searchText
            }
        }
    }
}
