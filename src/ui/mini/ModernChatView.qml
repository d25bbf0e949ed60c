import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The mini window's "Chat" tab: the last ten messages of the call's chat,
// whether one can chat, and a one-line input that sends through the shared
// chat. The text being typed belongs to the frame.
ColumnLayout {
    id: view
    objectName: "miniChatView"

    property ChatController chatController
    property ZudiController zudiController
    property MiniWindowFrame frame
    readonly property MiniChatModel chat: chatModel

    spacing: 16

    MiniChatModel {
        id: chatModel
        chatController: view.chatController
        zudiController: view.zudiController
        frame: view.frame
        onMessageSent: focusTimer.restart()
    }

    function focusInputIfLive() {
        if (chatModel.isLive)
            input.forceActiveFocus()
    }

    Timer {
        id: focusTimer
        interval: 100
        onTriggered: input.forceActiveFocus()
    }

    Component.onCompleted: {
        if (chatModel.isLive)
            focusTimer.restart()
    }

    // Messages
    ColumnLayout {
        objectName: "miniChatEmpty"
        visible: chatModel.messageCount === 0
        Layout.fillWidth: true
        spacing: 12
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            width: 24
            height: 24
            symbol: "bubble.left"
            color: Theme.alpha(Theme.white, 0.6)
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "No messages yet"
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Medium
            color: Theme.alpha(Theme.white, 0.6)
        }
    }

    ColumnLayout {
        visible: chatModel.messageCount > 0
        Layout.fillWidth: true
        spacing: 12

        ModernTabHeader {
            text: "Recent Messages"
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Math.min(250, Math.max(100, messageList.contentHeight + 24))
            radius: 12
            color: Theme.alpha(Theme.white, 0.02)
            border.width: 1
            border.color: Theme.alpha(Theme.white, 0.05)

            // Where it stands follows the rule of the call page's chat.
            ChatListView {
                id: messageList
                objectName: "miniMessageList"
                anchors.fill: parent
                anchors.margins: 12
                clip: true
                spacing: 12
                model: chatModel.messages
                place: chatModel.place
                // Ten rows at most: all of them are made.
                cacheBuffer: 10000

                delegate: RowLayout {
                    id: row
                    objectName: "miniMessage:" + index

                    required property int index
                    // The role "id" cannot be a property of its own.
                    required property var model
                    readonly property string messageId: model.id
                    readonly property string content: model.body
                    readonly property string lead: model.lead
                    readonly property bool isFromUser: model.isFromUser
                    readonly property bool isCollapsible: model.isCollapsible
                    readonly property bool isExpanded: model.isExpanded
                    readonly property color senderColor: isFromUser ? StatusColors.onDarkSurfaces.statusBlue : StatusColors.onDarkSurfaces.statusGreen
                    readonly property bool hasToggle: chatModel.hasToggle(isCollapsible, isExpanded,
                                                                         contentText.lineCount,
                                                                         contentText.truncated)

                    width: ListView.view.width
                    spacing: 12

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 24
                        implicitHeight: 24
                        radius: 12
                        color: Theme.alpha(row.senderColor, 0.2)
                        Label {
                            anchors.centerIn: parent
                            text: row.isFromUser ? "U" : "AI"
                            font.family: Theme.fontFamily
                            font.pixelSize: 10
                            font.weight: Font.Bold
                            color: row.senderColor
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 4
                        Label {
                            text: row.isFromUser ? "You" : "AI Assistant"
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: row.senderColor
                        }
                        Label {
                            objectName: "messageLead"
                            visible: row.lead !== ""
                            Layout.fillWidth: true
                            text: row.lead
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.bodyText.pixelSize
                            font.weight: Font.Bold
                            color: Theme.alpha(Theme.white, 0.9)
                        }
                        Label {
                            id: contentText
                            objectName: "messageContent"
                            Layout.fillWidth: true
                            text: row.content
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: row.isExpanded ? 100000 : 3
                            elide: Text.ElideRight
                            // All of the theme's families: messages carry emoji.
                            font: Theme.typography.bodyText
                            color: Theme.alpha(Theme.white, 0.9)
                        }
                        AbstractButton {
                            objectName: "messageToggle"
                            visible: row.hasToggle
                            Layout.topMargin: 2
                            onClicked: chatModel.toggleExpanded(row.messageId)
                            contentItem: RowLayout {
                                spacing: 4
                                Label {
                                    text: row.isExpanded ? "Show less" : "Show more"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.Medium
                                    color: StatusColors.onDarkSurfaces.statusBlue
                                }
                                SymbolIcon {
                                    width: 10
                                    height: 10
                                    symbol: row.isExpanded ? "chevron.up" : "chevron.down"
                                    color: StatusColors.onDarkSurfaces.statusBlue
                                }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            visible: chatModel.showsLatestControl
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "latestMessagesButton"
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                onClicked: messageList.showNewest()
                background: Rectangle {
                    radius: 6
                    color: Theme.alpha(Theme.systemBlue, 0.1)
                }
                contentItem: RowLayout {
                    spacing: 4
                    SymbolIcon {
                        width: 12
                        height: 12
                        symbol: "arrow.down.circle"
                        color: StatusColors.onDarkSurfaces.statusBlue
                    }
                    Label {
                        text: "Latest messages"
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: StatusColors.onDarkSurfaces.statusBlue
                    }
                }
            }
        }
    }

    // Status
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        readonly property color tone: chatModel.isLive ? StatusColors.onDarkSurfaces.statusGreen : StatusColors.onDarkSurfaces.statusOrange
        Rectangle {
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: parent.tone
        }
        Label {
            objectName: "miniChatStatus"
            text: chatModel.statusText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: parent.tone
        }
        Item { Layout.fillWidth: true }
        Label {
            visible: !chatModel.isLive
            text: "Start a call to chat"
            font.family: Theme.fontFamily
            font.pixelSize: 11
            color: Theme.alpha(Theme.white, 0.6)
        }
    }

    // Input
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        ModernTabHeader {
            text: "Send Message"
            color: Theme.alpha(Theme.white, chatModel.isLive ? 0.6 : 0.4)
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            TextField {
                id: input
                objectName: "miniChatInput"
                Layout.fillWidth: true
                implicitHeight: 40
                enabled: chatModel.isLive
                text: view.frame ? view.frame.chatInput : ""
                onTextEdited: if (view.frame) view.frame.chatInput = text
                onAccepted: if (chatModel.isLive) chatModel.sendMessage()
                placeholderText: "Type your message..."
                placeholderTextColor: Theme.alpha(Theme.white, 0.6)
                leftPadding: 12
                rightPadding: required.visible ? required.width + 20 : 12
                font: Theme.typography.bodyText
                color: chatModel.isLive ? Theme.white : Theme.alpha(Theme.white, 0.4)
                selectionColor: Theme.alpha(Theme.systemBlue, 0.6)
                selectedTextColor: Theme.white
                background: Rectangle {
                    radius: 12
                    color: Theme.alpha(Theme.white, chatModel.isLive ? 0.15 : 0.05)
                    border.width: chatModel.isLive ? (input.activeFocus ? 2 : 1) : 0
                    border.color: input.activeFocus ? StatusColors.onDarkSurfaces.statusBlue : Theme.controlBoundaryOnDark
                    TapHandler {
                        onTapped: view.focusInputIfLive()
                    }
                }

                Label {
                    id: required
                    visible: !chatModel.isLive
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Zudi required"
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.alpha(Theme.white, 0.3)
                }
            }

            AbstractButton {
                id: sendButton
                objectName: "miniSendButton"
                implicitWidth: 36
                implicitHeight: 36
                enabled: chatModel.canSend
                onClicked: chatModel.sendMessage()
                background: Rectangle {
                    radius: 18
                    antialiasing: true
                    color: {
                        switch (chatModel.sendLook) {
                        case MiniChatModel.Ready:
                            return Theme.fillUnderWhite(Theme.systemBlue)
                        case MiniChatModel.Empty:
                            return Theme.alpha(StatusColors.systemGray, 0.5)
                        default:
                            return Theme.alpha(StatusColors.systemGray, 0.3)
                        }
                    }
                }
                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        symbol: "paperplane.fill"
                        color: Theme.white
                    }
                }
            }
        }

        Label {
            objectName: "miniSendProblem"
            visible: chatModel.sendProblem.length > 0
            Layout.fillWidth: true
            text: chatModel.sendProblem
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 12
            color: StatusColors.onDarkSurfaces.statusOrange
        }
    }

    // Notice
    Rectangle {
        objectName: "miniChatNotice"
        visible: !chatModel.isLive
        Layout.fillWidth: true
        implicitHeight: notice.implicitHeight + 24
        radius: 8
        color: Theme.alpha(Theme.systemBlue, 0.1)
        RowLayout {
            id: notice
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
            SymbolIcon {
                width: 14
                height: 14
                symbol: "info.circle"
                color: StatusColors.onDarkSurfaces.statusBlue
            }
            Label {
                Layout.fillWidth: true
                text: "Start a call to chat with the AI assistant"
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 13
                color: Theme.alpha(Theme.white, 0.6)
            }
        }
    }
}
