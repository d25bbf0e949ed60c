import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The mini window's "Summary" tab: the first four key points, numbered.
ModernTabContainer {
    id: tab
    objectName: "miniSummaryView"

    property ZudiController zudiController

    MiniSummaryModel {
        id: summary
        controller: tab.zudiController
    }

    ModernTabEmptyState {
        visible: !summary.hasSummary
        symbol: summary.emptySymbol
        text: summary.emptyText
    }

    ColumnLayout {
        visible: summary.hasSummary
        Layout.fillWidth: true
        spacing: 12

        ModernTabHeader {
            text: "Key Points"
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: summary.keyPoints
                RowLayout {
                    objectName: "keyPoint:" + index
                    Layout.fillWidth: true
                    spacing: 12
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 20
                        implicitHeight: 20
                        radius: 10
                        color: Theme.fillUnderWhite(StatusColors.onDarkSurfaces.statusBlue)
                        Label {
                            anchors.centerIn: parent
                            text: index + 1
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: Theme.white
                        }
                    }
                    Label {
                        objectName: "keyPointText"
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font: Theme.typography.bodyText
                        color: Theme.alpha(Theme.white, 0.9)
                    }
                }
            }
        }

        ModernMoreLine {
            objectName: "summaryMoreLine"
            text: summary.moreLine
            accent: StatusColors.onDarkSurfaces.statusBlue
        }
    }
}
