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

            ListView {
                id: messageList
                objectName: "chatMessages"
                anchors.fill: parent
                clip: true
                spacing: 12
                topMargin: 16
                bottomMargin: 16
                model: boxModel.rows
                cacheBuffer: 400
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                // The model's rule decides whether the list follows its newest
                // message or keeps a place; the list applies it. Moves the
                // panel makes itself (to the newest, the place restored) are
                // not the user's.
                property bool settled: false
                property bool placing: false

                delegate: ChatMessageView {
                    width: messageList.width
                    boxModel: box.model
                    onReadRequested: (row, resultId, title) => textReader.show(title, boxModel.rows.fullText(row, resultId))
                }

                // Made again during a call, the panel shows the conversation
                // where the user left it, or its newest messages.
                Component.onCompleted: Qt.callLater(() => {
                    const row = boxModel.keptRow
                    if (row >= 0 && row < count) {
                        place(() => positionViewAtIndex(row, ListView.Beginning))
                        placeKeeper.restart()
                    }
                    settled = true
                    followNewest()
                })
                // Rows are laid out after they are made and grow afterwards
                // (text wraps once a row has its width, a card opens), and the
                // height of those not made yet is guessed. Following, the list
                // goes back to the newest; keeping a place, it tells the model
                // where it rests, which may now show the newest.
                onHeightChanged: layoutChanged()
                onContentHeightChanged: layoutChanged()
                onOriginYChanged: layoutChanged()
                onMovementStarted: scroll.stop()
                // Once the list rests the model hears where: the panel going
                // away moves it too, and that is not the user's. A list pushed
                // back to its end (the rows above shrank, the view grew) still
                // shows its newest message: nothing to hear.
                onContentYChanged: {
                    if (!settled || placing || scroll.running)
                        return
                    if (boxModel.followsNewest && boxModel.showsNewest(newestBottom(), contentY + height))
                        return
                    placeKeeper.restart()
                }
                Timer {
                    id: placeKeeper
                    interval: 250
                    onTriggered: {
                        if (messageList.moving || scroll.running) {
                            restart()
                            return
                        }
                        boxModel.viewRested(messageList.topRow(), messageList.newestBottom(),
                                            messageList.contentY + messageList.height)
                        messageList.followNewest()
                    }
                }
                Connections {
                    target: boxModel
                    // A message added or removed brings the newest into view;
                    // nothing moves when the list empties.
                    function onMessageCountChanged() {
                        if (messageList.settled && boxModel.messageCount > 0)
                            Qt.callLater(messageList.scrollToEnd)
                    }
                    // A new call starts at its newest messages.
                    function onPlaceChanged() {
                        Qt.callLater(messageList.followNewest)
                    }
                }

                function place(move) {
                    placing = true
                    move()
                    placing = false
                }
                function layoutChanged() {
                    if (!settled)
                        return
                    if (boxModel.followsNewest)
                        Qt.callLater(followNewest)
                    else
                        placeKeeper.restart()
                }
                function followNewest() {
                    if (settled && boxModel.followsNewest && count > 0 && !placeKeeper.running && !scroll.running
                            && !moving)
                        place(positionViewAtEnd)
                }
                // The message at the top of the view.
                function topRow() {
                    const top = Math.max(contentY, originY)
                    for (let y = top + 1; y < top + spacing + 2; y += spacing) {
                        const row = indexAt(width / 2, y)
                        if (row >= 0)
                            return row
                    }
                    return -1
                }
                // The bottom of the newest message's last line (its time).
                function newestBottom() {
                    const newest = itemAtIndex(count - 1)
                    return newest ? newest.y + newest.height : Infinity
                }

                function scrollToEnd() {
                    const from = contentY
                    place(positionViewAtEnd)
                    const to = contentY
                    if (Math.abs(to - from) < 1)
                        return
                    place(() => contentY = from)
                    scroll.from = from
                    scroll.to = to
                    scroll.restart()
                }
                NumberAnimation {
                    id: scroll
                    target: messageList
                    property: "contentY"
                    duration: 300
                    easing.type: Easing.InOutQuad
                    // The rows may have grown meanwhile.
                    onFinished: messageList.followNewest()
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
