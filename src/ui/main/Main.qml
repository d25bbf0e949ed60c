import QtQuick
import QtQuick.Controls
import Lumenquay

ThemedWindow {
    id: window
    objectName: "main"
    width: Math.max(1200, minimumWidth)
    height: 800
    minimumWidth: 1247
    minimumHeight: 708
    visible: true
    title: "Lumenquay"

    // "Toggle Mini Window"
    Shortcut {
        objectName: "toggleMiniWindow"
        sequence: "Ctrl+Shift+U"
        context: Qt.ApplicationShortcut
        onActivated: AppNotifications.toggleUtilityWindow()
    }

    ContentView {
        anchors.fill: parent
    }

    UpdateReport {}
}
