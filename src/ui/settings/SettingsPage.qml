import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The settings page. Only its speech-model section exists so far; the other
// settings sections are not in this build.
ScrollView {
    id: page
    objectName: "settingsPage"

    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: page.availableWidth
        spacing: Theme.spacing.md

        Label {
            Layout.topMargin: Theme.spacing.xl
            Layout.leftMargin: Theme.spacing.xl
            text: "Settings"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.title1.pixelSize
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacing.xl
            Layout.rightMargin: Theme.spacing.xl
            Layout.bottomMargin: Theme.spacing.xl
            spacing: Theme.spacing.xs

            Label {
                text: "AI Models"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.title2.pixelSize
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Label {
                Layout.fillWidth: true
                text: "Manage Whisper models for speech recognition"
                wrapMode: Text.Wrap
                font: Theme.typography.captionText
                color: Theme.secondaryText
            }
            ModelManagementView {
                objectName: "modelManagementView"
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacing.sm
            }
        }
    }
}
