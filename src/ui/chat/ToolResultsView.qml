import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The results of the tools run for a message: a header that counts them and
// opens or closes the list; the cards exist only while it is open.
Rectangle {
    id: box
    objectName: "toolResults"

    required property string title
    // [{id, success, statusText, statusSymbol, shortText, previewText, isTruncated, note}]
    required property var cards
    property bool isExpanded: false

    signal readRequested(string resultId)

    implicitHeight: column.implicitHeight + 20
    radius: 10
    antialiasing: true
    color: Theme.glass.inset

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        AbstractButton {
            objectName: "toolResultsHeader"
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight
            onClicked: box.isExpanded = !box.isExpanded
            contentItem: RowLayout {
                id: header
                SymbolIcon {
                    Layout.alignment: Qt.AlignVCenter
                    width: 12
                    height: 12
                    symbol: "wrench.fill"
                    color: StatusColors.statusBlue
                }
                Label {
                    objectName: "toolResultsTitle"
                    text: box.title
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.captionText.pixelSize
                    font.weight: Font.Medium
                    color: Theme.glass.primaryText
                }
                Item { Layout.fillWidth: true }
                SymbolIcon {
                    Layout.alignment: Qt.AlignVCenter
                    width: 11
                    height: 11
                    symbol: box.isExpanded ? "chevron.down" : "chevron.right"
                    color: Theme.glass.secondaryText
                }
            }
        }

        ColumnLayout {
            visible: box.isExpanded
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: box.isExpanded ? box.cards : []
                delegate: ToolResultCard {
                    required property var modelData
                    Layout.fillWidth: true
                    result: modelData
                    onReadRequested: resultId => box.readRequested(resultId)
                }
            }
        }
    }
}
