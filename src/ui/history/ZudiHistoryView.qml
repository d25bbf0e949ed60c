import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The call-history page: a header card with the title, the number of calls,
// the last update, the refresh menu, the encryption notice, the search field,
// the sort menu and the error banner; under it the empty-state card or the
// table of calls. A click on a row opens the call's detail sheet.
Item {
    id: view
    objectName: "historyPage"

    // The signed-in session's cache; the page makes its own service with it.
    property ZudiHistoryCache cache
    readonly property ZudiHistoryPage page: presenter
    readonly property var colors: ZudiHistoryColors

    ZudiHistoryPage {
        id: presenter
        cache: view.cache
    }

    Component.onCompleted: presenter.appeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacing.xl

        GlassmorphicCard {
            objectName: "historyHeader"
            Layout.fillWidth: true
            cornerRadius: 12
            padding: 16

            contentItem: ColumnLayout {
                spacing: 16

                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacing.sm

                    ColumnLayout {
                        spacing: 4
                        Label {
                            text: "Zudi History"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.largeTitle.pixelSize
                            font.weight: Font.Bold
                            color: view.colors.primaryText
                        }
                        RowLayout {
                            spacing: 8
                            Label {
                                objectName: "historyCount"
                                text: presenter.countText
                                font: Theme.typography.subheadline
                                color: view.colors.secondaryText
                            }
                            Label {
                                visible: presenter.hasLastUpdated
                                text: "•"
                                font: Theme.typography.subheadline
                                color: view.colors.secondaryText
                            }
                            Label {
                                objectName: "historyUpdated"
                                visible: presenter.hasLastUpdated
                                text: presenter.updatedText
                                font: Theme.typography.subheadline
                                color: view.colors.secondaryText
                            }
                        }
                    }

                    Item { Layout.fillWidth: true }

                    RowLayout {
                        objectName: "historyRefreshing"
                        visible: presenter.isLoading
                        Layout.rightMargin: 12
                        spacing: 8
                        BusyIndicator {
                            Layout.preferredWidth: 26
                            Layout.preferredHeight: 26
                            implicitWidth: 32
                            implicitHeight: 32
                            padding: 0
                            scale: 0.8
                            running: presenter.isLoading
                            palette.dark: view.colors.secondaryText
                        }
                        Label {
                            text: "Refreshing..."
                            font: Theme.typography.captionText
                            color: view.colors.secondaryText
                        }
                    }

                    HistoryMenuButton {
                        id: refreshButton
                        objectName: "historyRefreshMenu"
                        symbol: "arrow.clockwise"
                        text: "Refresh"
                        foreground: view.colors.accent
                        fill: Theme.alpha(view.colors.accent, 0.1)
                        onClicked: {
                            presenter.updateRefreshMenu()
                            refreshMenu.popup(refreshButton, 0, refreshButton.height + 4)
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacing.sm
                    SymbolIcon {
                        width: 12
                        height: 12
                        symbol: "lock.fill"
                        color: view.colors.accent
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "All calls are AES-256 encrypted at rest"
                        font: Theme.typography.captionText
                        color: view.colors.secondaryText
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: searchRow.implicitHeight + 16
                        radius: 8
                        antialiasing: true
                        color: Theme.alpha(view.colors.field, 0.5)
                        border.width: 1
                        border.color: Theme.controlBoundary

                        RowLayout {
                            id: searchRow
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            spacing: Theme.spacing.sm
                            SymbolIcon {
                                width: 14
                                height: 14
                                symbol: "magnifyingglass"
                                color: view.colors.secondaryText
                            }
                            TextField {
                                id: searchField
                                objectName: "historySearchField"
                                Layout.fillWidth: true
                                placeholderText: "Search calls..."
                                placeholderTextColor: view.colors.secondaryText
                                color: view.colors.primaryText
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                padding: 0
                                background: null
                                selectByMouse: true
                                text: presenter.searchText
                                onTextEdited: presenter.searchText = text
                            }
                        }
                    }

                    HistoryMenuButton {
                        id: sortButton
                        objectName: "historySortMenu"
                        symbol: presenter.sortSymbol
                        text: presenter.sortTitle
                        foreground: view.colors.primaryText
                        fill: Theme.alpha(view.colors.field, 0.5)
                        outline: Theme.alpha(view.colors.border, 0.3)
                        onClicked: sortMenu.popup(sortButton, 0, sortButton.height + 4)
                    }
                }

                Rectangle {
                    objectName: "historyErrorBanner"
                    visible: presenter.hasError
                    Layout.fillWidth: true
                    implicitHeight: bannerRow.implicitHeight + 16
                    radius: 8
                    antialiasing: true
                    color: Theme.alpha(view.colors.red, 0.1)

                    RowLayout {
                        id: bannerRow
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: Theme.spacing.sm
                        SymbolIcon {
                            width: 14
                            height: 14
                            symbol: "exclamationmark.triangle.fill"
                            color: view.colors.red
                        }
                        Label {
                            objectName: "historyErrorText"
                            Layout.fillWidth: true
                            text: presenter.errorMessage
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.typography.captionText
                            color: view.colors.red
                        }
                        Button {
                            objectName: "historyDismissError"
                            text: "Dismiss"
                            flat: true
                            font: Theme.typography.captionText
                            palette.buttonText: view.colors.red
                            onClicked: presenter.dismissError()
                        }
                    }
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: presenter.showsEmptyState ? emptyState : table
        }
    }

    Component {
        id: emptyState
        GlassmorphicCard {
            objectName: "historyEmptyState"
            cornerRadius: 12
            padding: 20
            contentItem: Item {
                ColumnLayout {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 420)
                    spacing: 24
                    SymbolIcon {
                        Layout.alignment: Qt.AlignHCenter
                        width: 64
                        height: 64
                        symbol: "phone.badge.plus"
                        color: view.colors.secondaryText
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Label {
                            Layout.alignment: Qt.AlignHCenter
                            text: "No calls yet"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.title2.pixelSize
                            font.weight: Font.DemiBold
                            color: view.colors.primaryText
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Your call history will appear here once you start making calls"
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            font: Theme.typography.subheadline
                            color: view.colors.secondaryText
                        }
                    }
                }
            }
        }
    }

    Component {
        id: table
        GlassmorphicCard {
            objectName: "historyTable"
            cornerRadius: 12
            padding: 0
            contentItem: ColumnLayout {
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    Layout.leftMargin: 40
                    Layout.rightMargin: 40
                    Layout.preferredHeight: 40
                    spacing: 16
                    Repeater {
                        model: presenter.columns
                        Label {
                            // The row's columns: fixed widths, the preview takes the rest.
                            Layout.preferredWidth: modelData.width
                            Layout.minimumWidth: Math.max(0, modelData.width)
                            Layout.maximumWidth: modelData.width < 0 ? Number.POSITIVE_INFINITY : modelData.width
                            Layout.fillWidth: modelData.width < 0
                            text: modelData.title
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.captionText.pixelSize
                            font.weight: Font.DemiBold
                            color: view.colors.secondaryText
                            elide: Text.ElideRight
                        }
                    }
                }

                ListView {
                    id: list
                    objectName: "historyList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 20
                    clip: true
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: presenter.calls
                    ScrollBar.vertical: ScrollBar {
                        policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    }
                    delegate: ZudiRowView {
                        required property int index
                        width: ListView.view.width
                        objectName: "historyRow:" + index
                        onTapped: presenter.selectRow(index)
                    }
                }
            }
        }
    }

    HistoryMenu {
        id: refreshMenu
        objectName: "historyRefreshMenuItems"
        HistoryMenuItem {
            objectName: "refreshFromServer"
            text: "Refresh from Server"
            symbol: "arrow.clockwise"
            onTriggered: presenter.refresh()
        }
        HistoryMenuItem {
            objectName: "clearCacheAndRefresh"
            text: "Clear Cache & Refresh"
            symbol: "trash"
            visible: presenter.showsClearCache
            height: visible ? implicitHeight : 0
            onTriggered: presenter.clearCacheAndRefresh()
        }
        MenuSeparator {}
        MenuItem {
            enabled: false
            visible: presenter.hasCacheExpiry
            height: visible ? implicitHeight : 0
            text: presenter.cacheExpiresText
            font: Theme.typography.captionText
            contentItem: Label {
                leftPadding: Theme.spacing.sm
                text: presenter.cacheExpiresText
                font: Theme.typography.captionText
                color: view.colors.secondaryLabel
            }
        }
    }

    HistoryMenu {
        id: sortMenu
        objectName: "historySortMenuItems"
        Repeater {
            model: presenter.sortOptions
            HistoryMenuItem {
                objectName: "sortOption:" + modelData.title
                text: modelData.title
                symbol: modelData.symbol
                checkmark: modelData.isSelected
                onTriggered: presenter.sortOrder = modelData.value
            }
        }
    }

    Connections {
        target: presenter
        function onSelectionChanged() {
            if (presenter.hasSelection)
                sheet.open()
            else
                sheet.close()
        }
    }

    ThemedPopup {
        id: sheet
        objectName: "historyDetailSheet"
        parent: Overlay.overlay
        modal: true
        dim: true
        closePolicy: Popup.NoAutoClose
        anchors.centerIn: Overlay.overlay
        padding: 0
        width: Overlay.overlay ? Math.max(Math.min(900, Overlay.overlay.width - 40), Math.min(700, Overlay.overlay.width)) : 900
        height: Overlay.overlay ? Math.max(Math.min(800, Overlay.overlay.height - 40), Math.min(600, Overlay.overlay.height)) : 800
        onClosed: presenter.clearSelection()
        background: null

        contentItem: Loader {
            active: presenter.hasSelection
            sourceComponent: ZudiDetailView {
                call: presenter.selectedCall
                onDone: sheet.close()
            }
        }
    }
}
