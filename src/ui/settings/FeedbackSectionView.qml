import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Feedback section: a category chip row, the text with its counter and
// limit, and the submit button. The form itself belongs to the settings
// screen, which shows the alerts.
SettingsSection {
    id: section

    required property FeedbackForm form

    title: "Feedback"
    subtitle: "Help us improve by sharing your thoughts"
    bodySideMargin: 0

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        Label {
            Layout.leftMargin: 20
            text: "Category"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.bodyText.pixelSize
            font.weight: Font.Medium
            color: SettingsPalette.primaryText
        }
        ListView {
            objectName: "categoryChips"
            Layout.fillWidth: true
            implicitHeight: contentItem.childrenRect.height
            orientation: ListView.Horizontal
            spacing: 12
            leftMargin: 20
            rightMargin: 20
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: section.form.tags
            delegate: AbstractButton {
                id: chip
                required property int index
                required property var modelData
                readonly property bool selected: section.form.selectedTag === index
                readonly property color tagColor: StatusColors.tones[modelData.tone]

                objectName: "categoryChip:" + modelData.wireValue
                // The chosen category shows it by its outline.
                checked: selected
                leftPadding: 12
                rightPadding: 12
                topPadding: 6
                bottomPadding: 6
                onClicked: section.form.selectedTag = index
                contentItem: RowLayout {
                    spacing: 6
                    SymbolIcon {
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 12
                        symbol: chip.modelData.symbol
                        color: chip.selected ? chip.tagColor : SettingsPalette.primaryText
                    }
                    Label {
                        text: chip.modelData.label
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.captionText.pixelSize
                        font.weight: Font.Medium
                        color: chip.selected ? chip.tagColor : SettingsPalette.primaryText
                    }
                }
                background: Rectangle {
                    radius: 16
                    antialiasing: true
                    color: chip.selected ? Theme.alpha(chip.tagColor, 0.2) : SettingsPalette.controlFill
                    border.width: 1
                    border.color: chip.selected ? chip.tagColor : SettingsPalette.outline
                }
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "Your Feedback"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.bodyText.pixelSize
                font.weight: Font.Medium
                color: SettingsPalette.primaryText
            }
            Label {
                objectName: "feedbackCounter"
                text: section.form.counterText
                font: Theme.typography.captionText
                color: section.form.isOverLimit ? StatusColors.statusRed : SettingsPalette.secondaryText
            }
        }

        ScrollView {
            id: editorScroll
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            background: Rectangle {
                radius: 12
                antialiasing: true
                color: SettingsPalette.controlFill
                border.width: 1
                border.color: section.form.isOverLimit ? StatusColors.statusRed : Theme.controlBoundary
            }

            TextArea {
                id: editor
                objectName: "feedbackEditor"
                text: section.form.text
                onTextChanged: if (text !== section.form.text) section.form.text = text
                wrapMode: TextEdit.Wrap
                padding: 8
                font: Theme.typography.bodyText
                color: SettingsPalette.primaryText
                selectionColor: SettingsPalette.accent
                selectedTextColor: Theme.white
                placeholderText: section.form.showsPlaceholder ? "Share your thoughts, suggestions, or report issues..." : ""
                placeholderTextColor: SettingsPalette.secondaryText
                background: Item {}
            }
        }

        Label {
            objectName: "feedbackLimitWarning"
            visible: section.form.isOverLimit
            text: "Feedback text cannot exceed 5000 characters"
            font: Theme.typography.captionText
            color: StatusColors.statusRed
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20

        Item { Layout.fillWidth: true }

        AbstractButton {
            id: submit
            objectName: "submitFeedbackButton"
            enabled: section.form.canSubmit
            leftPadding: 20
            rightPadding: 20
            topPadding: 10
            bottomPadding: 10
            onClicked: section.form.submit()
            contentItem: RowLayout {
                spacing: 6
                BusyIndicator {
                    visible: section.form.isSubmitting
                    running: visible
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    palette.dark: Theme.white
                }
                SymbolIcon {
                    visible: !section.form.isSubmitting
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    symbol: "paperplane.fill"
                    color: submit.enabled ? Theme.white : SettingsPalette.secondaryText
                }
                Label {
                    objectName: "submitFeedbackText"
                    text: section.form.isSubmitting ? "Submitting..." : "Submit Feedback"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.bodyText.pixelSize
                    font.weight: Font.Medium
                    color: submit.enabled ? Theme.white : SettingsPalette.secondaryText
                }
            }
            background: Rectangle {
                radius: 8
                antialiasing: true
                color: submit.enabled ? Theme.fillUnderWhite(SettingsPalette.accent) : Theme.alpha(SettingsPalette.controlStroke, 0.3)
                opacity: submit.down ? 0.8 : 1.0
            }
        }
    }
}
