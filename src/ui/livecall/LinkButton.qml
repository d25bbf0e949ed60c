import QtQuick
import QtQuick.Controls
import Lumenquay

// A small bordered button whose title reads as a link.
Button {
    id: control

    hoverEnabled: true
    topPadding: 4
    bottomPadding: 4
    leftPadding: 10
    rightPadding: 10
    font: Theme.typography.captionText

    contentItem: Label {
        text: control.text
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.glass.link
        opacity: control.enabled ? 1.0 : 0.45
    }

    background: Rectangle {
        radius: 6
        antialiasing: true
        color: Theme.alpha(Theme.glass.inset, control.down ? 0.6 : control.hovered ? 0.9 : 0.75)
        border.width: 1
        border.color: Theme.glass.hairline
    }
}
