import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The expandable tool list of a connected preset server.
ColumnLayout {
    id: list

    property var row
    signal toggled()

    spacing: 4

    AbstractButton {
        objectName: "toolListToggle"
        contentItem: RowLayout {
            spacing: 4
            SymbolIcon {
                Layout.preferredWidth: 10
                Layout.preferredHeight: 10
                symbol: list.row.expanded ? "chevron.down" : "chevron.right"
                color: Theme.secondaryLabel
            }
            Label {
                text: list.row.toolsLabel
                font: Theme.typography.captionText
                color: Theme.secondaryLabel
            }
        }
        onClicked: list.toggled()
    }
    Repeater {
        model: list.row.expanded ? list.row.tools : []
        Label {
            required property string modelData
            Layout.leftMargin: 16
            text: "• " + modelData
            textFormat: Text.PlainText
            font: Theme.typography.captionText
            color: Theme.secondaryLabel
        }
    }
}
