import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A row title with a small coloured badge at its end ("CUSTOM", "LOCAL").
RowLayout {
    id: row

    property string title
    property string badge
    property color badgeColor

    Label {
        Layout.fillWidth: true
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.pixelSize: Theme.typography.headline.pixelSize
        font.weight: Font.DemiBold
        color: Theme.label
    }
    Label {
        text: row.badge
        leftPadding: 8
        rightPadding: 8
        topPadding: 3
        bottomPadding: 3
        font.family: Theme.fontFamily
        font.pixelSize: Theme.typography.caption2.pixelSize
        font.weight: Font.DemiBold
        color: row.badgeColor
        background: Rectangle {
            radius: 4
            color: Theme.alpha(row.badgeColor, 0.2)
        }
    }
}
