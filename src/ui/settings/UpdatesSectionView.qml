import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Updates section: the running version, whether a check can start, and
// the manual check (whose outcome the update report shows).
SettingsSection {
    id: section

    title: "Updates"
    subtitle: "Check for app updates and version info"

    UpdatesSection {
        id: updates
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12

        Label {
            text: "Current Version"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.subheadline.pixelSize
            font.weight: Font.Medium
            color: SettingsPalette.primaryText
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            ColumnLayout {
                spacing: 4
                Label {
                    text: "App Version"
                    font: Theme.typography.captionText
                    color: SettingsPalette.secondaryText
                }
                Label {
                    objectName: "appVersion"
                    text: updates.versionText
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 6
                    bottomPadding: 6
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.bodyText.pixelSize
                    font.weight: Font.DemiBold
                    color: SettingsPalette.primaryText
                    background: Rectangle {
                        radius: 6
                        antialiasing: true
                        color: SettingsPalette.controlFill
                        border.width: 1
                        border.color: SettingsPalette.outline
                    }
                }
            }
            ColumnLayout {
                spacing: 4
                Label {
                    text: "Update Status"
                    font: Theme.typography.captionText
                    color: SettingsPalette.secondaryText
                }
                Pane {
                    objectName: "updateStatusChip"
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 6
                    bottomPadding: 6
                    background: Rectangle {
                        radius: 6
                        antialiasing: true
                        color: Theme.alpha(StatusColors.tones[updates.statusTone], 0.1)
                        border.width: 1
                        border.color: Theme.alpha(StatusColors.tones[updates.statusTone], 0.3)
                    }
                    RowLayout {
                        spacing: 6
                        SymbolIcon {
                            Layout.preferredWidth: 12
                            Layout.preferredHeight: 12
                            symbol: updates.statusSymbol
                            color: StatusColors.tones[updates.statusTone]
                        }
                        Label {
                            objectName: "updateStatusText"
                            text: updates.statusText
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.captionText.pixelSize
                            font.weight: Font.Medium
                            color: SettingsPalette.primaryText
                        }
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12

        Label {
            text: "Manual Check"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.subheadline.pixelSize
            font.weight: Font.Medium
            color: SettingsPalette.primaryText
        }
        AbstractButton {
            id: checkButton
            objectName: "checkForUpdatesButton"
            Layout.fillWidth: true
            topPadding: 12
            bottomPadding: 12
            leftPadding: 16
            rightPadding: 16
            onClicked: updates.checkForUpdates()
            contentItem: Item {
                implicitHeight: checkRow.implicitHeight
                RowLayout {
                    id: checkRow
                    anchors.centerIn: parent
                    spacing: 8
                    SymbolIcon {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        symbol: "arrow.clockwise"
                        color: Theme.white
                    }
                    Label {
                        text: "Check for Updates"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.bodyText.pixelSize
                        font.weight: Font.Medium
                        color: Theme.white
                    }
                }
            }
            background: Rectangle {
                radius: 10
                antialiasing: true
                color: Theme.fillUnderWhite(SettingsPalette.accent)
                opacity: checkButton.down ? 0.8 : 1.0
            }
        }
    }
}
