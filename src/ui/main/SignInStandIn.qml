import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Shown while signed out, until the sign-in screen proper takes its place.
Item {
    objectName: "signInStandIn"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Lumenquay"
            font.pixelSize: 34
            font.weight: Font.DemiBold
            color: Theme.label
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Your assistant for business and sales calls"
            font.pixelSize: 15
            color: Theme.secondaryLabel
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: "Sign in with Google"
            highlighted: true
            onClicked: RootContent.openSignInPage()
        }
    }
}
