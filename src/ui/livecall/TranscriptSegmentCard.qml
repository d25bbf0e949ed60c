import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One speaker's stretch of the transcript: a coloured dot, the speaker's
// name when it has one, and the text.
Rectangle {
    id: card
    objectName: "transcriptSegment"

    property string speaker
    property string text
    property bool showsSpeaker: false
    property color dotColor

    implicitHeight: row.implicitHeight + 12
    radius: Theme.radius.small
    antialiasing: true
    color: Theme.alpha(Theme.glass.inset, 0.3)
    border.width: 1
    border.color: Theme.alpha(Theme.glass.hairline, 0.6)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        anchors.leftMargin: Theme.spacing.md
        anchors.rightMargin: Theme.spacing.md
        spacing: Theme.spacing.md

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 6
            width: 8
            height: 8
            radius: 4
            color: card.dotColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing.xs
            Label {
                objectName: "segmentSpeaker"
                visible: card.showsSpeaker
                text: card.speaker
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.caption2.pixelSize
                font.weight: Font.DemiBold
                color: Theme.glass.secondaryText
            }
            Label {
                objectName: "segmentText"
                Layout.fillWidth: true
                text: card.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.typography.captionText
                color: Theme.glass.primaryText
            }
        }
    }
}
