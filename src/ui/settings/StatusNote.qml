import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A small card spanning the section: a tinted symbol, then the children, on
// the tint at a low opacity.
Pane {
    id: note

    property string symbol
    property color tint
    property real fillOpacity: 0.1
    default property alias content: row.data

    Layout.fillWidth: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8

    background: Rectangle {
        radius: 6
        antialiasing: true
        color: Theme.alpha(note.tint, note.fillOpacity)
    }

    RowLayout {
        id: row
        width: note.availableWidth
        spacing: 8
        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            symbol: note.symbol
            color: note.tint
        }
    }
}
