import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A centred note of the usage section: a large symbol above a line of text.
ColumnLayout {
    id: note

    property string symbol
    property color symbolColor
    property string text

    Layout.fillWidth: true
    Layout.topMargin: 40
    Layout.bottomMargin: 40
    spacing: 12

    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        symbol: note.symbol
        color: note.symbolColor
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        text: note.text
        font: Theme.typography.bodyText
        color: Theme.glass.secondaryText
    }
}
