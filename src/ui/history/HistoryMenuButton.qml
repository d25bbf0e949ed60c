import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The label of the refresh and sort menus: a symbol, a title and a chevron on
// a rounded fill, borderless.
AbstractButton {
    id: control

    property string symbol
    property color foreground
    property color fill
    property color outline: "transparent"

    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true

    contentItem: RowLayout {
        spacing: 8
        SymbolIcon {
            width: 14
            height: 14
            symbol: control.symbol
            color: control.foreground
        }
        Label {
            text: control.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            color: control.foreground
        }
        SymbolIcon {
            width: 10
            height: 10
            symbol: "chevron.down"
            color: control.foreground
        }
    }

    background: Rectangle {
        radius: 8
        antialiasing: true
        color: control.fill
        border.width: control.outline.a > 0 ? 1 : 0
        border.color: control.outline
        opacity: control.down ? 0.7 : 1.0
    }
}
