import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Takes the page's place while the call controller prepares the speech models.
Item {
    id: panel
    objectName: "initializationView"

    property ZudiController zudiController

    // A card of its own under the text: its shadow alone dimmed what it held.
    GlassmorphicCard {
        id: card
        objectName: "initializationCard"
        anchors.centerIn: parent
        padding: 32

        ColumnLayout {
            id: column
            spacing: Theme.spacing.md

            SymbolIcon {
                id: brain
                Layout.alignment: Qt.AlignHCenter
                width: 48
                height: 48
                symbol: "brain.head.profile"
                color: StatusColors.statusBlue
                // Never fainter than a symbol can be and still be seen.
                SequentialAnimation on opacity {
                    loops: Animation.Infinite
                    NumberAnimation { from: 1.0; to: 0.7; duration: 900; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.7; to: 1.0; duration: 900; easing.type: Easing.InOutQuad }
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Lumenquay"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.title2.pixelSize
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Label {
                objectName: "initializationStatus"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 420
                text: panel.zudiController ? panel.zudiController.initializationStatus : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.typography.subheadline
                color: Theme.secondaryText
            }
            ProgressBar {
                objectName: "initializationProgress"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 300
                from: 0
                to: 1
                value: panel.zudiController ? panel.zudiController.initializationProgress : 0
            }
            // The bytes of the downloads and the time left.
            Label {
                objectName: "initializationDetail"
                Layout.alignment: Qt.AlignHCenter
                visible: text.length > 0
                text: panel.zudiController ? panel.zudiController.initializationDetail : ""
                textFormat: Text.PlainText
                font: Theme.typography.captionText
                color: Theme.secondaryText
            }
        }
    }
}
