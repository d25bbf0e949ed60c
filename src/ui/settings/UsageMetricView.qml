import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One metric of the usage section: its count against the limit, a bar, what
// remains and the percentage, all in red once the limit is reached.
Pane {
    id: card

    property string title
    property alias metric: presenter.metric
    property color color
    property string icon

    readonly property color tint: presenter.isOverLimit ? StatusColors.statusRed : card.color

    padding: 16

    UsageMetricPresenter {
        id: presenter
        barWidth: track.width
    }

    background: Rectangle {
        radius: 12
        antialiasing: true
        color: Theme.glass.inset
        border.width: 1
        border.color: Theme.alpha(StatusColors.systemGray, 0.2)
    }

    ColumnLayout {
        width: card.availableWidth
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SymbolIcon {
                objectName: "metricIcon"
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                symbol: card.icon
                color: card.tint
            }
            Label {
                Layout.fillWidth: true
                text: card.title
                elide: Text.ElideRight
                font: Theme.typography.headline
                color: Theme.glass.primaryText
            }
            Label {
                objectName: "metricCount"
                text: presenter.countText
                font: Theme.typography.subheadline
                color: Theme.glass.secondaryText
            }
        }

        Rectangle {
            id: track
            objectName: "metricTrack"
            Layout.fillWidth: true
            implicitHeight: 8
            radius: 4
            antialiasing: true
            color: Theme.alpha(Theme.glass.secondaryText, 0.2)

            Rectangle {
                objectName: "metricFill"
                visible: presenter.showsFill
                width: presenter.fillWidth
                height: parent.height
                radius: 4
                antialiasing: true
                color: card.tint
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "metricRemaining"
                Layout.fillWidth: true
                text: presenter.remainingText
                font: Theme.typography.captionText
                color: Theme.glass.secondaryText
            }
            Label {
                objectName: "metricPercentage"
                text: presenter.percentageText
                font: Theme.typography.captionText
                color: card.tint
            }
        }
    }
}
