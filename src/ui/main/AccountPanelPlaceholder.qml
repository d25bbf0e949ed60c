import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The signed-in user at the foot of the sidebar, until the account panel with
// its plan and usage takes this place.
AbstractButton {
    id: panel
    objectName: "accountPanel"

    required property MainWindowShell shell

    padding: Theme.spacing.sm
    onClicked: shell.userProfileTapped()

    background: Rectangle {
        radius: Theme.radius.small
        antialiasing: true
        color: Theme.alpha(Theme.white, panel.hovered ? 0.08 : 0.05)
    }

    contentItem: RowLayout {
        spacing: Theme.spacing.md

        Rectangle {
            implicitWidth: 32
            implicitHeight: 32
            radius: 16
            color: Theme.alpha(Theme.systemBlue, 0.35)
            Label {
                anchors.centerIn: parent
                text: panel.shell.accountInitials
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.white
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Label {
                objectName: "accountName"
                Layout.fillWidth: true
                text: panel.shell.accountName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.white
            }
            Label {
                Layout.fillWidth: true
                visible: panel.shell.hasAccountDetail
                text: panel.shell.accountDetail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.typography.caption
                color: Theme.alpha(Theme.white, 0.6)
            }
        }
    }
}
