import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A tab's header row: a coloured symbol, the tab's heading and, on the
// trailing edge, whatever the tab puts there.
RowLayout {
    id: header

    property string symbol
    property color tone
    property string title
    default property alias trailing: trailingArea.data

    Layout.fillWidth: true
    spacing: Theme.spacing.sm

    SymbolIcon {
        Layout.alignment: Qt.AlignVCenter
        width: 16
        height: 16
        symbol: header.symbol
        color: header.tone
    }
    Label {
        Layout.alignment: Qt.AlignVCenter
        text: header.title
        font: Theme.typography.headline
        color: Theme.glass.primaryText
    }
    Item { Layout.fillWidth: true }
    Row {
        id: trailingArea
        Layout.alignment: Qt.AlignVCenter
    }
}
