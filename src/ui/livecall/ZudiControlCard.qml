import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The call control card: start, pause and end a call, get the recording
// permissions granted, and the call's status at a glance.
GlassmorphicCard {
    id: card
    objectName: "zudiControlCard"

    property alias controller: cardModel.controller
    property alias localToolManager: cardModel.localToolManager
    readonly property ZudiControlCardModel model: cardModel

    cornerRadius: Theme.radius.medium
    padding: Theme.spacing.lg

    ZudiControlCardModel {
        id: cardModel
    }

    SpeechModelNotice {
        id: speechModel
        controller: cardModel.controller
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacing.lg

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "Zudi Control"
                font: Theme.typography.headline
                color: Theme.glass.primaryText
            }
            Item { Layout.fillWidth: true }
            StatusIndicator {
                objectName: "callStatus"
                isActive: cardModel.isLive
                activeText: cardModel.liveStatusText
                activeColor: cardModel.liveStatusColor
                inactiveText: "Stopped"
            }
        }

        FilledButton {
            objectName: "zudiButton"
            visible: !cardModel.showsPermissionBlock
            enabled: cardModel.callButtonEnabled
            text: cardModel.callButtonText
            symbol: cardModel.callButtonSymbol
            fill: cardModel.callButtonColor
            onClicked: cardModel.toggleZudiAction()
        }

        FilledButton {
            objectName: "grantPermissionsButton"
            visible: cardModel.showsPermissionBlock
            text: "Grant Permissions to Record"
            symbol: "shield.slash.fill"
            fill: StatusColors.statusBlue
            onClicked: cardModel.grantPermissionsAction()
        }

        ColumnLayout {
            objectName: "permissionHelp"
            visible: cardModel.showsPermissionBlock
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacing.sm
            Layout.rightMargin: Theme.spacing.sm
            spacing: Theme.spacing.sm

            Label {
                Layout.fillWidth: true
                objectName: "permissionMessage"
                text: cardModel.permissionMessage
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.typography.captionText
                color: Theme.glass.secondaryText
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: Theme.spacing.lg
                LinkButton {
                    objectName: "openSettingsButton"
                    visible: cardModel.settingsButtonText !== ""
                    text: cardModel.settingsButtonText
                    onClicked: cardModel.openSystemSettings()
                }
                LinkButton {
                    objectName: "refreshStatusButton"
                    text: "Refresh Status"
                    enabled: !cardModel.isCheckingPermissions
                    onClicked: cardModel.refreshPermissions()
                }
            }
            RowLayout {
                objectName: "checkingPermissions"
                visible: cardModel.isCheckingPermissions
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                BusyIndicator {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    running: parent.visible
                }
                Label {
                    text: "Checking permissions..."
                    font: Theme.typography.caption2
                    color: Theme.glass.secondaryText
                }
            }
        }

        SpeechModelBanner {
            objectName: "speechModelBanner"
            notice: speechModel
        }

        Banner {
            objectName: "usageLimitBanner"
            visible: cardModel.showsUsageLimitBanner
            symbol: "exclamationmark.triangle.fill"
            tone: StatusColors.statusOrange
            message: cardModel.usageLimitMessage
        }

        Banner {
            objectName: "sessionNoticeBanner"
            visible: cardModel.showsSessionNotice
            symbol: "exclamationmark.triangle.fill"
            tone: StatusColors.statusOrange
            message: cardModel.sessionNotice
        }

        Banner {
            objectName: "serverOfflineBanner"
            visible: cardModel.showsServerOfflineBanner
            symbol: "icloud.slash.fill"
            tone: StatusColors.statusRed
            message: "Server offline - calls will not be saved, live transcription only"
        }

        Banner {
            objectName: "transcriptionBehindBanner"
            visible: cardModel.showsTranscriptionBehindBanner
            symbol: "clock"
            tone: StatusColors.statusOrange
            message: cardModel.transcriptionBehindMessage
        }

        Banner {
            objectName: "untranscribedBanner"
            visible: cardModel.showsUntranscribedNotice
            symbol: "exclamationmark.triangle.fill"
            tone: StatusColors.statusOrange
            message: cardModel.untranscribedNotice
            // Both causes of a call take three lines.
            maximumLines: 3
        }

        FilledButton {
            objectName: "pauseButton"
            visible: cardModel.showsPauseButton
            topPadding: 12
            bottomPadding: 12
            cornerRadius: Theme.radius.small
            symbolSize: 14
            text: cardModel.pauseButtonText
            symbol: cardModel.pauseButtonSymbol
            fill: cardModel.pauseButtonColor
            onClicked: cardModel.togglePause()
        }

        RowLayout {
            objectName: "statusTiles"
            Layout.fillWidth: true
            spacing: Theme.spacing.md
            // Four tiles made once; their values follow the card's clock.
            Repeater {
                model: 4
                StatusTile {
                    required property int index
                    readonly property var tile: cardModel.tiles[index]
                    objectName: "tile" + index
                    icon: tile.icon
                    title: tile.title
                    value: tile.value
                    isPositive: tile.isPositive
                }
            }
        }

        MicrophoneRow {
            objectName: "microphoneRow"
            visible: cardModel.showsMicrophoneRow
            deviceName: cardModel.microphoneName
            isDefault: cardModel.microphoneIsDefault
        }

        CompactAudioLevelIndicator {
            objectName: "audioLevel"
            visible: cardModel.showsAudioLevel
            Layout.alignment: Qt.AlignHCenter
            level: cardModel.audioLevel
            labelColor: Theme.glass.secondaryText
        }
    }

    EndZudiConfirmation {
        cardModel: cardModel
    }
}
