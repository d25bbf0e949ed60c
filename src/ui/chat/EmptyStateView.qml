import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// What the message area shows while the chat is empty: an invitation during
// a call, or the note that a call is needed.
ColumnLayout {
    id: empty
    objectName: "chatEmptyState"

    required property ChatBoxModel boxModel

    spacing: 16

    Item {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 60
        implicitWidth: 80
        implicitHeight: 80
        SymbolIcon {
            anchors.centerIn: parent
            width: 48
            height: 48
            symbol: empty.boxModel.emptyStateSymbol
            color: empty.boxModel.secondaryText
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 40 + 24
        Layout.rightMargin: 40 + 24
        Layout.topMargin: 16
        Layout.bottomMargin: 16
        spacing: 8

        Label {
            objectName: "emptyStateTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: empty.boxModel.emptyStateTitle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.title.pixelSize
            font.weight: Font.Medium
            color: empty.boxModel.primaryText
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: empty.boxModel.emptyStateMessage
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Theme.typography.subheadline
            color: empty.boxModel.secondaryText
        }
    }
}
