import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Stand-in for the OAuth information sheet until it lands: the server's
// name, the last failure and "Close".
Rectangle {
    id: sheet
    objectName: "oauthInfoView"

    property string integrationName
    property string lastError

    signal dismissed()

    implicitWidth: 480
    implicitHeight: 220
    color: Theme.windowBackground
    radius: 12

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        Label {
            text: sheet.integrationName
            textFormat: Text.PlainText
            font: Theme.typography.headline
            color: Theme.label
        }
        Label {
            Layout.fillWidth: true
            text: sheet.lastError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.secondaryLabel
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "oauthInfoCloseButton"
            Layout.alignment: Qt.AlignRight
            text: "Close"
            onClicked: sheet.dismissed()
        }
    }
}
