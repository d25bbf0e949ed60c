import QtQuick
import QtQuick.Controls
import Lumenquay

ApplicationWindow {
    id: window
    objectName: "main"
    width: Math.max(1200, minimumWidth)
    height: 800
    minimumWidth: 1247
    minimumHeight: 708
    visible: true
    title: "Lumenquay"
    color: Theme.windowBackground
    font: Theme.typography.bodyText

    palette.window: Theme.windowBackground
    palette.windowText: Theme.label
    palette.base: Theme.controlBackground
    palette.alternateBase: Theme.windowBackground
    palette.text: Theme.label
    palette.button: Theme.controlBackground
    palette.buttonText: Theme.label
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.accentText
    palette.placeholderText: Theme.secondaryLabel
    palette.mid: Theme.separator
    palette.toolTipBase: Theme.controlBackground
    palette.toolTipText: Theme.label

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
