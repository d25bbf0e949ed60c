import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The speech-model panel: whether the default model is on disk, the running
// download, the catalogue with its sizes, and downloading or deleting models.
Pane {
    id: root

    readonly property alias catalog: catalog
    readonly property QtObject colors: QtObject {
        readonly property color accent: "#007aff"
        readonly property color statusGreen: "#28a745"
        readonly property color statusRed: "#e0352b"
        readonly property color secondaryLabel: "#6e6e73"
    }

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
                color: root.colors.accent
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
            tint: root.colors.secondaryLabel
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
                        color: catalog.defaultModelAvailable ? root.colors.statusGreen : root.colors.statusRed
                    }
                    Label {
                        objectName: "availabilityText"
                        text: catalog.availabilityText
                        color: catalog.defaultModelAvailable ? root.colors.statusGreen : root.colors.statusRed
                    }
                    Item { Layout.fillWidth: true }
                    TintedBox {
                        objectName: "readyBadge"
                        visible: catalog.defaultModelAvailable
                        tint: root.colors.statusGreen
                        padding: 4
                        leftPadding: 8
                        rightPadding: 8
                        Label {
                            text: "✅ Ready"
                            color: root.colors.statusGreen
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }

        TintedBox {
            objectName: "downloadBox"
            visible: catalog.showsDownload
            tint: root.colors.accent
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
            }
        }

        TintedBox {
            objectName: "failureBox"
            visible: catalog.showsFailure
            tint: root.colors.statusRed
            Layout.fillWidth: true
            Label {
                objectName: "failureText"
                anchors.fill: parent
                text: ModelDownloader.downloadError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.colors.statusRed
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
                    colors: root.colors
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

    Dialog {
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
