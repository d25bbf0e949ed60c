import QtQuick
import QtQuick.Controls
import Lumenquay

// A push button of the window's look: prominent (filled with the accent) or
// bordered, at the regular or the large size.
Button {
    id: control

    property bool prominent: false
    property bool large: false

    hoverEnabled: true
    topPadding: large ? 11 : 7
    bottomPadding: large ? 11 : 7
    leftPadding: large ? 28 : 18
    rightPadding: large ? 28 : 18
    font.family: Theme.fontFamily
    font.pixelSize: large ? Theme.typography.headline.pixelSize : Theme.typography.bodyText.pixelSize
    font.weight: Font.DemiBold

    contentItem: Label {
        text: control.text
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.prominent ? Theme.accentText : Theme.label
    }

    background: Rectangle {
        implicitWidth: control.large ? 180 : 140
        radius: Theme.radius.small
        antialiasing: true
        color: control.prominent ? Theme.accent : Theme.controlBackground
        border.width: control.prominent ? 0 : 1
        border.color: Theme.separator
        opacity: control.down ? 0.8 : (control.hovered ? 0.92 : 1.0)
    }
}
