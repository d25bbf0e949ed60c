import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One item of a call-history menu: a symbol, its title and, for the chosen
// sort order, a checkmark at the end.
MenuItem {
    id: item

    property string symbol
    property bool checkmark: false
    readonly property var colors: ZudiHistoryColors

    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true

    contentItem: RowLayout {
        spacing: 8
        SymbolIcon {
            visible: item.symbol.length > 0
            width: 14
            height: 14
            symbol: item.symbol
            color: item.colors.primaryText
        }
        Label {
            Layout.fillWidth: true
            text: item.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            color: item.colors.primaryText
        }
        SymbolIcon {
            visible: item.checkmark
            width: 14
            height: 14
            symbol: "checkmark"
            color: item.colors.accent
        }
    }

    background: Rectangle {
        implicitWidth: 220
        implicitHeight: 30
        radius: 4
        color: item.highlighted ? Theme.alpha(item.colors.accent, 0.15) : "transparent"
    }
}
