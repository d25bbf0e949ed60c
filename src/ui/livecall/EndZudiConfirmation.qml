import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Asked before a live call ends: end it, pause the audio instead, or cancel.
Dialog {
    id: dialog
    objectName: "endZudiConfirmation"

    required property ZudiControlCardModel cardModel

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 420
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.spacing.xl
    topPadding: Theme.spacing.xl
    onClosed: cardModel.dismissEndZudiConfirmation()

    Connections {
        target: dialog.cardModel
        function onShowingEndZudiConfirmationChanged() {
            if (dialog.cardModel.showingEndZudiConfirmation)
                dialog.open()
            else
                dialog.close()
        }
    }

    Overlay.modal: Rectangle {
        color: Theme.alpha(Theme.black, 0.35)
    }

    background: Rectangle {
        radius: Theme.radius.medium
        antialiasing: true
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.separator
    }

    header: Label {
        objectName: "endZudiTitle"
        topPadding: Theme.spacing.xl
        leftPadding: Theme.spacing.xl
        rightPadding: Theme.spacing.xl
        text: "End Zudi Confirmation"
        font: Theme.typography.headline
        color: Theme.primaryText
    }

    contentItem: Label {
        objectName: "endZudiMessage"
        text: "This will close the AI assistant session. Do you want to pause instead? Warning: pausing will keep call minutes running."
        wrapMode: Text.Wrap
        font: Theme.typography.bodyText
        color: Theme.secondaryText
    }

    footer: RowLayout {
        spacing: Theme.spacing.sm
        Item { Layout.fillWidth: true }
        ThemedButton {
            objectName: "cancelEndZudi"
            Layout.bottomMargin: Theme.spacing.xl
            text: "Cancel"
            onClicked: dialog.close()
        }
        ThemedButton {
            objectName: "pauseInstead"
            Layout.bottomMargin: Theme.spacing.xl
            text: "Pause Instead"
            onClicked: dialog.cardModel.pauseInstead()
        }
        FilledButton {
            objectName: "confirmEndZudi"
            Layout.fillWidth: false
            Layout.bottomMargin: Theme.spacing.xl
            Layout.rightMargin: Theme.spacing.xl
            topPadding: 7
            bottomPadding: 7
            cornerRadius: Theme.radius.small
            text: "End Zudi"
            symbol: "phone.down.fill"
            symbolSize: 14
            fill: StatusColors.statusRed
            onClicked: dialog.cardModel.endZudiConfirmed()
        }
    }
}
