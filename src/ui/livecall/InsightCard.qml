import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A titled panel of the Insights tab.
Rectangle {
    id: card

    property string title
    property string icon
    property color tone
    default property alias content: body.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * Theme.spacing.md
    radius: Theme.radius.small
    antialiasing: true
    color: Theme.alpha(Theme.glass.inset, 0.5)
    border.width: 1
    border.color: Theme.alpha(Theme.glass.hairline, 0.6)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.spacing.md
        spacing: Theme.spacing.sm

        RowLayout {
            spacing: Theme.spacing.sm
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                width: 14
                height: 14
                symbol: card.icon
                color: card.tone
            }
            Label {
                text: card.title
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.subheadline.pixelSize
                font.weight: Font.DemiBold
                color: Theme.glass.primaryText
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 0
        }
    }
}
