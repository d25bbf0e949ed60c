import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A symbol over a line, centred across the tab, for a tab with nothing to show.
ColumnLayout {
    id: empty

    property string symbol
    property string text

    Layout.fillWidth: true
    Layout.topMargin: 20
    Layout.bottomMargin: 20
    spacing: 12

    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        width: 24
        height: 24
        symbol: empty.symbol
        color: Theme.alpha(Theme.white, 0.6)
    }
    Label {
        objectName: "emptyStateText"
        Layout.fillWidth: true
        text: empty.text
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.weight: Font.Medium
        color: Theme.alpha(Theme.white, 0.6)
    }
}
