import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The account could not be reached or loaded: the session's message and the
// two ways on.
Rectangle {
    objectName: "connectionErrorView"
    color: Theme.windowBackground

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 640)
        spacing: 24

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            width: 64
            height: 64
            symbol: "exclamationmark.triangle"
            color: StatusColors.statusOrange
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                Layout.alignment: Qt.AlignHCenter
                objectName: "errorTitle"
                text: RootContent.errorTitle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.title1.pixelSize
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Label {
                objectName: "errorText"
                Layout.fillWidth: true
                leftPadding: 40
                rightPadding: 40
                text: RootContent.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.typography.bodyText
                color: Theme.secondaryText
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            ThemedButton {
                objectName: "tryAgainButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Try Again"
                prominent: true
                large: true
                onClicked: RootContent.tryAgain()
            }
            ThemedButton {
                objectName: "backToLoginButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Back to Login"
                onClicked: RootContent.backToLogin()
            }
        }
    }
}
