import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The speech model's state on the call card: its download with a bar, its
// loading, or why it is unavailable with a retry.
Rectangle {
    id: banner

    required property SpeechModelNotice notice

    readonly property color tone: notice.isProblem ? StatusColors.statusOrange : StatusColors.statusBlue

    visible: notice.shown
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 20
    radius: Theme.radius.small
    antialiasing: true
    color: Theme.alpha(tone, 0.15)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: Theme.spacing.sm

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing.sm
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                width: 14
                height: 14
                symbol: banner.notice.isProblem ? "exclamationmark.triangle.fill" : "brain.head.profile"
                color: banner.tone
            }
            Label {
                objectName: "speechModelMessage"
                Layout.fillWidth: true
                text: banner.notice.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                font: Theme.typography.captionText
                color: Theme.glass.secondaryText
            }
        }

        RowLayout {
            visible: banner.notice.progress >= 0 || banner.notice.showsRetry
            Layout.fillWidth: true
            spacing: Theme.spacing.sm
            ProgressBar {
                objectName: "speechModelProgress"
                visible: banner.notice.progress >= 0
                Layout.fillWidth: true
                from: 0
                to: 1
                value: Math.max(0, banner.notice.progress)
            }
            Item {
                visible: banner.notice.progress < 0
                Layout.fillWidth: true
            }
            LinkButton {
                objectName: "retrySpeechModel"
                visible: banner.notice.showsRetry
                text: "Retry"
                onClicked: banner.notice.retry()
            }
        }
    }
}
