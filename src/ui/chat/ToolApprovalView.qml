import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The card under a message whose tool calls wait for the user: the calls, and
// a button that lets them run and one that refuses them. A permission request
// and an agent suggestion differ only in their words and tones. The buttons
// take no press while the card's calls no longer wait or other calls run.
Rectangle {
    id: card
    objectName: "toolApprovalCard"

    // [{id, symbol, label, arguments}]
    required property var toolCalls
    // {isSuggestion, headerSymbol, headerTitle, explanation, denyText, approveSymbol, approveText}
    required property var approval
    property bool decisionsEnabled: true

    signal approved()
    signal denied()

    readonly property color headerTone: approval.isSuggestion ? StatusColors.statusBlue : StatusColors.statusOrange
    readonly property color approveTone: approval.isSuggestion ? StatusColors.statusBlue : StatusColors.statusGreen

    implicitHeight: column.implicitHeight + 24
    implicitWidth: column.implicitWidth + 24
    radius: 12
    antialiasing: true
    color: approval.isSuggestion ? Theme.alpha(StatusColors.statusBlue, 0.05) : Theme.glass.inset
    border.width: 1
    border.color: approval.isSuggestion ? Theme.alpha(StatusColors.statusBlue, 0.2) : "transparent"

    component DecisionButton: AbstractButton {
        id: button
        property string symbol
        property color tone
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 8
        opacity: enabled ? 1.0 : 0.45
        contentItem: RowLayout {
            spacing: 4
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                width: 12
                height: 12
                symbol: button.symbol
                color: button.tone
            }
            Label {
                text: button.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.Medium
                color: button.tone
            }
        }
        background: Rectangle {
            radius: 8
            antialiasing: true
            color: Theme.alpha(button.tone, button.down ? 0.2 : 0.1)
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        RowLayout {
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                width: 12
                height: 12
                symbol: card.approval.headerSymbol
                color: card.headerTone
            }
            Label {
                objectName: "approvalTitle"
                text: card.approval.headerTitle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.captionText.pixelSize
                font.weight: Font.DemiBold
                color: card.headerTone
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: card.approval.explanation
                wrapMode: Text.Wrap
                font: Theme.typography.captionText
                color: Theme.glass.secondaryText
            }
            Repeater {
                model: card.toolCalls
                delegate: ToolZudiCard {
                    required property var modelData
                    Layout.fillWidth: true
                    call: modelData
                }
            }
        }

        RowLayout {
            spacing: 12
            DecisionButton {
                objectName: "denyButton"
                text: card.approval.denyText
                symbol: "xmark"
                tone: StatusColors.statusRed
                enabled: card.decisionsEnabled
                onClicked: card.denied()
            }
            DecisionButton {
                objectName: "approveButton"
                text: card.approval.approveText
                symbol: card.approval.approveSymbol
                tone: card.approveTone
                enabled: card.decisionsEnabled
                onClicked: card.approved()
            }
        }
    }
}
