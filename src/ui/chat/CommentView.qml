import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The call's notepad: the notes, newest first, a form that adds one, and an
// invitation while there is none. The notes belong to the call page, so
// they are still here when the tab is shown again.
ColumnLayout {
    id: view
    objectName: "commentView"

    property CommentsModel comments
    readonly property CommentsModel model: comments ? comments : ownComments

    spacing: 16

    CommentsModel {
        id: ownComments
    }

    component PurpleButton: AbstractButton {
        id: button
        property string symbol: "plus"
        property bool filled: true
        property int horizontalInset: 12
        property int verticalInset: 8
        property int cornerRadius: 8
        leftPadding: horizontalInset
        rightPadding: horizontalInset
        topPadding: verticalInset
        bottomPadding: verticalInset
        contentItem: RowLayout {
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                visible: button.symbol.length > 0
                width: 11
                height: 11
                symbol: button.symbol
                color: button.filled ? "white" : StatusColors.systemPurple
            }
            Label {
                text: button.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.Medium
                color: button.filled ? "white" : StatusColors.systemPurple
            }
        }
        background: Rectangle {
            radius: button.cornerRadius
            antialiasing: true
            color: !button.enabled ? Theme.alpha(Theme.glass.secondaryText, 0.3)
                                   : button.filled ? Theme.fillUnderWhite(StatusColors.systemPurple)
                                                   : Theme.alpha(StatusColors.systemPurple, 0.2)
            opacity: button.down ? 0.8 : 1.0
        }
    }

    // The form.
    Rectangle {
        objectName: "commentForm"
        visible: view.model.isAddingComment
        Layout.fillWidth: true
        implicitHeight: form.implicitHeight + 32
        radius: 12
        color: Theme.alpha(Theme.glass.inset, 0.5)

        ColumnLayout {
            id: form
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                SymbolIcon {
                    Layout.alignment: Qt.AlignVCenter
                    width: 14
                    height: 14
                    symbol: "plus.message"
                    color: StatusColors.systemPurple
                }
                Label {
                    text: "Add Comment"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.subheadline.pixelSize
                    font.weight: Font.Medium
                    color: Theme.glass.primaryText
                }
                Item { Layout.fillWidth: true }
                AbstractButton {
                    objectName: "cancelComment"
                    text: "Cancel"
                    onClicked: view.model.cancel()
                    contentItem: Label {
                        text: "Cancel"
                        font: Theme.typography.captionText
                        color: Theme.glass.secondaryText
                    }
                }
            }

            TextArea {
                id: editor
                objectName: "commentEditor"
                Layout.fillWidth: true
                Layout.minimumHeight: 80
                placeholderText: "Add your thoughts about this call..."
                placeholderTextColor: Theme.glass.secondaryText
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font: Theme.typography.bodyText
                color: Theme.glass.primaryText
                Component.onCompleted: text = view.model.newComment
                onTextChanged: view.model.newComment = text
                Connections {
                    target: view.model
                    function onNewCommentChanged() {
                        if (editor.text !== view.model.newComment)
                            editor.text = view.model.newComment
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: Theme.glass.inset
                    border.width: 1
                    border.color: Theme.controlBoundary
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                PurpleButton {
                    objectName: "addComment"
                    text: "Add Comment"
                    symbol: ""
                    horizontalInset: 12
                    verticalInset: 6
                    cornerRadius: 6
                    enabled: view.model.canAdd
                    onClicked: view.model.addComment()
                }
            }
        }
    }

    // The notes.
    ColumnLayout {
        objectName: "commentList"
        visible: view.model.count > 0
        Layout.fillWidth: true
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "commentsHeader"
                text: view.model.headerText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.subheadline.pixelSize
                font.weight: Font.Medium
                color: Theme.glass.primaryText
            }
            Item { Layout.fillWidth: true }
            PurpleButton {
                objectName: "openCommentForm"
                visible: !view.model.isAddingComment
                text: "Add"
                filled: false
                horizontalInset: 8
                verticalInset: 4
                cornerRadius: 6
                onClicked: view.model.openForm()
            }
        }

        Repeater {
            model: view.model
            delegate: Rectangle {
                id: note
                objectName: "commentRow"
                required property string commentId
                required property string content
                required property string author
                required property string initial
                required property string relativeTime

                Layout.fillWidth: true
                implicitHeight: noteColumn.implicitHeight + 24
                radius: 8
                color: Theme.alpha(Theme.glass.inset, 0.5)

                ColumnLayout {
                    id: noteColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Rectangle {
                            width: 24
                            height: 24
                            radius: 12
                            color: Theme.alpha(StatusColors.systemPurple, 0.2)
                            Label {
                                anchors.centerIn: parent
                                text: note.initial
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.typography.caption2.pixelSize
                                font.weight: Font.DemiBold
                                color: StatusColors.systemPurple
                            }
                        }
                        ColumnLayout {
                            spacing: 1
                            Label {
                                text: note.author
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.typography.captionText.pixelSize
                                font.weight: Font.Medium
                                color: Theme.glass.primaryText
                            }
                            Label {
                                objectName: "commentAge"
                                text: note.relativeTime
                                font: Theme.typography.caption2
                                color: Theme.glass.secondaryText
                            }
                        }
                        Item { Layout.fillWidth: true }
                        AbstractButton {
                            objectName: "deleteComment"
                            implicitWidth: 20
                            implicitHeight: 20
                            onClicked: view.model.deleteComment(note.commentId)
                            contentItem: SymbolIcon {
                                width: 12
                                height: 12
                                symbol: "trash"
                                color: Theme.glass.secondaryText
                            }
                        }
                    }
                    Label {
                        objectName: "commentText"
                        Layout.fillWidth: true
                        text: note.content
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.typography.captionText
                        color: Theme.glass.primaryText
                    }
                }
            }
        }
    }

    // No notes yet.
    ColumnLayout {
        objectName: "commentsEmpty"
        visible: view.model.count === 0
        Layout.fillWidth: true
        Layout.topMargin: 40
        Layout.bottomMargin: 40
        spacing: 16

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            width: 32
            height: 32
            symbol: "bubble.left"
            color: StatusColors.systemPurple
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "No Comments Yet"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.subheadline.pixelSize
                font.weight: Font.Medium
                color: Theme.glass.primaryText
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Add comments to capture key insights, decisions, or follow-up items from this call."
                wrapMode: Text.Wrap
                font: Theme.typography.captionText
                color: Theme.glass.secondaryText
            }
        }
        PurpleButton {
            objectName: "addFirstComment"
            Layout.alignment: Qt.AlignHCenter
            visible: !view.model.isAddingComment
            text: "Add Comment"
            onClicked: view.model.openForm()
        }
    }
}
