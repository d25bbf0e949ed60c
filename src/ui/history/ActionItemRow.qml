import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One action item: its number on a badge in the priority's colour, the text,
// and "Priority: <name> • <status>". compact is the smaller style of the
// summary card.
Rectangle {
    id: row

    // A map of the detail presenter: number, text, priority, tone.
    property var item: ({})
    property bool compact: false
    readonly property var colors: ZudiHistoryColors
    readonly property color tone: {
        switch (item.tone) {
        case ZudiDetailPresenter.Red: return colors.red
        case ZudiDetailPresenter.Orange: return colors.orange
        default: return colors.blue
        }
    }

    implicitHeight: layout.implicitHeight + 24
    radius: compact ? 8 : 10
    antialiasing: true
    color: Theme.alpha(colors.rowSurface, 0.2)
    border.width: compact ? 1 : 1.5
    border.color: Theme.alpha(tone, 0.3)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            width: row.compact ? 24 : 28
            height: width
            radius: width / 2
            color: Theme.fillUnderWhite(row.tone)
            Label {
                anchors.centerIn: parent
                text: String(row.item.number)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.Bold
                color: "white"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: row.compact ? 4 : 6
            Label {
                objectName: "actionItemText"
                Layout.fillWidth: true
                text: row.item.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.typography.bodyText
                color: row.colors.primaryText
            }
            RowLayout {
                spacing: 8
                Label {
                    text: "Priority: " + row.item.priority
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.caption2.pixelSize
                    font.weight: Font.Medium
                    color: row.tone
                }
                Label {
                    text: "•"
                    font: Theme.typography.caption2
                    color: row.colors.secondaryText
                }
                Label {
                    text: row.compact ? "Pending" : "Status: Pending"
                    font: Theme.typography.caption2
                    color: row.colors.secondaryText
                }
            }
        }
    }
}
