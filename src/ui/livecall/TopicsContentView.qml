import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Topics tab: the call's most important topics, then the documents
// attached to it.
ColumnLayout {
    id: view
    objectName: "topicsContent"

    property alias zudiController: tab.controller

    readonly property TopicsTabModel model: tab

    spacing: Theme.spacing.lg

    TopicsTabModel {
        id: tab
    }

    TabHeader {
        symbol: "tag"
        tone: StatusColors.systemIndigo
        title: "Topics"
        Button {
            id: addButton
            objectName: "addTopic"
            hoverEnabled: true
            leftPadding: Theme.spacing.sm
            rightPadding: Theme.spacing.sm
            topPadding: Theme.spacing.xs
            bottomPadding: Theme.spacing.xs
            onClicked: tab.showTopicPicker()
            contentItem: RowLayout {
                spacing: Theme.spacing.xs
                SymbolIcon {
                    Layout.alignment: Qt.AlignVCenter
                    width: 11
                    height: 11
                    symbol: "plus"
                    color: StatusColors.systemIndigo
                }
                Label {
                    Layout.alignment: Qt.AlignVCenter
                    text: "Add"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.captionText.pixelSize
                    font.weight: Font.Medium
                    color: StatusColors.systemIndigo
                }
            }
            background: Rectangle {
                radius: 6
                antialiasing: true
                color: Theme.alpha(StatusColors.systemIndigo, addButton.down ? 0.3 : 0.2)
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing.sm
        Layout.bottomMargin: Theme.spacing.sm
        spacing: Theme.spacing.sm

        Repeater {
            model: tab.aiTopics
            AITopicCard {
                Layout.fillWidth: true
                topic: modelData
            }
        }

        Repeater {
            model: tab.documents
            TopicCard {
                Layout.fillWidth: true
                document: modelData
                onRemove: tab.removeDocument(modelData.id)
            }
        }

        EmptyState {
            objectName: "topicsEmpty"
            visible: tab.showsEmptyState
            symbol: "tag"
            tone: Theme.alpha(StatusColors.systemIndigo, 0.6)
            title: "No topics yet"
            note: "Add topics to organize and categorize your call insights"
        }
    }
}
