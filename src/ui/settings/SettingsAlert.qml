import QtQuick
import QtQuick.Controls
import Lumenquay

// An alert with a title, a message and one "OK" button, open while shown is
// true; dismissing it reports dismissed().
Dialog {
    id: alert

    property string message
    property bool shown: false

    signal dismissed()

    anchors.centerIn: Overlay.overlay
    width: 380
    modal: true
    closePolicy: Popup.CloseOnEscape

    onShownChanged: shown ? open() : close()
    onClosed: if (shown) dismissed()

    Label {
        objectName: "alertMessage"
        width: parent.width
        text: alert.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.label
    }

    footer: DialogButtonBox {
        Button {
            objectName: "alertOkButton"
            text: "OK"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
