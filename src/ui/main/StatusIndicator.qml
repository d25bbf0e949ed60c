import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A coloured dot with an on or off label: green for active, red otherwise.
RowLayout {
    id: indicator

    property bool isActive: false
    property string activeText
    property string inactiveText

    // The active state's colour; green unless the owner says otherwise.
    property color activeColor: (StatusColors.statusGreen, StatusWidgets.stateColor(true))
    readonly property color stateColor: isActive ? activeColor
                                                 : (StatusColors.statusRed, StatusWidgets.stateColor(false))

    spacing: 4

    Rectangle {
        Layout.alignment: Qt.AlignVCenter
        width: 6
        height: 6
        radius: 3
        color: indicator.stateColor
    }
    Label {
        objectName: "indicatorText"
        Layout.alignment: Qt.AlignVCenter
        text: StatusWidgets.indicatorText(indicator.isActive, indicator.activeText, indicator.inactiveText)
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.typography.captionText.pixelSize
        font.weight: Font.Medium
        color: indicator.stateColor
    }
}
