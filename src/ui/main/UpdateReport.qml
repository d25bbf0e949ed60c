import QtQuick
import QtQuick.Controls
import Lumenquay

// The outcome of a check for updates.
ThemedDialog {
    id: report
    objectName: "updateReport"
    readonly property var updater: UpdateManager.updater

    anchors.centerIn: Overlay.overlay
    width: 420
    modal: true
    title: updater.reportTitle

    Label {
        width: parent.width
        text: report.updater.reportText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.label
    }

    footer: DialogButtonBox {
        Button {
            text: "Download"
            visible: report.updater.canOpenDownloadLink
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: report.updater.openDownloadLink()
        }
        Button {
            text: "OK"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    Connections {
        target: report.updater
        function onReportChanged() {
            if (report.updater.hasReport)
                report.open()
        }
    }
    onClosed: updater.dismissReport()
}
