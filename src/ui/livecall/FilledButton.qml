import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A full-width button filled with one colour: a symbol and a title in white.
AbstractButton {
    id: control

    property string symbol
    property color fill
    property int symbolSize: 16
    property real cornerRadius: 10

    Layout.fillWidth: true
    hoverEnabled: true
    topPadding: 14
    bottomPadding: 14
    leftPadding: Theme.spacing.lg
    rightPadding: Theme.spacing.lg
    font.family: Theme.fontFamily
    font.pixelSize: Theme.typography.bodyText.pixelSize
    font.weight: Font.Medium

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: Theme.spacing.sm
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                width: control.symbolSize
                height: control.symbolSize
                symbol: control.symbol
                color: Theme.white
            }
            Label {
                Layout.alignment: Qt.AlignVCenter
                text: control.text
                font: control.font
                color: Theme.white
            }
        }
    }

    background: Rectangle {
        radius: control.cornerRadius
        antialiasing: true
        // Hovered and pressed it darkens rather than fades: a fainter fill
        // would no longer carry the white label.
        color: control.down ? Qt.darker(Theme.fillUnderWhite(control.fill), 1.2)
                            : control.hovered ? Qt.darker(Theme.fillUnderWhite(control.fill), 1.1)
                                              : Theme.fillUnderWhite(control.fill)
        opacity: control.enabled ? 1.0 : 0.7
        Behavior on color {
            ColorAnimation { duration: 150 }
        }
    }
}
