import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Reads a text too long for its bubble or card: the whole of it, laid out
// block by block as it scrolls into view, selectable, and copied whole.
ThemedPopup {
    id: reader
    objectName: "longTextReader"

    property string title

    function show(title, text) {
        reader.title = title
        blocks.text = text
        list.positionViewAtBeginning()
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width * 0.8 : 800, 960)
    height: parent ? parent.height * 0.8 : 600
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: blocks.text = ""

    LongTextModel {
        id: blocks
    }

    background: Rectangle {
        radius: 12
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.separator
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: reader.title
                font: Theme.typography.headline
                color: Theme.label
            }
            Label {
                Layout.fillWidth: true
                text: blocks.lineCount + " lines, " + blocks.characterCount + " characters"
                font: Theme.typography.captionText
                color: Theme.secondaryLabel
            }
            LinkButton {
                objectName: "readerCopy"
                text: "Copy"
                onClicked: blocks.copy()
            }
            LinkButton {
                objectName: "readerClose"
                text: "Close"
                onClicked: reader.close()
            }
        }

        ListView {
            id: list
            objectName: "readerBlocks"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: blocks
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: TextEdit {
                required property string blockText
                width: ListView.view.width - 12
                text: blockText
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Theme.typography.bodyText
                color: Theme.label
                selectionColor: Theme.accent
                selectedTextColor: Theme.accentText
            }
        }
    }
}
