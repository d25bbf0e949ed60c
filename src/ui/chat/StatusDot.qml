import QtQuick
import Lumenquay

// A small status light: filled with its colour while active, a faint grey
// and a little smaller otherwise, always with a white ring.
Rectangle {
    id: dot

    property bool isActive
    property color activeColor

    implicitWidth: 8
    implicitHeight: 8
    width: 8
    height: 8
    radius: 4
    antialiasing: true
    color: isActive ? activeColor : Theme.alpha(Theme.glass.secondaryText, 0.3)
    border.width: 1
    border.color: "white"
    scale: isActive ? 1.0 : 0.8

    Behavior on color {
        ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
    }
    Behavior on scale {
        NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
    }
}
