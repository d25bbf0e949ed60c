import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Takes the page's place while the call controller prepares the speech models.
Item {
    id: panel
    objectName: "initializationView"

    property ZudiController zudiController

    Item {
        id: card
        anchors.centerIn: parent
        width: column.implicitWidth + 64
        height: column.implicitHeight + 64

        SoftShadow {
            anchors.fill: parent
            radius: Theme.radius.medium
            blur: 8
            offsetY: 0
            color: Theme.alpha(Theme.black, 0.33)
        }

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            spacing: Theme.spacing.md

            SymbolIcon {
                id: brain
                Layout.alignment: Qt.AlignHCenter
                width: 48
                height: 48
                symbol: "brain.head.profile"
                color: StatusColors.statusBlue
                SequentialAnimation on opacity {
                    loops: Animation.Infinite
                    NumberAnimation { from: 1.0; to: 0.35; duration: 900; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.35; to: 1.0; duration: 900; easing.type: Easing.InOutQuad }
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
