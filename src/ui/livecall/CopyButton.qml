import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The capsule that copies a tab's content: "Copy", or "Copied!" for a moment
// after a copy; dimmed while there is nothing to copy.
AbstractButton {
    id: control

    required property CopyFeedback feedback

    enabled: feedback.isEnabled
    text: feedback.text
    hoverEnabled: true
    leftPadding: Theme.spacing.sm
    rightPadding: Theme.spacing.sm
    topPadding: Theme.spacing.xs
    bottomPadding: Theme.spacing.xs

    contentItem: RowLayout {
        spacing: Theme.spacing.xs
        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            width: 12
            height: 12
            symbol: control.feedback.symbol
            color: control.feedback.foreground
        }
        Label {
            objectName: "copyLabel"
            Layout.alignment: Qt.AlignVCenter
            text: control.feedback.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.captionText.pixelSize
            font.weight: Font.Medium
            color: control.feedback.foreground
            Behavior on color {
                ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        antialiasing: true
        color: control.feedback.background
        border.width: 1
        border.color: Theme.alpha(Theme.glass.hairline, control.enabled ? 0.8 : 0.4)
        opacity: control.down ? 0.8 : 1.0
        Behavior on color {
            ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
    }
}
