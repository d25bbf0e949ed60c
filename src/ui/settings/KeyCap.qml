import QtQuick
import QtQuick.Controls
import Lumenquay

// One key of a shortcut, drawn as a small key cap.
Label {
    leftPadding: 6
    rightPadding: 6
    topPadding: 2
    bottomPadding: 2
    font.family: Theme.fontFamily
    font.pixelSize: Theme.typography.captionText.pixelSize
    font.weight: Font.DemiBold
    color: SettingsPalette.primaryText
    background: Rectangle {
        radius: 4
        antialiasing: true
        color: SettingsPalette.controlFill
        border.width: 1
        border.color: SettingsPalette.outline
    }
}
