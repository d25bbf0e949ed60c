import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Mini Window section: auto-show on minimise, whether the window stays on
// top here, the position reset and the toggle shortcut.
SettingsSection {
    id: section

    readonly property alias settings: miniWindow

    title: "Mini Window"
    subtitle: "Configure the floating mini window behavior"

    MiniWindowSection {
        id: miniWindow
    }

    SettingsRow {
        title: "Auto-show when minimized"
        description: "Automatically show mini window when main window is minimized during calls"

        ThemedSwitch {
            objectName: "autoShowSwitch"
            checked: miniWindow.autoShow
            onToggled: miniWindow.autoShow = checked
        }
    }

    SettingsRow {
        title: "Keep window on top"
        description: miniWindow.keepOnTopDescription

        ThemedSwitch {
            objectName: "keepOnTopSwitch"
            checked: miniWindow.keepOnTop
            enabled: false
        }
    }

    SettingsRow {
        title: "Window position"
        description: "Reset mini window to default position"

        AbstractButton {
            id: resetButton
            objectName: "resetPositionButton"
            leftPadding: 12
            rightPadding: 12
            topPadding: 6
            bottomPadding: 6
            onClicked: miniWindow.resetPosition()
            contentItem: Label {
                text: "Reset Position"
                font: Theme.typography.bodyText
                color: SettingsPalette.primaryText
            }
            background: Rectangle {
                radius: 8
                antialiasing: true
                color: SettingsPalette.controlFill
                border.width: 1
                border.color: SettingsPalette.outline
                opacity: resetButton.down ? 0.7 : 1.0
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        Label {
            text: "Keyboard Shortcut"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.bodyText.pixelSize
            font.weight: Font.Medium
            color: SettingsPalette.primaryText
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Row {
                objectName: "shortcutKeys"
                spacing: 4
                Repeater {
                    model: miniWindow.shortcutKeys
                    KeyCap {
                        required property string modelData
                        text: modelData
                    }
                }
            }
            Label {
                text: "Toggle mini window"
                font: Theme.typography.captionText
                color: SettingsPalette.secondaryText
            }
            Item { Layout.fillWidth: true }
        }
    }
}
