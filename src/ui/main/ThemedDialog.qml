import QtQuick
import QtQuick.Controls
import Lumenquay

// A dialog of the application's look rather than the platform's: a rounded
// card in the control colour with a hairline, the window dimmed behind it,
// the title in the headline style, as the end-of-call confirmation looks.
// What it holds follows the theme while it is open, as in ThemedPopup.
Dialog {
    id: dialog

    Component.onCompleted: {
        for (const part of [dialog.contentItem, dialog.footer]) {
            if (!part)
                continue
            for (const role in Theme.controlPalette)
                part.palette[role] = Qt.binding(() => Theme.controlPalette[role])
        }
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: Theme.spacing.xl
    topPadding: Theme.spacing.md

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
        objectName: "dialogTitle"
        visible: text !== ""
        topPadding: Theme.spacing.xl
        leftPadding: Theme.spacing.xl
        rightPadding: Theme.spacing.xl
        text: dialog.title
        wrapMode: Text.Wrap
        font: Theme.typography.headline
        color: Theme.primaryText
    }
}
