import QtQuick
import QtQuick.Controls
import Lumenquay

// An on/off switch without a label, tinted with the settings accent when on.
Switch {
    id: control

    // The style's size rule leaves a label-less switch with no width, so a
    // row would push its track past the trailing edge.
    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight
    padding: 0
    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        antialiasing: true
        color: control.checked ? SettingsPalette.accent : SettingsPalette.controlFill
        border.width: control.checked ? 0 : 1
        border.color: SettingsPalette.controlStroke
        opacity: control.enabled ? 1.0 : 0.5

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: parent.height - 4
            height: width
            radius: width / 2
            antialiasing: true
            color: Theme.white
            border.width: 1
            border.color: Theme.alpha(Theme.black, 0.1)
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Item {}
}
