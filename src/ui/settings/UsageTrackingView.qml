import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The usage section at the top of the settings screen: the billing period and
// a card per metric the plan limits, with the refresh in the header. Shown,
// it fetches the figures when those held are older than a call or no one's.
ColumnLayout {
    id: view

    readonly property alias usage: usage

    spacing: 24

    UsageTrackingModel {
        id: usage
    }

    Component.onCompleted: usage.appeared()

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        SymbolIcon {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            symbol: "chart.bar.fill"
            color: StatusColors.statusBlue
        }
        Label {
            Layout.fillWidth: true
            text: "Usage & Limits"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.title2.pixelSize
            font.weight: Font.DemiBold
            color: Theme.glass.primaryText
        }
        // One fixed place for the spinner and the refresh button: the layout
        // never has to notice one of them coming or going, which it misses
        // while the page is still hidden.
        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            BusyIndicator {
                objectName: "usageSpinner"
                anchors.centerIn: parent
                width: 22
                height: 22
                visible: usage.isLoading
                running: visible
            }
            AbstractButton {
                objectName: "refreshUsageButton"
                anchors.fill: parent
                visible: !usage.isLoading
                onClicked: usage.refresh()
                contentItem: SymbolIcon {
                    symbol: "arrow.clockwise"
                    color: StatusColors.statusBlue
                }
                background: Item {}
            }
        }
    }

    Pane {
        objectName: "usageErrorBanner"
        visible: usage.hasError
        Layout.fillWidth: true
        padding: 16
        background: Rectangle {
            radius: 8
            antialiasing: true
            color: Theme.alpha(StatusColors.statusRed, 0.1)
        }
        RowLayout {
            width: parent.width
            spacing: 8
            SymbolIcon {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                symbol: "exclamationmark.triangle.fill"
                color: StatusColors.statusRed
            }
            Label {
                objectName: "usageErrorText"
                Layout.fillWidth: true
                text: usage.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.typography.bodyText
                color: StatusColors.statusRed
            }
        }
    }

    ColumnLayout {
        objectName: "billingPeriod"
        visible: usage.hasBillingPeriod
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        spacing: 4
        Label {
            text: "Current Billing Period"
            font: Theme.typography.headline
            color: Theme.glass.primaryText
        }
        Label {
            objectName: "billingPeriodText"
            Layout.fillWidth: true
            text: usage.billingPeriodText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.typography.bodyText
            color: Theme.glass.secondaryText
        }
    }

    Repeater {
        model: usage.cards
        UsageMetricView {
            required property var modelData
            Layout.fillWidth: true
            objectName: "usageCard:" + modelData.title
            title: modelData.title
            metric: modelData.metric
            color: StatusColors.tones[modelData.tone]
            icon: modelData.symbol
        }
    }

    UsageNote {
        objectName: "limitsNote"
        visible: usage.showsLimitsNote
        symbol: "exclamationmark.triangle"
        symbolColor: StatusColors.statusOrange
        text: "No usage limits configured"
    }

    UsageNote {
        objectName: "noUsageNote"
        visible: usage.showsNoDataNote
        symbol: "chart.bar"
        symbolColor: Theme.glass.secondaryText
        text: "No usage data available"
    }
}
