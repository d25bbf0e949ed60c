import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// An alert with a title, a message and one "OK" button, open while shown is
// true; dismissing it reports dismissed(). It takes the application's look,
// like the sheets around it.
ThemedDialog {
    id: alert

    property string message
    property bool shown: false

    signal dismissed()

    width: 380
    closePolicy: Popup.CloseOnEscape

    onShownChanged: shown ? open() : close()
    onClosed: if (shown) dismissed()

    contentItem: Label {
        objectName: "alertMessage"
        text: alert.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.typography.bodyText
        color: Theme.secondaryText
    }

    footer: RowLayout {
        Item { Layout.fillWidth: true }
        ThemedButton {
            objectName: "alertOkButton"
            Layout.rightMargin: Theme.spacing.xl
            Layout.bottomMargin: Theme.spacing.xl
            text: "OK"
            prominent: true
            onClicked: alert.accept()
        }
    }
}
