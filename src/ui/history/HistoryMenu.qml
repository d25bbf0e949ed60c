import QtQuick
import QtQuick.Controls
import Lumenquay

// A drop-down menu of the call-history page, drawn in the page's colours.
Menu {
    id: menu

    readonly property var colors: ZudiHistoryColors

    topPadding: 4
    bottomPadding: 4

    background: Rectangle {
        implicitWidth: 220
        radius: 8
        antialiasing: true
        color: menu.colors.sheetBackground
        border.width: 1
        border.color: menu.colors.border
    }

    delegate: HistoryMenuItem {}
}
