import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One detail of the profile: symbol, label and the value on one line.
RowLayout {
    id: row

    property string symbol
    property string label
    property string value

    Layout.fillWidth: true
    spacing: 12

    Item {
        implicitWidth: 16
        implicitHeight: 16
        SymbolIcon {
            anchors.centerIn: parent
            width: 12
            height: 12
            symbol: row.symbol
            color: SettingsPalette.detailIcon
        }
    }
    Label {
        Layout.preferredWidth: 80
        text: row.label
        font: Theme.typography.captionText
        color: SettingsPalette.secondaryText
    }
    Label {
        objectName: "detailValue"
        Layout.fillWidth: true
        text: row.value
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        font: Theme.typography.captionText
        color: SettingsPalette.primaryText
    }
}
