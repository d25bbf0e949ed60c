import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The live call page: the call control card over the "Zudi Insights" card
// on the left, the AI assistant's chat on the right.
Item {
    id: page
    objectName: "zudiControlPage"

    property ZudiController zudiController
    property TranscriptionViewModel transcriptionViewModel
    property LocalToolManager localToolManager
    // The window's shared chat; without one the page makes its own.
    property ChatController externalChatController
    // The call's notes, unsent chat text and chat place, which outlive the
    // page; without them the page keeps its own.
    property LiveCallDrafts drafts
    readonly property LiveCallScreen screen: liveCallScreen

    LiveCallScreen {
        id: liveCallScreen
        zudiController: page.zudiController
        localToolManager: page.localToolManager
        externalChatController: page.externalChatController
        drafts: page.drafts
    }

    Component.onCompleted: liveCallScreen.handleAppear()

    RowLayout {
        anchors.fill: parent
        spacing: Theme.spacing.lg

        ColumnLayout {
            objectName: "callColumn"
            Layout.preferredWidth: 520
            Layout.minimumWidth: 520
            Layout.maximumWidth: 520
            Layout.fillHeight: true
            spacing: Theme.spacing.lg

            ZudiControlCard {
                Layout.fillWidth: true
                controller: page.zudiController
                localToolManager: page.localToolManager
            }

            // Takes the rest of the column, whatever the tab holds, so the
            // column ends level with the chat.
            TabSettingsCard {
                Layout.fillWidth: true
                Layout.fillHeight: true
                controller: page.zudiController
                viewModel: page.transcriptionViewModel
                comments: liveCallScreen.comments
            }
        }

        MainChatBoxView {
            objectName: "chatColumn"
            Layout.fillWidth: true
            Layout.maximumWidth: 700
            Layout.fillHeight: true
            chatController: liveCallScreen.activeChatController
            zudiController: page.zudiController
            drafts: liveCallScreen.drafts
        }
    }
}
