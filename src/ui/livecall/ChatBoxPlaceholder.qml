import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The AI assistant's column until the chat box is built. The chat box will
// take this place with the page's chat controller and call controller.
GlassmorphicCard {
    id: panel
    objectName: "chatBoxPlaceholder"

    property ChatController chatController
    property ZudiController zudiController

    cornerRadius: Theme.radius.medium
    padding: Theme.spacing.xl

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 320)
        spacing: Theme.spacing.md

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            width: 40
            height: 40
            symbol: "bubble.left.and.bubble.right"
            color: Theme.alpha(Theme.glass.secondaryText, 0.6)
        }
        Label {
            Layout.fillWidth: true
            text: "AI Assistant"
            horizontalAlignment: Text.AlignHCenter
            font: Theme.typography.headline
            color: Theme.glass.primaryText
        }
        Label {
            Layout.fillWidth: true
            text: "Chat with the assistant about the call here."
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.typography.bodyText
            color: Theme.glass.secondaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Theme.spacing.sm
            text: "Not available in this build yet"
            font: Theme.typography.captionText
            color: Theme.alpha(Theme.glass.secondaryText, 0.8)
        }
    }
}
