import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One action item: its priority, what is to be done, who and by when.
Rectangle {
    id: card
    objectName: "actionItemCard"

    // A map of the actions tab: description, assignee, hasAssignee, deadline,
    // hasDeadline, priorityLabel, priorityMarker, priorityColor.
    property var item: ({})

    implicitHeight: row.implicitHeight + 2 * Theme.spacing.md
    radius: Theme.radius.small
    antialiasing: true
    color: Theme.alpha(Theme.glass.inset, 0.5)
    border.width: 1
    border.color: Theme.alpha(Theme.glass.hairline, 0.6)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spacing.md
        spacing: Theme.spacing.md

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            // One width for every priority, so that the descriptions line up.
            Layout.preferredWidth: 44
            spacing: Theme.spacing.xs
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 24
                height: 24
                radius: 12
                color: Theme.alpha(card.item.priorityColor, 0.2)
                Label {
                    anchors.centerIn: parent
                    text: card.item.priorityMarker
                    font: Theme.typography.caption2
                }
            }
            Label {
                objectName: "priorityLabel"
                Layout.alignment: Qt.AlignHCenter
                text: card.item.priorityLabel
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.caption2.pixelSize
                font.weight: Font.Medium
                color: card.item.priorityColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: Theme.spacing.xs
            Label {
                objectName: "actionDescription"
                Layout.fillWidth: true
                text: card.item.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.Medium
                color: Theme.glass.primaryText
            }
            RowLayout {
                spacing: Theme.spacing.sm
                ActionDetail {
                    visible: card.item.hasAssignee
                    symbol: "person.circle"
                    text: card.item.assignee
                }
                ActionDetail {
                    visible: card.item.hasDeadline
                    symbol: "calendar"
                    text: card.item.deadline
                }
            }
        }
    }
}
