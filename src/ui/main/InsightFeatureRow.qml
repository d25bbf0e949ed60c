import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// An icon beside a title and a subtitle; a long subtitle wraps in its column.
RowLayout {
    id: row

    property string icon
    property string title
    property string subtitle
    // A card whose colours differ from the window's passes its own.
    property color titleColor: Theme.primaryText
    property color subtitleColor: Theme.secondaryText

    spacing: 12

    Item {
        Layout.alignment: Qt.AlignVCenter
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        implicitWidth: 24
        implicitHeight: 16
        SymbolIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            symbol: row.icon
            color: StatusColors.statusBlue
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.subheadline.pixelSize
            font.weight: Font.Medium
            color: row.titleColor
        }
        Label {
            Layout.fillWidth: true
            text: row.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.typography.captionText
            color: row.subtitleColor
        }
    }
}
