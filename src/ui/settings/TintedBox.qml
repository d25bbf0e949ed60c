import QtQuick
import QtQuick.Controls

// A box with rounded corners, tinted at 10 % of its colour.
Pane {
    property color tint

    padding: 12
    background: Rectangle {
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
        radius: 8
    }
}
