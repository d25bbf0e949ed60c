import QtQuick
import QtQuick.Controls
import Lumenquay

// A text area of the window's look: the palette's text on the
// control background, its bounds in the control boundary (in the accent while
// it has the focus), so that it stands out from whatever it is on.
TextArea {
    id: control

    font: Theme.typography.bodyText
    color: Theme.label
    placeholderTextColor: Theme.secondaryLabel
    selectionColor: Theme.accent
    selectedTextColor: Theme.accentText
    leftPadding: 10
    rightPadding: 10
    topPadding: 7
    bottomPadding: 7

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 32
        radius: 6
        antialiasing: true
        color: Theme.controlBackground
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.controlAccent : Theme.controlBoundary
    }
}
