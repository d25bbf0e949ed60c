import QtQuick
import QtQuick.Controls.impl
import Lumenquay

// A symbol from the icon table, drawn in one colour.
IconImage {
    property string symbol

    source: symbol !== "" ? Icons.source(symbol) : ""
    sourceSize: Qt.size(width, height)
}
