import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One metric of the live summary: a small label over its value.
ColumnLayout {
    id: metric

    property string label
    property string value
    property color valueColor: Theme.glass.primaryText

    spacing: 2

    Label {
        text: metric.label
        font: Theme.typography.caption2
        color: Theme.glass.secondaryText
    }
    Label {
        text: metric.value
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.typography.captionText.pixelSize
        font.weight: Font.Medium
        color: metric.valueColor
    }
}
