import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A page whose screen is not built yet: its title and what it will hold.
Item {
    id: page

    property string title
    property string symbol
    property string note

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 460)
        spacing: Theme.spacing.md

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            width: 44
            height: 44
            symbol: page.symbol
            color: Theme.alpha(Theme.secondaryText, 0.6)
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: page.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.typography.title1.pixelSize
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
        Label {
            Layout.fillWidth: true
            text: page.note
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.typography.bodyText
            color: Theme.secondaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Theme.spacing.sm
            text: "Not available in this build yet"
            font: Theme.typography.captionText
            color: Theme.alpha(Theme.secondaryText, 0.8)
        }
    }
}
