import QtQuick
import QtQuick.Controls
import Lumenquay

// A round button of the mini window's bar: a white symbol on a filled circle.
AbstractButton {
    id: button

    property string symbol
    property color fill
    property color symbolColor: Theme.white
    property int diameter: 28
    property int symbolSize: 13
    property string tip

    implicitWidth: diameter
    implicitHeight: diameter
    hoverEnabled: true
    ToolTip.visible: tip.length > 0 && hovered
    ToolTip.text: tip
    ToolTip.delay: 600

    background: Rectangle {
        radius: width / 2
        antialiasing: true
        color: button.fill
        opacity: button.pressed ? 0.75 : 1
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: button.symbolSize
            height: button.symbolSize
            symbol: button.symbol
            color: button.symbolColor
        }
    }
}
