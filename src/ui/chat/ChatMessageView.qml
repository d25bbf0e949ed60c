import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One message of the chat: the sender's avatar, the bubble with a bounded
// part of its text, the approval card or the tool results, and the time.
Item {
    id: row
    objectName: "chatMessage"

    required property int index
    required property string entryId
    required property bool isFromUser
    required property bool isLoading
    required property color bubbleFill
    required property color bubbleBorder
    required property color bubbleTextColor
    required property string timeText
    required property string processingTimeText
    required property bool showsApprovalCard
    required property var approval
    required property bool decisionsEnabled
    required property var toolCards
    required property bool showsToolResults
    required property string toolResultsTitle
    required property var toolResultCards
    required property bool showsWrench
    required property var preview
    // The chat's own heading of a suggestion, in bold; empty for other messages.
    required property string lead

    required property ChatBoxModel boxModel

    signal readRequested(int row, string resultId, string title)

    readonly property int avatarWidth: isFromUser ? 28 : 36
    readonly property real columnWidth: Math.max(0, width - 32 - avatarWidth - 12)

    implicitHeight: Math.max(avatar.height, column.implicitHeight)

    // The assistant's avatar: "Q", or a spinner while the message waits.
    Rectangle {
        id: avatar
        x: row.isFromUser ? row.width - 16 - width : 16
        width: row.avatarWidth
        height: row.avatarWidth
        radius: width / 2
        antialiasing: true
        color: row.isFromUser ? Theme.fillUnderWhite(row.boxModel.accent) : row.boxModel.assistantSurface

        BusyIndicator {
            anchors.centerIn: parent
            visible: !row.isFromUser && row.isLoading
            running: visible
            width: 36
            height: 36
            scale: 0.6
        }
        Label {
            anchors.centerIn: parent
            visible: row.isFromUser || !row.isLoading
            text: row.isFromUser ? "U" : "Q"
            font.family: Theme.fontFamily
            font.pixelSize: row.isFromUser ? 14 : 16
            font.weight: row.isFromUser ? Font.Medium : Font.DemiBold
            color: row.isFromUser ? "white" : row.boxModel.primaryText
        }
    }

    ColumnLayout {
        id: column
        x: row.isFromUser ? row.width - 16 - row.avatarWidth - 12 - width : 16 + row.avatarWidth + 12
        width: row.columnWidth
        spacing: 8

        Rectangle {
            id: bubble
            objectName: "bubble"
            Layout.alignment: row.isFromUser ? Qt.AlignRight : Qt.AlignLeft
            // Rounded up with a pixel to spare: a text given exactly its own
            // fractional width wraps its last word.
            Layout.preferredWidth: Math.min(row.columnWidth,
                                            Math.ceil(Math.max(bubbleText.implicitWidth, more.visible ? more.implicitWidth : 0,
                                                               leadText.visible ? leadText.implicitWidth : 0)) + 26)
            implicitHeight: bubbleColumn.implicitHeight + 24
            radius: 16
            antialiasing: true
            color: row.bubbleFill
            border.width: 1
            border.color: row.bubbleBorder

            ColumnLayout {
                id: bubbleColumn
                anchors.fill: parent
                anchors.margins: 12
                spacing: 6

                Label {
                    id: leadText
                    objectName: "bubbleLead"
                    visible: row.lead !== ""
                    Layout.fillWidth: true
                    text: row.lead
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.bodyText.pixelSize
                    font.weight: Font.Bold
                    color: row.bubbleTextColor
                }
                Label {
                    id: bubbleText
                    objectName: "bubbleText"
                    Layout.fillWidth: true
                    text: row.preview.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.typography.bodyText
                    color: row.bubbleTextColor
                }
                RowLayout {
                    id: more
                    visible: row.preview.isTruncated
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        text: row.preview.note
                        wrapMode: Text.Wrap
                        font: Theme.typography.caption2
                        color: Theme.alpha(row.bubbleTextColor, 0.8)
                    }
                    LinkButton {
                        objectName: "readWholeMessage"
                        text: "Show the whole message"
                        onClicked: row.readRequested(row.index, "", "Message")
                    }
                }
            }
        }

        Loader {
            active: row.showsApprovalCard
            visible: active
            Layout.topMargin: 8
            Layout.fillWidth: true
            sourceComponent: ToolApprovalView {
                toolCalls: row.toolCards
                approval: row.approval
                decisionsEnabled: row.decisionsEnabled
                // The card answers with this message's own entry, which no other card shares.
                onApproved: row.boxModel.approve(row.entryId)
                onDenied: row.boxModel.deny(row.entryId)
            }
        }

        Loader {
            active: row.showsToolResults
            visible: active
            Layout.topMargin: 8
            Layout.fillWidth: true
            sourceComponent: ToolResultsView {
                title: row.toolResultsTitle
                cards: row.toolResultCards
                onReadRequested: resultId => row.readRequested(row.index, resultId, "Tool result")
            }
        }

        RowLayout {
            Layout.alignment: row.isFromUser ? Qt.AlignRight : Qt.AlignLeft
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 8
            Label {
                objectName: "messageTime"
                text: row.timeText
                textFormat: Text.PlainText
                font: Theme.typography.caption2
                color: row.boxModel.secondaryText
            }
            Label {
                visible: text.length > 0
                text: row.processingTimeText
                font: Theme.typography.caption2
                color: row.boxModel.secondaryText
            }
            SymbolIcon {
                visible: row.showsWrench
                width: 11
                height: 11
                symbol: "wrench.fill"
                color: row.boxModel.accent
            }
        }
    }
}
