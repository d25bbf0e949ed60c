import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The mini window's "Actions" tab: the first four action items with their priority.
ModernTabContainer {
    id: tab
    objectName: "miniActionsView"

    property ZudiController zudiController

    MiniActionsModel {
        id: actions
        controller: tab.zudiController
    }

    ModernTabEmptyState {
        visible: !actions.hasActionItems
        symbol: actions.emptySymbol
        text: actions.emptyText
    }

    ModernTabHeader {
        visible: actions.hasActionItems
        text: "Action Items"
    }

    ColumnLayout {
        visible: actions.hasActionItems
        Layout.fillWidth: true
        spacing: 12

        Repeater {
            model: actions.rows
            RowLayout {
                objectName: "actionItem:" + index
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 4
                    implicitHeight: 40
                    radius: 2
                    color: modelData.priorityColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    RowLayout {
                        Label {
                            text: modelData.priorityEmoji
                            // The theme's families end with colour emoji.
                            font: Theme.typography.bodyText
                        }
                        Label {
                            text: modelData.priorityLabel
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            font.capitalization: Font.AllUppercase
                            font.letterSpacing: 0.3
                            color: modelData.priorityColor
                        }
                    }
                    Label {
                        objectName: "actionItemText"
                        Layout.fillWidth: true
                        text: modelData.description
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font: Theme.typography.bodyText
                        color: Theme.alpha(Theme.white, 0.9)
                    }
                }
            }
        }
    }

    ModernMoreLine {
        objectName: "actionsMoreLine"
        visible: actions.hasActionItems && text.length > 0
        text: actions.moreLine
        accent: StatusColors.onDarkSurfaces.statusOrange
    }
}
