import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One message of the conversation: an avatar ("U" for the user's own, "A"
// for every other), the speaker's name and the time, and the text in a bubble
// that can be selected.
RowLayout {
    id: row

    // A map of the detail presenter: id, isUser, letter, name, time, content.
    property var message: ({})
    readonly property var colors: ZudiHistoryColors

    spacing: 12

    Rectangle {
        Layout.alignment: Qt.AlignTop
        Layout.leftMargin: 4
        width: 36
        height: 36
        radius: 18
        color: row.message.isUser ? Theme.fillUnderWhite(row.colors.accent) : Theme.fillUnderWhite(row.colors.secondaryText)
        Label {
            anchors.centerIn: parent
            text: row.message.letter
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: "white"
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.rightMargin: 4
        Layout.alignment: Qt.AlignTop
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Label {
                text: row.message.name
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.subheadline.pixelSize
                font.weight: Font.DemiBold
                color: row.colors.secondaryText
            }
            Item { Layout.fillWidth: true }
            Label {
                text: row.message.time
                textFormat: Text.PlainText
                font: Theme.typography.captionText
                color: row.colors.secondaryText
            }
        }
        TextArea {
            Layout.fillWidth: true
            text: row.message.content
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            padding: 16
            font: Theme.typography.bodyText
            color: row.colors.primaryText
            selectionColor: Theme.alpha(row.colors.accent, 0.35)
            selectedTextColor: row.colors.primaryText
            background: Rectangle {
                radius: 12
                color: row.message.isUser ? Theme.alpha(row.colors.accent, 0.1) : Theme.alpha(row.colors.rowSurface, 0.3)
                border.width: 1
                border.color: Theme.alpha(row.colors.border, 0.2)
            }
        }
    }
}
