import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A settings row: a title and its description on the leading side, the row's
// control (the children) on the trailing side.
RowLayout {
    id: row

    property string title
    property string description
    default property alias control: trailing.data

    Layout.fillWidth: true
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Label {
            Layout.fillWidth: true
            text: row.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.bodyText.pixelSize
            font.weight: Font.Medium
            color: SettingsPalette.primaryText
        }
        Label {
            Layout.fillWidth: true
            text: row.description
            wrapMode: Text.Wrap
            font: Theme.typography.captionText
            color: SettingsPalette.secondaryText
        }
    }

    RowLayout {
        id: trailing
        Layout.alignment: Qt.AlignVCenter
        spacing: 8
    }
}
