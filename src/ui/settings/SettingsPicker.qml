import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A pop-up menu picker in the settings palette. The items are maps; textRole
// names the shown text, and an item whose noteRole is true carries the note
// text after it (the device menu's "(Default)").
ComboBox {
    id: control

    property string noteRole: ""
    property string noteText: ""

    function itemNote(item) {
        return noteRole !== "" && item && item[noteRole] ? noteText : ""
    }

    implicitHeight: 30
    leftPadding: 10
    rightPadding: 28
    font: Theme.typography.bodyText
    opacity: enabled ? 1.0 : 0.5

    contentItem: RowLayout {
        spacing: 6
        Label {
            Layout.fillWidth: control.itemNote(control.model[control.currentIndex]) === ""
            text: control.displayText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: control.font
            color: SettingsPalette.primaryText
            verticalAlignment: Text.AlignVCenter
        }
        Label {
            Layout.fillWidth: true
            visible: text !== ""
            text: control.itemNote(control.model[control.currentIndex])
            font: Theme.typography.captionText
            color: SettingsPalette.secondaryText
        }
    }

    indicator: Label {
        x: control.width - width - 10
        y: (control.height - height) / 2
        text: "⌄"
        font.pixelSize: 14
        color: SettingsPalette.secondaryText
    }

    background: Rectangle {
        radius: 6
        antialiasing: true
        color: SettingsPalette.controlFill
        border.width: 1
        border.color: Theme.controlBoundary
    }

    delegate: ItemDelegate {
        id: option
        required property int index
        required property var modelData

        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: control.highlightedIndex === index
        contentItem: RowLayout {
            spacing: 6
            Label {
                text: control.textRole !== "" ? option.modelData[control.textRole] : option.modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: control.font
                color: option.highlighted ? Theme.white : SettingsPalette.primaryText
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: control.itemNote(option.modelData)
                font: Theme.typography.captionText
                color: option.highlighted ? Theme.alpha(Theme.white, 0.8) : SettingsPalette.secondaryText
            }
        }
        background: Rectangle {
            radius: 4
            color: option.highlighted ? Theme.fillUnderWhite(SettingsPalette.accent) : "transparent"
        }
    }

    popup: ThemedPopup {
        y: control.height + 2
        width: Math.max(control.width, implicitContentWidth + leftPadding + rightPadding)
        padding: 4
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            radius: 8
            antialiasing: true
            color: SettingsPalette.controlFill
            border.width: 1
            border.color: SettingsPalette.outline
        }
    }
}
