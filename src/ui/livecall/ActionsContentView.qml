import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Actions tab: the action items of the live analysis.
ColumnLayout {
    id: view
    objectName: "actionsContent"

    property alias controller: tab.controller

    readonly property ActionsTabModel model: tab

    spacing: Theme.spacing.lg

    ActionsTabModel {
        id: tab
    }

    TabHeader {
        symbol: "checklist"
        tone: StatusColors.statusOrange
        title: "Action Items"
        CopyButton {
            objectName: "copyActionItems"
            feedback: tab.copyFeedback
            onClicked: tab.copyActionItems()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing.sm
        Layout.bottomMargin: Theme.spacing.sm
        spacing: Theme.spacing.md

        Repeater {
            model: tab.actionItems
            SummaryActionItemCard {
                Layout.fillWidth: true
                item: modelData
            }
        }

        EmptyState {
            objectName: "actionsEmpty"
            visible: !tab.hasActionItems
            symbol: "checkmark.circle.badge.questionmark"
            tone: Theme.alpha(StatusColors.statusOrange, 0.6)
            title: "No action items yet"
            note: "Action items will appear here as they're identified during the call"
        }
    }
}
