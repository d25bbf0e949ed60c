import QtQuick
import QtQuick.Window
import Lumenquay

// The mini window itself: as large as its content. The manager makes it,
// sets its floating flags and places it.
Window {
    id: window
    objectName: "utilityWindow"

    required property ZudiController zudiController
    required property TranscriptionViewModel transcriptionViewModel
    required property ChatController chatController
    readonly property UtilityMiniWindow content: miniWindow

    // Not the product's name: the shell takes a window with that title for
    // the main window.
    title: "Mini Window"
    color: "transparent"
    visible: false
    width: miniWindow.implicitWidth
    height: miniWindow.implicitHeight

    UtilityMiniWindow {
        id: miniWindow
        anchors.fill: parent
        zudiController: window.zudiController
        transcriptionViewModel: window.transcriptionViewModel
        chatController: window.chatController
    }
}
