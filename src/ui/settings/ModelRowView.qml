import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One catalogued speech model: select it, see its size, download or delete it.
Pane {
    id: row

    required property string modelName
    required property bool isSelected
    required property bool isDownloaded
    required property string sizeText

    signal selectRequested()
    signal downloadRequested()
    signal deleteRequested()

    objectName: "modelRow_" + modelName
    padding: 8
    background: Rectangle {
        color: row.isSelected ? Theme.alpha(StatusColors.statusBlue, 0.1) : "transparent"
        radius: 6
    }

    RowLayout {
        anchors.fill: parent
        spacing: 12

        ToolButton {
            objectName: "selectButton"
            flat: true
            display: AbstractButton.IconOnly
            // A choice, not a tick: whether the model is on disk is the
            // "Downloaded" label's to say.
            icon.source: Icons.source(row.isSelected ? "largecircle.fill.circle" : "circle")
            icon.color: row.isSelected ? StatusColors.statusBlue : StatusColors.systemGray
            icon.width: 20
            icon.height: 20
            onClicked: row.selectRequested()
        }

        ColumnLayout {
            spacing: 2
            Label {
                text: row.modelName
                textFormat: Text.PlainText
                font.weight: Font.Medium
            }
            Label {
                text: row.sizeText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.secondaryLabel
            }
        }

        Item { Layout.fillWidth: true }

        TintedBox {
            objectName: "downloadedLabel"
            visible: row.isDownloaded
            tint: StatusColors.statusGreen
            padding: 4
            leftPadding: 8
            rightPadding: 8
            Label {
                text: "Downloaded"
                color: StatusColors.statusGreen
                font.pixelSize: 12
            }
        }
        Button {
            objectName: "deleteButton"
            visible: row.isDownloaded
            text: "Delete"
            palette.buttonText: StatusColors.statusRed
            onClicked: row.deleteRequested()
        }
        Button {
            objectName: "downloadButton"
            visible: !row.isDownloaded
            text: "Download"
            palette.buttonText: StatusColors.statusBlue
            onClicked: row.downloadRequested()
        }
    }
}
