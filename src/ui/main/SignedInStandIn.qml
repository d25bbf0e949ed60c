import QtQuick
import QtQuick.Controls
import Lumenquay

// Shown while signed in, until the main view proper takes its place.
Item {
    objectName: "signedInStandIn"

    Label {
        anchors.centerIn: parent
        text: "Lumenquay"
        font.pixelSize: 28
        color: Theme.label
    }
}
