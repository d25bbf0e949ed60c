import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The sheet of one past call: a header with "Done" over a scrolling column of
// cards: the call's information, its action items, the transcript, the
// summary with its key points, and the conversation. Cards whose data the call
// lacks are left out. Ctrl+Escape closes it as "Done" does.
Rectangle {
    id: sheet
    objectName: "zudiDetailView"

    // The call, as the page selected it.
    property var call
    readonly property ZudiDetailPresenter detail: presenter
    readonly property var colors: ZudiHistoryColors

    signal done()

    color: colors.sheetBackground
    radius: 12
    clip: true

    ZudiDetailPresenter {
        id: presenter
        call: sheet.call
    }

    Shortcut {
        sequence: "Ctrl+Esc"
        onActivated: sheet.done()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        GlassmorphicCard {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            cornerRadius: 8
            padding: 16
            contentItem: RowLayout {
                Label {
                    text: "Zudi Details"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.title2.pixelSize
                    font.weight: Font.DemiBold
                    color: sheet.colors.primaryText
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: doneButton
                    objectName: "zudiDetailDone"
                    text: "Done"
                    highlighted: true
                    onClicked: sheet.done()
                    contentItem: Label {
                        text: doneButton.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                    }
                    background: Rectangle {
                        implicitWidth: 64
                        implicitHeight: 28
                        radius: 6
                        color: Theme.fillUnderWhite(doneButton.down ? Qt.darker(sheet.colors.accent, 1.15) : sheet.colors.accent)
                    }
                }
            }
        }

        ScrollView {
            id: scroll
            objectName: "zudiDetailScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 24

                Item { Layout.preferredHeight: 20 - 24 }

                DetailCard {
                    objectName: "zudiInfoCard"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        CardTitle { text: "Zudi Information" }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Repeater {
                                model: presenter.infoRows
                                InfoRow {
                                    Layout.fillWidth: true
                                    label: modelData.label
                                    value: modelData.value
                                }
                            }
                        }
                    }
                }

                DetailCard {
                    objectName: "zudiActionItemsCard"
                    visible: presenter.showsActionItems
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 16
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            SymbolIcon {
                                width: 20
                                height: 20
                                symbol: "checkmark.circle.fill"
                                color: sheet.colors.orange
                            }
                            CardTitle { text: "Action Items" }
                            Item { Layout.fillWidth: true }
                            AbstractButton {
                                id: copyButton
                                objectName: "copyActionItems"
                                leftPadding: 12
                                rightPadding: 12
                                topPadding: 6
                                bottomPadding: 6
                                onClicked: presenter.copyActionItems()
                                contentItem: RowLayout {
                                    spacing: 6
                                    SymbolIcon {
                                        width: 14
                                        height: 14
                                        symbol: "doc.on.clipboard"
                                        color: sheet.colors.accent
                                    }
                                    Label {
                                        text: "Copy"
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.typography.captionText.pixelSize
                                        font.weight: Font.Medium
                                        color: sheet.colors.accent
                                    }
                                }
                                background: Rectangle {
                                    radius: height / 2
                                    color: Theme.alpha(sheet.colors.accent, 0.1)
                                    opacity: copyButton.down ? 0.6 : 1.0
                                }
                            }
                            CountBadge { count: presenter.actionItemCount }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Repeater {
                                model: presenter.actionItems
                                ActionItemRow {
                                    Layout.fillWidth: true
                                    item: modelData
                                }
                            }
                        }
                    }
                }

                DetailCard {
                    objectName: "zudiTranscriptionCard"
                    visible: presenter.showsTranscription
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        CardTitle { text: "Transcription" }
                        ScrollView {
                            id: transcriptScroll
                            objectName: "zudiTranscriptScroll"
                            visible: presenter.hasTranscriptionText
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.min(300, transcriptBox.implicitHeight)
                            contentWidth: availableWidth
                            clip: true
                            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                            TextArea {
                                id: transcriptBox
                                objectName: "zudiTranscriptText"
                                // Sized by the scroll view, which it fills: a width of its own as
                                // well would fight the view over its height.
                                text: presenter.transcriptionText
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                padding: 16
                                font.family: "monospace"
                                font.pixelSize: Theme.typography.bodyText.pixelSize - 1
                                color: sheet.colors.primaryText
                                selectionColor: Theme.alpha(sheet.colors.accent, 0.35)
                                selectedTextColor: sheet.colors.primaryText
                                background: Rectangle {
                                    radius: 8
                                    color: Theme.alpha(sheet.colors.rowSurface, 0.3)
                                    border.width: 1
                                    border.color: Theme.alpha(sheet.colors.border, 0.2)
                                }
                            }
                        }
                        Label {
                            visible: !presenter.hasTranscriptionText
                            text: "No transcription available"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.bodyText.pixelSize
                            font.italic: true
                            color: sheet.colors.secondaryText
                        }
                    }
                }

                DetailCard {
                    objectName: "zudiSummaryCard"
                    visible: presenter.showsSummary
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        CardTitle { text: "Summary" }
                        // As wide as its text needs, up to the card's width, where
                        // the text wraps (a long address anywhere). Filling, so
                        // that the layout may make it narrower than its text.
                        Rectangle {
                            visible: presenter.hasSummaryContent
                            Layout.fillWidth: true
                            Layout.maximumWidth: summaryText.implicitWidth + 24
                            Layout.preferredHeight: summaryText.height + 24
                            radius: 8
                            color: Theme.alpha(sheet.colors.rowSurface, 0.2)
                            border.width: 1
                            border.color: Theme.alpha(sheet.colors.border, 0.2)
                            Label {
                                id: summaryText
                                x: 12
                                y: 12
                                width: parent.width - 24
                                text: presenter.summaryContent
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: Theme.typography.bodyText
                                color: sheet.colors.primaryText
                            }
                        }
                        ColumnLayout {
                            visible: presenter.keyPoints.length > 0
                            Layout.fillWidth: true
                            spacing: 8
                            Label {
                                text: "Key Points"
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.typography.subheadline.pixelSize
                                font.weight: Font.Medium
                                color: sheet.colors.primaryText
                            }
                            Repeater {
                                model: presenter.keyPoints
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Label {
                                        Layout.alignment: Qt.AlignTop
                                        text: "•"
                                        font: Theme.typography.bodyText
                                        color: sheet.colors.accent
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        Layout.alignment: Qt.AlignTop
                                        text: modelData
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font: Theme.typography.bodyText
                                        color: sheet.colors.primaryText
                                    }
                                }
                            }
                        }
                        ColumnLayout {
                            visible: presenter.showsActionItems
                            Layout.fillWidth: true
                            spacing: 12
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                SymbolIcon {
                                    width: 16
                                    height: 16
                                    symbol: "checkmark.circle.fill"
                                    color: sheet.colors.orange
                                }
                                Label {
                                    text: "Action Items"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.typography.subheadline.pixelSize
                                    font.weight: Font.DemiBold
                                    color: sheet.colors.primaryText
                                }
                                Item { Layout.fillWidth: true }
                                AbstractButton {
                                    id: iconCopy
                                    objectName: "copyActionItemsIcon"
                                    ToolTip.visible: hovered
                                    ToolTip.text: "Copy action items to clipboard"
                                    hoverEnabled: true
                                    onClicked: presenter.copyActionItems()
                                    contentItem: SymbolIcon {
                                        width: 14
                                        height: 14
                                        symbol: "doc.on.clipboard"
                                        color: sheet.colors.accent
                                        opacity: iconCopy.down ? 0.6 : 1.0
                                    }
                                    background: null
                                }
                                CountBadge { count: presenter.actionItemCount }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                Repeater {
                                    model: presenter.actionItems
                                    ActionItemRow {
                                        Layout.fillWidth: true
                                        item: modelData
                                        compact: true
                                    }
                                }
                            }
                        }
                    }
                }

                DetailCard {
                    objectName: "zudiConversationCard"
                    visible: presenter.showsConversation
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        CardTitle { text: presenter.conversationTitle }
                        ListView {
                            id: conversation
                            objectName: "zudiConversation"
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.min(400, contentHeight + 16)
                            clip: true
                            spacing: 16
                            topMargin: 8
                            bottomMargin: 8
                            boundsBehavior: Flickable.StopAtBounds
                            model: presenter.messages
                            ScrollBar.vertical: ScrollBar {
                                policy: conversation.contentHeight > conversation.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                            }
                            delegate: MessageRow {
                                width: conversation.width - 12
                                message: modelData
                            }
                        }
                    }
                }

                Item { Layout.preferredHeight: 20 - 24 }
            }
        }
    }

    component CardTitle: Label {
        font.family: Theme.fontFamily
        font.pixelSize: Theme.typography.headline.pixelSize
        font.weight: Font.DemiBold
        color: sheet.colors.primaryText
        textFormat: Text.PlainText
    }

    component CountBadge: Rectangle {
        property int count
        implicitWidth: badgeText.implicitWidth + 16
        implicitHeight: badgeText.implicitHeight + 8
        radius: height / 2
        color: Theme.fillUnderWhite(sheet.colors.orange)
        Label {
            id: badgeText
            anchors.centerIn: parent
            text: String(parent.count)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.captionText.pixelSize
            font.weight: Font.Bold
            color: "white"
        }
    }
}
