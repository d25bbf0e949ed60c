import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A label and its value in the information card; the label column is at
// least 80 wide and widens for a longer label, the value wraps.
RowLayout {
    id: row

    property string label
    property string value
    readonly property var colors: ZudiHistoryColors

    spacing: 12

    Label {
        Layout.alignment: Qt.AlignTop
        Layout.minimumWidth: Math.max(80, implicitWidth)
        text: row.label
        font: Theme.typography.captionText
        color: row.colors.secondaryText
    }
    Label {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: row.value
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        font: Theme.typography.captionText
        color: row.colors.primaryText
    }
}
