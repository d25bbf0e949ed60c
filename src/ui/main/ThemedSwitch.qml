import QtQuick
import QtQuick.Controls
import Lumenquay

// An on/off switch of the window's look, with its label after it or none.
// Both states read against whatever the switch stands on: off, an outlined
// track with a small knob in the outline's colour; on, a track filled with the
// accent under a larger knob that stands out on it.
Switch {
    id: control

    // The fill of the track when on, as dark (or light) as a control's part
    // must be on the palette's surfaces.
    property color accent: Theme.controlAccent

    // The style's size rule leaves a label-less switch with no width, so a
    // row would push its track past the trailing edge.
    implicitWidth: (text.length > 0 ? implicitContentWidth : indicator.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(indicator.implicitHeight, implicitContentHeight) + topPadding + bottomPadding
    padding: 0
    spacing: 8
    font: Theme.typography.bodyText

    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        antialiasing: true
        color: control.checked ? control.accent : Theme.controlBackground
        // Two pixels: the rounded ends of a thinner line land on the screen
        // fainter than its colour.
        border.width: control.checked ? 0 : 2
        border.color: Theme.controlBoundary
        opacity: control.enabled ? 1.0 : 0.5

        Rectangle {
            readonly property int inset: control.checked ? 2 : 5
            x: control.checked ? parent.width - width - inset : inset
            anchors.verticalCenter: parent.verticalCenter
            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            antialiasing: true
            color: control.checked ? Theme.markOn(control.accent) : Theme.controlBoundary
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: Label {
        leftPadding: control.text.length > 0 ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: Theme.label
        verticalAlignment: Text.AlignVCenter
        visible: control.text.length > 0
    }
}
