import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One tool result: success or failure, and its text, shortened until the
// eye button opens the card. An open card lays out a bounded part of a long
// result and offers the reader for the rest.
Rectangle {
    id: card
    objectName: "toolResultCard"

    // {id, success, statusText, statusSymbol, shortText, previewText, isTruncated, note}
    required property var result
    property bool isExpanded: false

    signal readRequested(string resultId)

    readonly property color tone: result.success ? StatusColors.statusGreen : StatusColors.statusRed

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
                symbol: card.result.statusSymbol
                color: card.tone
            }
            Label {
                objectName: "resultStatus"
                text: card.result.statusText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.Medium
                color: card.tone
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "resultToggle"
                implicitWidth: 20
                implicitHeight: 16
                onClicked: card.isExpanded = !card.isExpanded
                contentItem: SymbolIcon {
                    width: 12
                    height: 12
                    symbol: card.isExpanded ? "eye.slash" : "eye"
                    color: Theme.glass.secondaryText
                }
            }
        }

        Label {
            objectName: "resultText"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            text: card.isExpanded ? card.result.previewText : card.result.shortText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: card.isExpanded ? 2147483647 : 2
            elide: card.isExpanded ? Text.ElideNone : Text.ElideRight
            font: Theme.typography.caption2
            color: Theme.glass.secondaryText
        }

        RowLayout {
            visible: card.isExpanded && card.result.isTruncated
            Layout.leftMargin: 16
            spacing: 8
            Label {
                text: card.result.note
                font: Theme.typography.caption2
                color: Theme.alpha(Theme.glass.secondaryText, 0.8)
            }
            LinkButton {
                objectName: "readWholeResult"
                text: "Show the whole result"
                onClicked: card.readRequested(card.result.id)
            }
        }
    }
}
