import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One capsule of the chat box's toolbar: symbol and title in the colours the
// chat box model gives for the button's state; it shrinks while pressed.
AbstractButton {
    id: control

    // {enabled, symbol, title, labelColor, fill, outline, checked}
    property var look: ({})
    property bool animated: false

    enabled: look.enabled === true
    // A toggle that is on shows it by its fill.
    checked: look.checked === true
    text: look.title ?? ""
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    scale: down ? 0.9 : 1.0
    hoverEnabled: true

    contentItem: RowLayout {
        spacing: 6
        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            width: 12
            height: 12
            symbol: control.look.symbol ?? ""
            color: control.look.labelColor ?? "transparent"
        }
        Label {
            Layout.alignment: Qt.AlignVCenter
            text: control.look.title ?? ""
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.captionText.pixelSize
            font.weight: Font.Medium
            color: control.look.labelColor ?? "transparent"
            Behavior on color {
                enabled: control.animated
                ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        antialiasing: true
        color: control.look.fill ?? "transparent"
        border.width: 1
        border.color: control.look.outline ?? "transparent"
        Behavior on color {
            enabled: control.animated
            ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
    }
}
