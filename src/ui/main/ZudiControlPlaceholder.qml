import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Zudi Control page until the live call screen takes its place: the call
// controller's state, read only.
Item {
    id: page
    objectName: "zudiControlPage"

    property ZudiController zudiController
    property string accountName

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: Theme.spacing.lg

        ColumnLayout {
            spacing: Theme.spacing.xs
            Label {
                text: "Zudi Control"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.title1.pixelSize
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Label {
                text: "The live call screen is not available in this build yet. This is the call controller's state."
                font: Theme.typography.subheadline
                color: Theme.secondaryText
            }
        }

        GlassmorphicCard {
            objectName: "zudiStateCard"
            Layout.preferredWidth: Math.min(page.width, 560)
            cornerRadius: Theme.radius.medium
            padding: Theme.spacing.lg

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: Theme.spacing.lg

                RowLayout {
                    spacing: Theme.spacing.xl
                    StatusIndicator {
                        isActive: page.zudiController ? page.zudiController.isLive : false
                        activeText: "Call live"
                        inactiveText: "No call"
                    }
                    StatusIndicator {
                        isActive: page.zudiController ? page.zudiController.hasRequiredPermissions : false
                        activeText: "Audio permissions granted"
                        inactiveText: "Audio permissions needed"
                    }
                    StatusIndicator {
                        isActive: page.zudiController ? page.zudiController.zudiModel.wsIsConnected : false
                        activeText: "Server connected"
                        inactiveText: "Server not connected"
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacing.md
                    StatusTile {
                        icon: "brain.head.profile"
                        title: "Speech Model"
                        value: page.zudiController ? page.zudiController.initializationStatus : ""
                        isPositive: page.zudiController ? !page.zudiController.initializationFailed : false
                    }
                    StatusTile {
                        icon: "person.crop.circle"
                        title: "Signed in as"
                        value: page.accountName
                        isPositive: true
                    }
                }

                CompactAudioLevelIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    level: page.zudiController ? page.zudiController.zudiModel.audioLevel : 0
                }
            }
        }
    }
}
