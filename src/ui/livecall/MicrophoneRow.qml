import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The microphone in use, with a badge when it is the system's default.
Rectangle {
    id: microphone

    property string deviceName
    property bool isDefault: false

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 16
    radius: Theme.radius.small
    antialiasing: true
    color: Theme.alpha(StatusColors.statusBlue, 0.05)
    border.width: 1
    border.color: Theme.alpha(StatusColors.statusBlue, 0.2)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.spacing.md
        anchors.rightMargin: Theme.spacing.md
        anchors.topMargin: Theme.spacing.sm
        anchors.bottomMargin: Theme.spacing.sm
        spacing: Theme.spacing.sm

        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            width: 12
            height: 12
            symbol: "microphone.fill"
            color: StatusColors.statusBlue
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: "Microphone"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.caption2.pixelSize
                font.weight: Font.Medium
                color: Theme.glass.secondaryText
            }
            Label {
                objectName: "microphoneName"
                Layout.fillWidth: true
                text: microphone.deviceName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.Medium
                color: Theme.glass.primaryText
            }
        }
        Rectangle {
            objectName: "defaultBadge"
            visible: microphone.isDefault
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: badge.implicitWidth + 12
            implicitHeight: badge.implicitHeight + 4
            radius: 4
            color: Theme.alpha(StatusColors.statusBlue, 0.1)
            Label {
                id: badge
                anchors.centerIn: parent
                text: "DEFAULT"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.caption2.pixelSize
                font.weight: Font.Bold
                color: StatusColors.statusBlue
            }
        }
    }
}
