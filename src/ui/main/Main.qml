import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "main"
    width: 1200
    height: 800
    minimumWidth: 1247
    minimumHeight: 708
    visible: true
    title: "Lumenquay"

    Label {
        anchors.centerIn: parent
        text: "Lumenquay"
    }
}
