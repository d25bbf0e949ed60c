import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The AI assistant panel of the call page: header with the call and
// connection lights, the banners, the conversation, the input with its send
// button and the toolbar. What it shows and enables comes from its
// ChatBoxModel; the conversation belongs to the chat controller.
GlassmorphicCard {
    id: box
    objectName: "chatBox"

    property alias chatController: boxModel.chatController
    property alias zudiController: boxModel.zudiController
    // The call's drafts: the unsent text and the conversation's place come
    // back when the panel is made again.
    property alias drafts: boxModel.drafts
    readonly property ChatBoxModel model: boxModel
    readonly property LongTextReader reader: textReader

    cornerRadius: 12
    padding: 0

    ChatBoxModel {
        id: boxModel
    }

    Component.onCompleted: boxModel.appeared()

    component BannerButton: AbstractButton {
        id: dismiss
        property color tone
        text: "Dismiss"
        contentItem: Label {
            text: dismiss.text
            font: Theme.typography.captionText
            color: dismiss.tone
            opacity: dismiss.down ? 0.6 : 1.0
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            Label {
                text: "AI Assistant"
                font: Theme.typography.headline
                color: boxModel.primaryText
            }
            Item { Layout.fillWidth: true }
            Row {
                Layout.alignment: Qt.AlignVCenter
                spacing: 8
                StatusDot {
                    objectName: "callDot"
                    isActive: boxModel.callDotActive
                    activeColor: boxModel.callDotColor
                }
                StatusDot {
                    objectName: "connectionDot"
                    isActive: boxModel.connectionDotActive
                    activeColor: boxModel.connectionDotColor
                }
            }
        }

        // The call is not live.
        Rectangle {
            objectName: "inactiveBanner"
            visible: boxModel.showsInactiveBanner
            Layout.fillWidth: true
            implicitHeight: inactiveRow.implicitHeight + 24
            color: Theme.alpha(StatusColors.statusOrange, 0.1)
            RowLayout {
                id: inactiveRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12
                SymbolIcon {
                    Layout.alignment: Qt.AlignVCenter
                    width: 16
                    height: 16
                    symbol: "phone.slash"
                    color: StatusColors.statusOrange
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: "AI Assistant Inactive"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.subheadline.pixelSize
                        font.weight: Font.DemiBold
                        color: boxModel.primaryText
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Start a call to enable AI chat and live transcription"
                        wrapMode: Text.Wrap
                        font: Theme.typography.captionText
                        color: boxModel.secondaryText
                    }
                }
                SymbolIcon {
                    Layout.alignment: Qt.AlignVCenter
                    width: 12
                    height: 12
                    symbol: "info.circle"
                    color: StatusColors.statusOrange
                }
            }
        }

        // The chat's error line.
        Rectangle {
            objectName: "errorBanner"
            visible: boxModel.showsErrorBanner
            Layout.fillWidth: true
            implicitHeight: errorRow.implicitHeight + 16
            radius: 8
            color: Theme.alpha(StatusColors.statusRed, 0.1)
            RowLayout {
                id: errorRow
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                SymbolIcon {
                    Layout.alignment: Qt.AlignVCenter
                    width: 12
                    height: 12
                    symbol: "exclamationmark.triangle.fill"
                    color: StatusColors.statusRed
                }
                Label {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    text: boxModel.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font: Theme.typography.captionText
                    color: StatusColors.statusRed
                }
                BannerButton {
                    objectName: "dismissError"
                    tone: StatusColors.statusRed
                    onClicked: boxModel.dismissError()
                }
            }
        }

        // Agent mode was asked for without a tool to use.
        Rectangle {
            objectName: "noToolsBanner"
            visible: boxModel.showsNoToolsBanner
            Layout.fillWidth: true
            implicitHeight: noToolsRow.implicitHeight + 20
            radius: 8
            color: Theme.alpha(StatusColors.statusOrange, 0.1)
            RowLayout {
                id: noToolsRow
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                SymbolIcon {
                    Layout.alignment: Qt.AlignVCenter
                    width: 14
                    height: 14
                    symbol: "wrench.and.screwdriver.fill"
                    color: StatusColors.statusOrange
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: "Agent mode requires tools to be enabled"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.captionText.pixelSize
                        font.weight: Font.Medium
                        color: StatusColors.statusOrange
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Enable integrations in Settings to use AI agent features"
                        wrapMode: Text.Wrap
                        font: Theme.typography.caption2
                        color: Theme.alpha(StatusColors.statusOrange, 0.8)
                    }
                }
                BannerButton {
                    objectName: "dismissNoTools"
                    tone: StatusColors.statusOrange
                    onClicked: boxModel.dismissNoTools()
                }
            }
        }

        // The conversation: rows are made only as they come into view.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ChatListView {
                id: messageList
                objectName: "chatMessages"
                anchors.fill: parent
                clip: true
                spacing: 12
                topMargin: 16
                bottomMargin: 16
                model: boxModel.rows
                cacheBuffer: 400
                ScrollBar.vertical: ScrollBar {}
                place: boxModel.place

                delegate: ChatMessageView {
                    width: messageList.width
                    boxModel: box.model
                    onReadRequested: (row, resultId, title) => textReader.show(title, boxModel.rows.fullText(row, resultId))
                }
            }

            EmptyStateView {
                visible: messageList.count === 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                boxModel: box.model
            }
        }

        // Input and toolbar.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 12

                ScrollView {
                    id: inputScroll
                    Layout.fillWidth: true
                    // From one line to four, then it scrolls.
                    Layout.preferredHeight: Math.min(input.implicitHeight, input.topPadding + input.bottomPadding
                                                     + 4 * fontMetrics.lineSpacing)
                    enabled: !boxModel.isInputDisabled

                    FontMetrics {
                        id: fontMetrics
                        font: input.font
                    }

                    TextArea {
                        id: input
                        objectName: "chatInput"
                        placeholderText: "Ask me anything..."
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        color: boxModel.isInputDisabled ? Theme.alpha(boxModel.secondaryText, 0.6) : boxModel.primaryText
                        placeholderTextColor: boxModel.secondaryText
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 12
                        bottomPadding: 12
                        background: Rectangle {
                            radius: 20
                            antialiasing: true
                            color: Theme.alpha(boxModel.assistantSurface, boxModel.isInputDisabled ? 0.3 : 0.8)
                            border.width: 1
                            border.color: boxModel.isInputDisabled ? "transparent" : Theme.controlBoundary
                        }
                        // Kept in step both ways; the model empties it after a send.
                        Component.onCompleted: text = boxModel.inputText
                        onTextChanged: boxModel.inputText = text
                        Connections {
                            target: boxModel
                            function onInputTextChanged() {
                                if (input.text !== boxModel.inputText)
                                    input.text = boxModel.inputText
                            }
                        }
                        // Return sends; Shift+Return starts a new line.
                        Keys.onReturnPressed: event => {
                            if (event.modifiers & Qt.ShiftModifier) {
                                event.accepted = false
                                return
                            }
                            boxModel.send()
                        }
                        Keys.onEnterPressed: event => boxModel.send()
                    }
                }

                AbstractButton {
                    id: sendButton
                    objectName: "sendButton"
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: 40
                    implicitHeight: 40
                    enabled: !boxModel.isSendDisabled
                    scale: down ? 0.9 : 1.0
                    onClicked: boxModel.send()

                    background: Rectangle {
                        radius: 20
                        antialiasing: true
                        color: sendButton.enabled ? Theme.fillUnderWhite(boxModel.accent) : Theme.alpha(StatusColors.systemGray, 0.5)
                        Behavior on color {
                            ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
                        }
                    }
                    contentItem: Item {
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: boxModel.sendButtonSymbol === "progress"
                            running: visible
                            width: 32
                            height: 32
                            scale: 0.8
                            palette.dark: "white"
                        }
                        SymbolIcon {
                            anchors.centerIn: parent
                            visible: boxModel.sendButtonSymbol !== "progress"
                            width: 16
                            height: 16
                            symbol: visible ? boxModel.sendButtonSymbol : ""
                            rotation: boxModel.sendButtonSymbol === "paperplane.fill" ? 45 : 0
                            color: "white"
                        }
                    }
                }
            }

            // Why the last message did not go out; the text stays in the field.
            Label {
                objectName: "sendNotice"
                visible: boxModel.sendNotice.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: boxModel.sendNotice
                wrapMode: Text.Wrap
                font: Theme.typography.captionText
                color: StatusColors.statusOrange
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 16
                ChatToolbarButton {
                    objectName: "clearChat"
                    look: boxModel.toolbar.clear
                    onClicked: boxModel.clearHistory()
                }
                ChatToolbarButton {
                    objectName: "agentMode"
                    look: boxModel.toolbar.agent
                    animated: true
                    onClicked: boxModel.toggleAgentMode()
                }
                Item { Layout.fillWidth: true }
                ChatToolbarButton {
                    objectName: "refreshChat"
                    look: boxModel.toolbar.refresh
                    onClicked: boxModel.refreshHistory()
                }
                ChatToolbarButton {
                    objectName: "copyChat"
                    look: boxModel.toolbar.copy
                    animated: true
                    onClicked: boxModel.copyConversation()
                }
            }
        }
    }

    LongTextReader {
        id: textReader
    }
}
