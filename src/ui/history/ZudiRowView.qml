import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One past call as a row of the table: direction, date, duration, status,
// message count, action items, a one-line preview and a chevron. The whole row
// is one click target.
AbstractButton {
    id: row

    // The model's roles.
    required property var call
    required property bool isEven
    required property string direction
    required property string status
    required property string formattedDate
    required property string formattedDuration
    required property var messageCount
    required property int actionItemCount

    signal tapped()

    readonly property var colors: ZudiHistoryColors
    readonly property color statusColor: {
        switch (ZudiRowFormat.statusTone(status)) {
        case ZudiRowFormat.Green: return colors.green
        case ZudiRowFormat.Blue: return colors.blue
        case ZudiRowFormat.Red: return colors.red
        default: return colors.gray
        }
    }

    leftPadding: 20
    rightPadding: 20
    topPadding: 12
    bottomPadding: 12
    onClicked: tapped()

    contentItem: RowLayout {
        spacing: 16

        Item {
            Layout.preferredWidth: 60
            Layout.minimumWidth: 60
            Layout.maximumWidth: 60
            implicitHeight: 18
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                symbol: ZudiRowFormat.directionSymbol(row.direction)
                color: ZudiRowFormat.isInbound(row.direction) ? row.colors.blue : row.colors.green
            }
        }
        Label {
            Layout.preferredWidth: 160
            Layout.minimumWidth: 160
            Layout.maximumWidth: 160
            text: row.formattedDate
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 13
            color: row.colors.primaryText
        }
        Label {
            Layout.preferredWidth: 80
            Layout.minimumWidth: 80
            Layout.maximumWidth: 80
            text: row.formattedDuration
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 13
            color: row.colors.secondaryText
        }
        RowLayout {
            Layout.preferredWidth: 100
            Layout.minimumWidth: 100
            Layout.maximumWidth: 100
            spacing: 6
            Rectangle {
                width: 8
                height: 8
                radius: 4
                color: row.statusColor
            }
            Label {
                Layout.fillWidth: true
                text: ZudiRowFormat.capitalized(row.status)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 13
                color: row.colors.primaryText
            }
        }
        Label {
            Layout.preferredWidth: 80
            Layout.minimumWidth: 80
            Layout.maximumWidth: 80
            text: String(row.messageCount)
            font.family: Theme.fontFamily
            font.pixelSize: 13
            color: row.colors.secondaryText
        }
        RowLayout {
            Layout.preferredWidth: 80
            Layout.minimumWidth: 80
            Layout.maximumWidth: 80
            spacing: 4
            SymbolIcon {
                visible: row.actionItemCount > 0
                width: 12
                height: 12
                symbol: "checkmark.circle.fill"
                color: row.colors.orange
            }
            Label {
                Layout.fillWidth: true
                text: row.actionItemCount > 0 ? String(row.actionItemCount) : "—"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                color: row.actionItemCount > 0 ? row.colors.primaryText : row.colors.secondaryText
            }
        }
        Label {
            Layout.fillWidth: true
            text: ZudiRowFormat.previewText(row.call)
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            font.family: Theme.fontFamily
            font.pixelSize: 13
            color: row.colors.secondaryText
        }
        Item {
            Layout.preferredWidth: 60
            Layout.minimumWidth: 60
            Layout.maximumWidth: 60
            implicitHeight: 12
            SymbolIcon {
                anchors.centerIn: parent
                width: 12
                height: 12
                symbol: "chevron.right"
                color: row.colors.secondaryText
            }
        }
    }

    background: Rectangle {
        color: row.isEven ? Theme.alpha(row.colors.field, 0.2) : "transparent"
    }
}
