import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A small symbol and value under an action item: its assignee or deadline.
RowLayout {
    id: detail

    property string symbol
    property string text

    spacing: Theme.spacing.xs

    SymbolIcon {
        Layout.alignment: Qt.AlignVCenter
        width: 11
        height: 11
        symbol: detail.symbol
        color: Theme.glass.secondaryText
    }
    Label {
        text: detail.text
        textFormat: Text.PlainText
        font: Theme.typography.caption2
        color: Theme.glass.secondaryText
    }
}
