import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The mini window's content: the 450-wide bar with the call's status, the four
// tabs, the call's controls and the window's buttons, and below it, while
// expanded, the selected tab. Its colours stay the same in every theme: white
// on the dark bar, the way the sidebar keeps its dark look.
Item {
    id: root
    objectName: "utilityMiniWindow"

    property ZudiController zudiController
    property TranscriptionViewModel transcriptionViewModel
    property ChatController chatController
    readonly property MiniWindowFrame frame: frameModel

    implicitWidth: 450
    implicitHeight: frameModel.isExpanded ? bar.height + section.implicitHeight : 60

    MiniWindowFrame {
        id: frameModel
        zudiController: root.zudiController
    }

    // The window is dragged by any part that takes no click itself.
    MouseArea {
        anchors.fill: parent
        onPressed: root.Window.window.startSystemMove()
    }

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 12
        antialiasing: true
        color: Theme.darkBackground
        border.width: 1
        border.color: Theme.alpha(Theme.white, 0.08)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            antialiasing: true
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: Theme.alpha(Theme.black, 0.08) }
                GradientStop { position: 1; color: Theme.alpha(Theme.black, 0.04) }
            }
        }
    }

    RowLayout {
        id: bar
        objectName: "miniBar"
        z: 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 60
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        RowLayout {
            spacing: 8
            Rectangle {
                objectName: "miniStatusDot"
                implicitWidth: 12
                implicitHeight: 12
                radius: 6
                color: frameModel.isLive ? StatusColors.onDarkSurfaces.statusBlue : StatusColors.onDarkSurfaces.systemGray
                border.width: 2
                border.color: Theme.white
            }
            Label {
                objectName: "miniStatusText"
                text: frameModel.statusText
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.alpha(Theme.white, 0.9)
            }
        }

        Item { Layout.fillWidth: true }

        RowLayout {
            spacing: 8
            Repeater {
                model: frameModel.tabs
                MiniCircleButton {
                    objectName: "miniTab:" + modelData.name
                    // The chosen tab shows it by its fill.
                    checked: modelData.isSelected
                    symbol: modelData.symbol
                    fill: modelData.isSelected ? Theme.fillUnderWhite(modelData.color) : Theme.alpha(Theme.white, 0.2)
                    symbolColor: modelData.isSelected ? Theme.white : Theme.alpha(Theme.white, 0.7)
                    onClicked: frameModel.selectTab(modelData.name)
                }
            }
        }

        RowLayout {
            spacing: 8
            Rectangle {
                implicitWidth: 1
                implicitHeight: 20
                color: Theme.alpha(Theme.white, 0.3)
            }
            MiniCircleButton {
                objectName: "miniPauseButton"
                visible: frameModel.isLive
                symbol: frameModel.pauseSymbol
                fill: Theme.fillUnderWhite(frameModel.pauseColor)
                onClicked: frameModel.togglePause()
            }
            MiniCircleButton {
                objectName: frameModel.isLive ? "miniStopButton" : "miniStartButton"
                symbol: frameModel.isLive ? "stop.fill" : "play.fill"
                fill: Theme.fillUnderWhite(frameModel.isLive ? StatusColors.onDarkSurfaces.statusRed : StatusColors.onDarkSurfaces.statusGreen)
                onClicked: frameModel.toggleZudi()
            }
        }

        RowLayout {
            spacing: 8
            MiniCircleButton {
                objectName: "miniExpandButton"
                diameter: 32
                symbolSize: 14
                symbol: frameModel.expandSymbol
                fill: Theme.alpha(Theme.white, 0.25)
                onClicked: frameModel.toggleExpanded()
            }
            MiniCircleButton {
                objectName: "miniCloseButton"
                diameter: 32
                symbolSize: 14
                symbol: "xmark"
                fill: Theme.fillUnderWhite(StatusColors.onDarkSurfaces.statusRed)
                tip: "Close Utility Window"
                onClicked: frameModel.closeWindow()
            }
        }
    }

    ColumnLayout {
        id: section
        objectName: "miniSection"
        anchors.left: parent.left
        anchors.right: parent.right
        y: bar.height
        visible: frameModel.isExpanded
        spacing: 0
        opacity: visible ? 1 : 0

        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        // Enters from the top edge.
        transform: Translate {
            y: section.visible ? 0 : -16
            Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 8
            Layout.bottomMargin: 16
            SymbolIcon {
                width: 16
                height: 16
                symbol: frameModel.selectedTabSymbol
                color: frameModel.selectedTabColor
            }
            Label {
                objectName: "miniSectionTitle"
                text: frameModel.selectedTabLabel
                font.family: Theme.fontFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: Theme.alpha(Theme.white, 0.9)
            }
            Item { Layout.fillWidth: true }
        }

        Loader {
            objectName: "miniTabContent"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            active: frameModel.isExpanded
            sourceComponent: {
                switch (frameModel.selectedTab) {
                case MiniWindowFrame.Chat:
                    return chatTab
                case MiniWindowFrame.Actions:
                    return actionsTab
                case MiniWindowFrame.Insights:
                    return insightsTab
                default:
                    return summaryTab
                }
            }
        }
    }

    Component {
        id: summaryTab
        ModernSummaryView { zudiController: root.zudiController }
    }
    Component {
        id: chatTab
        ModernChatView {
            chatController: root.chatController
            zudiController: root.zudiController
            frame: frameModel
        }
    }
    Component {
        id: actionsTab
        ModernActionsView { zudiController: root.zudiController }
    }
    Component {
        id: insightsTab
        ModernInsightsView { zudiController: root.zudiController }
    }
}
