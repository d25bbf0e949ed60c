import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Shown while the account's profile is being fetched.
Rectangle {
    objectName: "loadingView"
    color: Theme.windowBackground

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: true
            scale: 1.2
            palette.dark: Theme.secondaryLabel
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Fetching profile..."
            font: Theme.typography.headline
            color: Theme.primaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Please wait while we load your account information"
            font: Theme.typography.subheadline
            color: Theme.secondaryText
        }
    }
}
