import QtQuick
import QtQuick.Layouts
import Lumenquay

// The line between two sections of the settings column.
Rectangle {
    objectName: "sectionDivider"
    Layout.fillWidth: true
    Layout.leftMargin: 20
    Layout.rightMargin: 20
    implicitHeight: 1
    color: SettingsPalette.divider
}
