import QtQuick
import QtQuick.Controls.impl
import Lumenquay

// A symbol from the icon table, drawn in one colour; no symbol draws nothing.
IconImage {
    property string symbol

    source: symbol.length > 0 ? Icons.source(symbol) : ""
    sourceSize: Qt.size(width, height)
}
