import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A tinted notice across the card: a coloured symbol and a short message.
Rectangle {
    id: banner

    property string symbol
    property color tone
    property string message
    // A message longer than this is cut short with an ellipsis.
    property int maximumLines: 2

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 20
    radius: Theme.radius.small
    antialiasing: true
    color: Theme.alpha(tone, 0.15)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: Theme.spacing.sm
        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            width: 14
            height: 14
            symbol: banner.symbol
            color: banner.tone
        }
        Label {
            objectName: "bannerMessage"
            Layout.fillWidth: true
            text: banner.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: banner.maximumLines
            elide: Text.ElideRight
            font: Theme.typography.captionText
            color: Theme.glass.secondaryText
        }
    }
}
