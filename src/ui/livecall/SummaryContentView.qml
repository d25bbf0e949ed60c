import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Summary tab: the live analysis during a call, an introduction before.
ColumnLayout {
    id: view
    objectName: "summaryContent"

    property alias controller: tab.controller

    readonly property SummaryTabModel model: tab

    spacing: Theme.spacing.xl

    SummaryTabModel {
        id: tab
    }

    Loader {
        Layout.fillWidth: true
        sourceComponent: tab.isLive ? liveBranch : introduction
    }

    Component {
        id: liveBranch
        ColumnLayout {
            spacing: Theme.spacing.lg

            TabHeader {
                symbol: "waveform.path.ecg"
                tone: StatusColors.statusBlue
                title: "Live Analysis"
                CopyButton {
                    objectName: "copySummary"
                    feedback: tab.copyFeedback
                    onClicked: tab.copySummaryToClipboard()
                }
            }

            Loader {
                Layout.fillWidth: true
                sourceComponent: tab.hasSummaryModel ? liveSummary : unavailable
            }
        }
    }

    Component {
        id: liveSummary
        SimplifiedSummaryView {
            model: tab
            // The one request timer runs while the live summary is on screen.
            Component.onCompleted: tab.startPeriodicUpdates()
            Component.onDestruction: tab.stopPeriodicUpdates()
        }
    }

    Component {
        id: unavailable
        Label {
            text: "Summary model not available"
            font: Theme.typography.captionText
            color: Theme.glass.secondaryText
        }
    }

    Component {
        id: introduction
        ColumnLayout {
            objectName: "summaryIntroduction"
            spacing: 24

            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.spacing.xl
                width: 48
                height: 48
                symbol: "chart.bar.doc.horizontal"
                color: Theme.alpha(StatusColors.statusBlue, 0.8)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.md
                Label {
                    Layout.fillWidth: true
                    text: "Ready to Capture Insights"
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.title2.pixelSize
                    font.weight: Font.DemiBold
                    color: Theme.glass.primaryText
                }
                Label {
                    Layout.fillWidth: true
                    text: "Start your call to see real-time AI-powered summaries, key insights, and conversation analysis."
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font: Theme.typography.bodyText
                    color: Theme.glass.secondaryText
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: Theme.spacing.xl
                spacing: Theme.spacing.lg
                InsightFeatureRow {
                    icon: "person.2.fill"
                    title: "Speaker Analysis"
                    subtitle: "Auto-identified participants"
                    titleColor: Theme.glass.primaryText
                    subtitleColor: Theme.glass.secondaryText
                }
                InsightFeatureRow {
                    icon: "checkmark.circle.fill"
                    title: "Action Items"
                    subtitle: "AI-extracted tasks"
                    titleColor: Theme.glass.primaryText
                    subtitleColor: Theme.glass.secondaryText
                }
                InsightFeatureRow {
                    icon: "chart.line.uptrend.xyaxis"
                    title: "Real-time Insights"
                    subtitle: "Live conversation analysis"
                    titleColor: Theme.glass.primaryText
                    subtitleColor: Theme.glass.secondaryText
                }
            }
        }
    }
}
