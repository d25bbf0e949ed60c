import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The live summary: overview, key points, the latest transcript texts and the
// call's metrics; a waiting note until the first analysis arrives.
ColumnLayout {
    id: summary
    objectName: "simplifiedSummary"

    required property SummaryTabModel model

    spacing: Theme.spacing.lg

    ColumnLayout {
        objectName: "overviewSection"
        visible: summary.model.showsOverview
        Layout.fillWidth: true
        spacing: Theme.spacing.sm
        SectionTitle { text: "Overview" }
        Label {
            objectName: "overviewText"
            Layout.fillWidth: true
            text: summary.model.overview
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.typography.captionText
            color: Theme.glass.primaryText
        }
    }

    ColumnLayout {
        objectName: "keyPointsSection"
        visible: summary.model.showsKeyPoints
        Layout.fillWidth: true
        spacing: Theme.spacing.sm
        SectionTitle { text: "Key Points" }
        Repeater {
            model: summary.model.keyPoints
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    Layout.alignment: Qt.AlignTop
                    text: "•"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.captionText.pixelSize
                    font.weight: Font.Bold
                    color: StatusColors.statusBlue
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.typography.captionText
                    color: Theme.glass.primaryText
                }
            }
        }
    }

    ColumnLayout {
        objectName: "recentActivitySection"
        visible: summary.model.showsRecentActivity
        Layout.fillWidth: true
        spacing: Theme.spacing.sm
        SectionTitle { text: "Recent Activity" }
        Repeater {
            model: summary.model.recentActivity
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    Layout.alignment: Qt.AlignTop
                    text: "•"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.caption2.pixelSize
                    font.weight: Font.Bold
                    color: StatusColors.statusGreen
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Theme.typography.caption2
                    color: Theme.glass.secondaryText
                }
            }
        }
    }

    ColumnLayout {
        objectName: "metricsSection"
        Layout.fillWidth: true
        spacing: Theme.spacing.sm
        SectionTitle { text: "Zudi Metrics" }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing.lg
            SummaryMetric { label: "Duration"; value: summary.model.durationText }
            SummaryMetric { label: "Confidence"; value: summary.model.confidenceText }
            SummaryMetric {
                visible: summary.model.showsStatus
                label: "Status"
                value: "Live"
                valueColor: StatusColors.statusGreen
            }
            Item { Layout.fillWidth: true }
        }
    }

    ColumnLayout {
        objectName: "waitingNote"
        visible: !summary.model.showsOverview
        Layout.fillWidth: true
        spacing: Theme.spacing.md
        Item { implicitHeight: Theme.spacing.xl - Theme.spacing.md }
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            width: 24
            height: 24
            symbol: "doc.text"
            color: Theme.glass.secondaryText
        }
        Label {
            objectName: "waitingText"
            Layout.alignment: Qt.AlignHCenter
            text: summary.model.waitingText
            font: Theme.typography.captionText
            color: Theme.glass.secondaryText
        }
        Item { implicitHeight: Theme.spacing.xl - Theme.spacing.md }
    }
}
