import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A label and its value across the width of an insight card.
RowLayout {
    id: metric

    property string label
    property string value

    Label {
        text: metric.label
        font: Theme.typography.caption2
        color: Theme.glass.secondaryText
    }
    Item { Layout.fillWidth: true }
    Label {
        objectName: "metricValue"
        text: metric.value
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.typography.caption2.pixelSize
        font.weight: Font.Medium
        color: Theme.glass.primaryText
    }
}
