import QtQuick
import QtQuick.Controls
import Lumenquay

// A box with rounded corners, tinted at 10 % of its colour.
Pane {
    property color tint

    padding: 12
    background: Rectangle {
        color: Theme.alpha(tint, 0.1)
        radius: 8
    }
}
