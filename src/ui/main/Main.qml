import QtQuick
import QtQuick.Controls
import Lumenquay

ApplicationWindow {
    id: window
    objectName: "main"
    width: Math.max(1200, minimumWidth)
    height: 800
    // The content's minimum frame is 1247 x 708; the menu bar sits above it.
    minimumWidth: 1247
    minimumHeight: 708 + (menuBar ? menuBar.height : 0)
    visible: true
    title: "Lumenquay"
    color: Theme.windowBackground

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

    menuBar: MenuBar {
        Menu {
            title: "Window"
            Action {
                objectName: "toggleMiniWindow"
                text: "Toggle Mini Window"
                shortcut: "Ctrl+Shift+U"
                onTriggered: AppNotifications.toggleUtilityWindow()
            }
        }
    }

    Loader {
        objectName: "rootContent"
        anchors.fill: parent
        sourceComponent: RootContent.isAuthenticated ? signedInScreen : signInScreen
    }

    Component {
        id: signInScreen
        SignInStandIn {}
    }

    Component {
        id: signedInScreen
        SignedInStandIn {}
    }

    UpdateReport {}
}
