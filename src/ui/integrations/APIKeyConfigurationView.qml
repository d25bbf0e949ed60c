import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Stand-in for the API-key configuration sheet until it lands: it only
// closes. The screen shows it for one local integration.
Rectangle {
    id: sheet
    objectName: "apiKeyConfigurationView"

    // The local integration row's data: id, name, authType, item, ...
    property var integration

    // Only after a save, with true.
    signal completed(bool success)
    // Closed without saving.
    signal dismissed()

    implicitWidth: 480
    implicitHeight: 200
    color: Theme.windowBackground
    radius: 12

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        Label {
            text: sheet.integration ? sheet.integration.name : ""
            textFormat: Text.PlainText
            font: Theme.typography.headline
            color: Theme.label
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "apiKeyCancelButton"
            Layout.alignment: Qt.AlignRight
            text: "Cancel"
            onClicked: sheet.dismissed()
        }
    }
}
