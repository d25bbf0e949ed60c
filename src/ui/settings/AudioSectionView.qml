import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Audio section: the microphone picker with its refresh, the card that
// says which device is in use or that it has gone, and the permission note.
// It refreshes the device list each time it comes on screen.
SettingsSection {
    id: section

    readonly property alias audio: audio

    title: "Audio"
    subtitle: "Configure microphone and audio input settings"

    AudioSection {
        id: audio
    }

    Component.onCompleted: audio.refresh()

    SettingsRow {
        title: "Microphone"
        description: "Select your preferred microphone input device"

        BusyIndicator {
            objectName: "audioSpinner"
            visible: audio.isLoading
            running: visible
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
        }
        SettingsPicker {
            objectName: "devicePicker"
            Layout.minimumWidth: 200
            Layout.preferredWidth: Math.max(200, implicitWidth)
            Layout.maximumWidth: 320
            enabled: !audio.isLoading
            model: audio.pickerItems
            textRole: "displayName"
            noteRole: "isDefault"
            noteText: "(Default)"
            currentIndex: audio.currentIndex
            onActivated: (index) => audio.choose(index)
        }
        AbstractButton {
            objectName: "refreshDevicesButton"
            enabled: !audio.isLoading
            implicitWidth: 24
            implicitHeight: 24
            opacity: enabled ? 1.0 : 0.4
            onClicked: audio.refresh()
            contentItem: SymbolIcon {
                symbol: "arrow.clockwise"
                color: SettingsPalette.accent
            }
            background: Item {}
        }
    }

    StatusNote {
        objectName: "selectedDeviceCard"
        visible: audio.statusCard === AudioSection.Selected
        symbol: "checkmark.circle.fill"
        tint: StatusColors.statusGreen
        fillOpacity: 0.1
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "selectedDeviceText"
                Layout.fillWidth: true
                text: audio.selectedText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.typography.captionText
                color: SettingsPalette.primaryText
            }
            Label {
                Layout.fillWidth: true
                visible: audio.selectedIsDefault
                text: "This is your system's default microphone"
                font: Theme.typography.caption2
                color: SettingsPalette.secondaryText
            }
        }
    }

    StatusNote {
        objectName: "missingDeviceCard"
        visible: audio.statusCard === AudioSection.Missing
        symbol: "exclamationmark.triangle.fill"
        tint: StatusColors.statusOrange
        fillOpacity: 0.1
        Label {
            Layout.fillWidth: true
            text: "Selected device not found. Check if it's still connected."
            wrapMode: Text.Wrap
            font: Theme.typography.captionText
            color: SettingsPalette.secondaryText
        }
    }

    StatusNote {
        objectName: "permissionNote"
        symbol: "info.circle"
        tint: StatusColors.statusBlue
        fillOpacity: 0.05
        Label {
            Layout.fillWidth: true
            text: "Lumenquay records the microphone through the sound server. If it stays silent, check that PulseAudio or PipeWire is running, that the microphone is connected and listed in the desktop's sound settings, and that it is not muted there."
            wrapMode: Text.Wrap
            font: Theme.typography.caption2
            color: SettingsPalette.secondaryText
        }
    }
}
