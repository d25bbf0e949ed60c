import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One tool call waiting for the user: its symbol and readable name, and the
// arguments the agent wants to pass, one line each.
Rectangle {
    id: card
    objectName: "toolZudiCard"

    // {id, symbol, label, arguments: [{name, value}]}
    required property var call

    implicitHeight: column.implicitHeight + 16
    radius: 8
    antialiasing: true
    color: Theme.glass.inset

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                width: 12
                height: 12
                symbol: card.call.symbol
                color: StatusColors.statusBlue
            }
            Label {
                objectName: "toolLabel"
                Layout.fillWidth: true
                text: card.call.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.Medium
                color: Theme.glass.primaryText
            }
        }

        ColumnLayout {
            visible: card.call.arguments.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16
            spacing: 2
            Repeater {
                model: card.call.arguments
                delegate: RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Label {
                        text: modelData.name + ":"
                        textFormat: Text.PlainText
                        font: Theme.typography.caption2
                        color: Theme.glass.secondaryText
                    }
                    Label {
                        objectName: "argumentValue"
                        Layout.fillWidth: true
                        text: modelData.value
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font: Theme.typography.caption2
                        color: Theme.glass.primaryText
                    }
                }
            }
        }
    }
}
