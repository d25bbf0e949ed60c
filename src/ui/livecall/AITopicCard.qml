import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A topic the analysis found: its importance as a badge, its mentions.
Rectangle {
    id: card
    objectName: "aiTopicCard"

    // A map of the topics tab: topic, percent, mentionsText, importanceText, color.
    property var topic: ({})

    implicitHeight: row.implicitHeight + 2 * Theme.spacing.md
    radius: Theme.radius.small
    antialiasing: true
    color: Theme.alpha(StatusColors.statusBlue, 0.05)
    border.width: 1
    border.color: Theme.alpha(card.topic.color, 0.3)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spacing.md
        spacing: Theme.spacing.md

        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            width: 32
            height: 32
            radius: 16
            color: Theme.alpha(card.topic.color, 0.2)
            Label {
                objectName: "importanceBadge"
                anchors.centerIn: parent
                text: card.topic.percent
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.caption2.pixelSize
                font.weight: Font.Bold
                color: card.topic.color
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing.xs
            Label {
                objectName: "topicText"
                Layout.fillWidth: true
                text: card.topic.topic
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.Medium
                color: Theme.glass.primaryText
            }
            RowLayout {
                spacing: Theme.spacing.sm
                Label {
                    text: card.topic.mentionsText
                    font: Theme.typography.caption2
                    color: Theme.glass.secondaryText
                }
                Label {
                    text: "•"
                    font: Theme.typography.caption2
                    color: Theme.glass.secondaryText
                }
                Label {
                    text: card.topic.importanceText
                    font: Theme.typography.caption2
                    color: Theme.glass.secondaryText
                }
            }
        }
        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            width: 14
            height: 14
            symbol: "brain.head.profile"
            color: StatusColors.statusBlue
        }
    }
}
