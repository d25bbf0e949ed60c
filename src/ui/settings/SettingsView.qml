import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The settings page: a header card over one scrolling card holding the usage
// and limits, the profile, the feedback form and the preferences. It is made
// anew each time the page is shown, so unsent feedback does not outlive it.
Item {
    id: page
    objectName: "settingsView"

    // The signed-in user (a userModel), or nothing: the Profile section shows only with one.
    property var user: AuthenticationService.currentUser
    readonly property alias feedback: feedback
    readonly property alias scroller: scroller

    // Brings a section or item of the column into view.
    function reveal(item) {
        const top = item.mapToItem(column, 0, 0).y
        scroller.contentY = Math.max(0, Math.min(top - 12, scroller.contentHeight - scroller.height))
    }

    FeedbackForm {
        id: feedback
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        GlassmorphicCard {
            objectName: "settingsHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            cornerRadius: 12
            padding: 16

            ColumnLayout {
                anchors.fill: parent
                spacing: 4
                Label {
                    text: "Settings"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.largeTitle.pixelSize
                    font.weight: Font.Bold
                    color: SettingsPalette.primaryText
                }
                RowLayout {
                    spacing: 8
                    SymbolIcon {
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 12
                        symbol: "lock.fill"
                        color: SettingsPalette.accent
                    }
                    Label {
                        text: "Secure configuration and preferences"
                        font: Theme.typography.captionText
                        color: SettingsPalette.secondaryText
                    }
                }
            }
        }

        GlassmorphicCard {
            objectName: "settingsCard"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            cornerRadius: 12
            padding: 0

            Flickable {
                id: scroller
                objectName: "settingsScroll"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: column.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AlwaysOn
                }

                ColumnLayout {
                    id: column
                    objectName: "settingsColumn"
                    width: scroller.width
                    spacing: 32

                    UsageTrackingView {
                        objectName: "usageSection"
                        Layout.fillWidth: true
                        Layout.topMargin: 20 + 16
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.bottomMargin: 16 + 16
                    }

                    ProfileSectionView {
                        id: profileSection
                        objectName: "profileSection"
                        visible: hasUser
                        Layout.fillWidth: true
                        user: page.user
                    }
                    SettingsDivider {
                        objectName: "profileDivider"
                        visible: profileSection.hasUser
                    }

                    FeedbackSectionView {
                        objectName: "feedbackSection"
                        Layout.fillWidth: true
                        form: feedback
                    }
                    SettingsDivider {}

                    AppearanceSectionView {
                        objectName: "appearanceSection"
                        Layout.fillWidth: true
                    }
                    SettingsDivider {}

                    AudioSectionView {
                        objectName: "audioSection"
                        Layout.fillWidth: true
                    }
                    SettingsDivider {}

                    MiniWindowSectionView {
                        objectName: "miniWindowSection"
                        Layout.fillWidth: true
                    }
                    SettingsDivider {}

                    SettingsSection {
                        objectName: "modelsSection"
                        Layout.fillWidth: true
                        title: "AI Models"
                        subtitle: "Manage Whisper models for speech recognition"
                        ModelManagementView {
                            objectName: "modelManagementView"
                            Layout.fillWidth: true
                        }
                    }
                    SettingsDivider {}

                    UpdatesSectionView {
                        objectName: "updatesSection"
                        Layout.fillWidth: true
                        Layout.bottomMargin: 20
                    }
                }
            }
        }
    }

    SettingsAlert {
        objectName: "feedbackSubmittedAlert"
        title: "Feedback Submitted"
        message: "Thank you for your feedback! We appreciate your input."
        shown: feedback.showingFeedbackSubmitted
        onDismissed: feedback.showingFeedbackSubmitted = false
    }

    SettingsAlert {
        objectName: "feedbackErrorAlert"
        title: "Error"
        message: feedback.errorAlertMessage
        shown: feedback.showingFeedbackError
        onDismissed: feedback.showingFeedbackError = false
    }
}
