import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The mini window's "Insights" tab: the call's mood, the analysis' confidence
// and the number of speakers.
ModernTabContainer {
    id: tab
    objectName: "miniInsightsView"

    property ZudiController zudiController

    MiniInsightsModel {
        id: insights
        controller: tab.zudiController
    }

    ModernTabEmptyState {
        visible: !insights.hasSummary
        symbol: insights.emptySymbol
        text: insights.emptyText
    }

    ModernTabHeader {
        visible: insights.hasSummary
        text: "Zudi Insights"
    }

    ColumnLayout {
        visible: insights.hasSummary
        Layout.fillWidth: true
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                text: "Sentiment Analysis"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Theme.alpha(Theme.white, 0.8)
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: sentimentRow.implicitHeight + 24
                radius: 12
                color: Theme.alpha(StatusColors.systemGray, 0.05)
                RowLayout {
                    id: sentimentRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    Label {
                        objectName: "sentimentEmoji"
                        text: insights.sentimentEmoji
                        // The theme's families end with colour emoji.
                        font: Theme.typography.title
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "sentimentLabel"
                            text: insights.sentimentLabel
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.alpha(Theme.white, 0.9)
                        }
                        Label {
                            text: "Overall mood of the conversation"
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            color: Theme.alpha(Theme.white, 0.6)
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: [
                    { caption: "Confidence", value: insights.confidenceText, tint: StatusColors.onDarkSurfaces.statusBlue },
                    { caption: "Speakers", value: insights.speakerCountText, tint: StatusColors.onDarkSurfaces.statusGreen }
                ]
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: tile.implicitHeight + 24
                    radius: 12
                    color: Theme.alpha(modelData.tint, 0.05)
                    ColumnLayout {
                        id: tile
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 4
                        Label {
                            text: modelData.caption
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Theme.alpha(Theme.white, 0.6)
                        }
                        Label {
                            objectName: "insightValue:" + modelData.caption
                            text: modelData.value
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            font.weight: Font.Bold
                            color: Theme.alpha(Theme.white, 0.9)
                        }
                    }
                }
            }
        }
    }
}
