import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The speech-model panel: whether the default model is on disk, the running
// download, the catalogue with its sizes, and downloading or deleting models.
Pane {
    id: root

    readonly property alias catalog: catalog

    padding: 16

    ModelCatalogModel {
        id: catalog
    }

    ColumnLayout {
        width: root.availableWidth
        spacing: 16

        RowLayout {
            spacing: 10
            SymbolIcon {
                symbol: "brain.head.profile"
                color: StatusColors.statusBlue
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
            }
            Label {
                text: "Whisper Model Management"
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
        }

        TintedBox {
            objectName: "statusBox"
            tint: StatusColors.systemGray
            Layout.fillWidth: true
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                Label {
                    text: "Current Status"
                    font.weight: Font.DemiBold
                }
                RowLayout {
                    spacing: 8
                    Rectangle {
                        width: 8
                        height: 8
                        radius: 4
                        color: catalog.defaultModelAvailable ? StatusColors.statusGreen : StatusColors.statusRed
                    }
                    Label {
                        objectName: "availabilityText"
                        text: catalog.availabilityText
                        color: catalog.defaultModelAvailable ? StatusColors.statusGreen : StatusColors.statusRed
                    }
                    Item { Layout.fillWidth: true }
                    TintedBox {
                        objectName: "readyBadge"
                        visible: catalog.defaultModelAvailable
                        tint: StatusColors.statusGreen
                        padding: 4
                        leftPadding: 8
                        rightPadding: 8
                        Label {
                            text: "✅ Ready"
                            color: StatusColors.statusGreen
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }

        TintedBox {
            objectName: "downloadBox"
            visible: catalog.showsDownload
            tint: StatusColors.statusBlue
            Layout.fillWidth: true
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                RowLayout {
                    spacing: 8
                    BusyIndicator {
                        running: parent.visible
                        scale: 0.8
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                    }
                    Label {
                        objectName: "downloadStatus"
                        text: ModelDownloader.downloadStatus
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                ProgressBar {
                    objectName: "downloadProgress"
                    from: 0
                    to: 1
                    value: ModelDownloader.downloadProgress
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "downloadDetail"
                    visible: text.length > 0
                    text: ModelDownloader.downloadDetail
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondaryLabel
                }
            }
        }

        TintedBox {
            objectName: "failureBox"
            visible: catalog.showsFailure
            tint: StatusColors.statusRed
            Layout.fillWidth: true
            Label {
                objectName: "failureText"
                anchors.fill: parent
                text: ModelDownloader.downloadError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: StatusColors.statusRed
            }
        }

        Label {
            text: "Available Models"
            font.weight: Font.DemiBold
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Repeater {
                model: catalog
                delegate: ModelRowView {
                    Layout.fillWidth: true
                    onSelectRequested: catalog.selectedModel = modelName
                    onDownloadRequested: catalog.download(modelName)
                    onDeleteRequested: catalog.deleteModel(modelName)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "downloadSelectedButton"
                text: "Download Selected Model"
                enabled: catalog.canDownloadSelected
                onClicked: confirmation.open()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "ensureDefaultButton"
                text: "Ensure Default Model"
                enabled: catalog.canEnsureDefaultModel
                onClicked: catalog.ensureDefaultModel()
            }
        }
    }

    ThemedDialog {
        id: confirmation
        objectName: "downloadConfirmation"
        title: "Download Model"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 380

        Label {
            objectName: "confirmationMessage"
            width: parent.width
            text: catalog.downloadConfirmation
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "confirmButton"
                text: "Download"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }

        onAccepted: catalog.downloadSelected()
    }
}
