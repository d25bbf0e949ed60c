import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// One section of the settings column: its title and subtitle, then its body
// (the children), with the margins every section body shares. The section
// draws nothing behind itself: all of them share the scroll card.
ColumnLayout {
    id: section

    property string title
    property string subtitle
    // The body's margins; most bodies keep 20 on the sides and at the bottom.
    property real bodySideMargin: 20
    property real bodyBottomMargin: 20
    default property alias body: holder.data

    spacing: 20

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 20
        spacing: 4

        Label {
            objectName: "sectionTitle"
            Layout.fillWidth: true
            text: section.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.headline.pixelSize
            font.weight: Font.DemiBold
            color: SettingsPalette.primaryText
        }
        Label {
            Layout.fillWidth: true
            text: section.subtitle
            wrapMode: Text.Wrap
            font: Theme.typography.captionText
            color: SettingsPalette.secondaryText
        }
    }

    ColumnLayout {
        id: holder
        Layout.fillWidth: true
        Layout.leftMargin: section.bodySideMargin
        Layout.rightMargin: section.bodySideMargin
        Layout.bottomMargin: section.bodyBottomMargin
        spacing: 16
    }
}
