import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The "Zudi Insights" card: a live badge, the bar of six tabs and the
// scrolling content of the selected one. Each tab's content is made afresh
// when the tab is shown and dropped when another is chosen; the notes of the
// Comments tab live with the page.
GlassmorphicCard {
    id: card
    objectName: "tabSettingsCard"

    property TranscriptionViewModel viewModel
    // The call's notes, kept by the page across tab switches.
    property CommentsModel comments
    property alias controller: cardModel.controller
    readonly property TabSettingsCardModel model: cardModel

    cornerRadius: Theme.radius.medium
    padding: 0

    TabSettingsCardModel {
        id: cardModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacing.xl
            spacing: Theme.spacing.lg

            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: "Zudi Insights"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.title2.pixelSize
                    font.weight: Font.Bold
                    color: Theme.glass.primaryText
                }
                Item { Layout.fillWidth: true }
                RowLayout {
                    objectName: "liveBadge"
                    spacing: 6
                    Rectangle {
                        Layout.alignment: Qt.AlignVCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: cardModel.badgeColor
                    }
                    Label {
                        objectName: "liveBadgeText"
                        text: cardModel.badgeText
                        font: Theme.typography.captionText
                        color: Theme.glass.secondaryText
                    }
                }
            }

            RowLayout {
                objectName: "tabBar"
                Layout.fillWidth: true
                spacing: Theme.spacing.sm
                // The buttons are made once: a press must not replace the
                // button that is being pressed.
                Repeater {
                    model: cardModel.tabs.length
                    AbstractButton {
                        required property int index
                        readonly property var modelData: cardModel.tabs[index]
                        objectName: "tab:" + modelData.title
                        text: modelData.title
                        // The chosen tab shows it by its fill.
                        checked: modelData.isSelected
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.minimumHeight: 44
                        hoverEnabled: true
                        topPadding: Theme.spacing.sm
                        bottomPadding: Theme.spacing.sm
                        leftPadding: Theme.spacing.xs
                        rightPadding: Theme.spacing.xs
                        onClicked: cardModel.selectTab(modelData.tab)

                        contentItem: ColumnLayout {
                            spacing: Theme.spacing.xs
                            SymbolIcon {
                                Layout.alignment: Qt.AlignHCenter
                                width: 16
                                height: 16
                                symbol: modelData.icon
                                color: modelData.iconColor
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData.title
                                horizontalAlignment: Text.AlignHCenter
                                maximumLineCount: 1
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 9
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: modelData.titleColor
                            }
                        }
                        background: Rectangle {
                            radius: Theme.radius.small
                            antialiasing: true
                            color: parent.hovered && !modelData.isSelected
                                   ? Theme.alpha(Theme.glass.inset, 0.5) : modelData.fill
                            border.width: modelData.isSelected ? 1 : 0
                            border.color: modelData.outline
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.glass.hairline
        }

        ScrollView {
            id: scroll
            objectName: "tabContentScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: content.implicitHeight + 2 * Theme.spacing.xl
            clip: true
            contentWidth: availableWidth
            contentHeight: content.implicitHeight + 2 * Theme.spacing.xl
            // Content that does not fit says so with a standing scroll bar.
            ScrollBar.vertical.policy: contentHeight > height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

            // Each tab opens at its top, not at the place the one before was scrolled to.
            Connections {
                target: cardModel
                function onSelectedTabChanged() { scroll.contentItem.contentY = 0 }
            }

            Loader {
                id: content
                objectName: "tabContent"
                x: Theme.spacing.xl
                y: Theme.spacing.xl
                width: scroll.availableWidth - 2 * Theme.spacing.xl
                sourceComponent: {
                    switch (cardModel.selectedTab) {
                    case TabSettingsCardModel.Transcript: return transcriptTab
                    case TabSettingsCardModel.Actions: return actionsTab
                    case TabSettingsCardModel.Comments: return commentsTab
                    case TabSettingsCardModel.Topics: return topicsTab
                    case TabSettingsCardModel.Insights: return insightsTab
                    default: return summaryTab
                    }
                }
            }
        }
    }

    Component {
        id: summaryTab
        SummaryContentView { controller: card.controller }
    }
    Component {
        id: transcriptTab
        TranscriptContentView { viewModel: card.viewModel }
    }
    Component {
        id: actionsTab
        ActionsContentView { controller: card.controller }
    }
    Component {
        id: commentsTab
        CommentsContentView { comments: card.comments }
    }
    Component {
        id: topicsTab
        TopicsContentView { zudiController: card.controller }
    }
    Component {
        id: insightsTab
        InsightsContentView { controller: card.controller }
    }
}
