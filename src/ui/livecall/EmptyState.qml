import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A centred symbol over a title and an explanation, for a tab with nothing
// to show yet.
ColumnLayout {
    id: empty

    property string symbol
    property color tone
    property string title
    property string note
    property int titleWeight: Font.Medium

    Layout.fillWidth: true
    spacing: Theme.spacing.lg

    Item { implicitHeight: 24 }
    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        width: 32
        height: 32
        symbol: empty.symbol
        color: empty.tone
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.spacing.sm
        Label {
            Layout.fillWidth: true
            text: empty.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.subheadline.pixelSize
            font.weight: empty.titleWeight
            color: Theme.glass.primaryText
        }
        Label {
            Layout.fillWidth: true
            text: empty.note
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.typography.captionText
            color: Theme.glass.secondaryText
        }
    }
    Item { implicitHeight: 24 }
}
