import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Insights tab: sentiment, speakers and call metrics while a call runs.
ColumnLayout {
    id: view
    objectName: "insightsContent"

    property alias controller: tab.controller

    readonly property InsightsTabModel model: tab

    spacing: Theme.spacing.lg

    InsightsTabModel {
        id: tab
    }

    TabHeader {
        symbol: "chart.bar"
        tone: StatusColors.systemPink
        title: "Zudi Insights"
    }

    ColumnLayout {
        objectName: "insightsPlaceholder"
        visible: tab.showsPlaceholder
        Layout.fillWidth: true
        spacing: 24
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Theme.spacing.xl
            width: 48
            height: 48
            symbol: "chart.line.uptrend.xyaxis"
            color: Theme.alpha(StatusColors.systemPink, 0.8)
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.spacing.xl
            spacing: Theme.spacing.md
            Label {
                Layout.fillWidth: true
                text: "Insights Ready"
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.title2.pixelSize
                font.weight: Font.DemiBold
                color: Theme.glass.primaryText
            }
            Label {
                Layout.fillWidth: true
                text: "Advanced call analytics and insights will appear here during your call."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Theme.typography.bodyText
                color: Theme.glass.secondaryText
            }
        }
    }

    ColumnLayout {
        objectName: "insightsInitializing"
        visible: tab.showsInitializing
        Layout.fillWidth: true
        spacing: Theme.spacing.lg
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 40
            width: 32
            height: 32
            symbol: "chart.bar"
            color: Theme.glass.secondaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 40
            text: "Initializing insights..."
            font: Theme.typography.captionText
            color: Theme.glass.secondaryText
        }
    }

    ColumnLayout {
        objectName: "insightsCards"
        visible: tab.showsCards
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing.sm
        Layout.bottomMargin: Theme.spacing.sm
        spacing: Theme.spacing.lg

        InsightCard {
            objectName: "sentimentCard"
            visible: tab.showsSentiment
            title: "Sentiment Analysis"
            icon: "heart.fill"
            tone: StatusColors.systemPink
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.md
                Label {
                    objectName: "sentimentSymbol"
                    text: tab.sentimentSymbol
                    font: Theme.typography.title2
                }
                ColumnLayout {
                    spacing: 2
                    Label {
                        objectName: "sentimentLabel"
                        text: tab.sentimentLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.captionText.pixelSize
                        font.weight: Font.DemiBold
                        color: Theme.glass.primaryText
                    }
                    Label {
                        objectName: "sentimentScore"
                        text: tab.scoreText
                        font: Theme.typography.caption2
                        color: Theme.glass.secondaryText
                    }
                }
                Item { Layout.fillWidth: true }
            }
        }

        InsightCard {
            objectName: "speakerCard"
            visible: tab.showsSpeakers
            title: "Speaker Analysis"
            icon: "person.2.fill"
            tone: StatusColors.statusBlue
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.sm
                Repeater {
                    model: tab.speakers
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.captionText.pixelSize
                            font.weight: Font.Medium
                            color: Theme.glass.primaryText
                        }
                        Label {
                            visible: modelData.hasRole
                            text: modelData.role
                            textFormat: Text.PlainText
                            font: Theme.typography.caption2
                            color: Theme.glass.secondaryText
                        }
                    }
                }
            }
        }

        InsightCard {
            objectName: "metricsCard"
            title: "Zudi Metrics"
            icon: "chart.pie.fill"
            tone: StatusColors.statusGreen
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: tab.metrics
                    MetricRow {
                        Layout.fillWidth: true
                        label: modelData.label
                        value: modelData.value
                    }
                }
            }
        }
    }
}
