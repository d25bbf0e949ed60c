import QtQuick
import QtQuick.Controls
import Lumenquay

// A card of the application's look: a base fill, a diagonal body gradient, a
// soft highlight, a gradient border and a drop shadow, all in the colours of
// the chosen theme (System: the desktop's Light or Dark). The content is inset by
// padding on every edge; the card does not clip it.
Pane {
    id: card

    property real cornerRadius: Theme.radius.medium
    readonly property var glass: Theme.glass

    padding: Theme.spacing.lg

    background: Item {
        SoftShadow {
            anchors.fill: parent
            radius: card.cornerRadius
            blur: 12
            offsetY: 4
            color: card.glass.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: card.cornerRadius
            antialiasing: true
            color: card.glass.base
        }
        DiagonalFill {
            anchors.fill: parent
            radius: card.cornerRadius
            colors: [card.glass.bodyStart, card.glass.bodyEnd]
        }
        DiagonalFill {
            anchors.fill: parent
            radius: card.cornerRadius
            colors: [card.glass.highlightStart, card.glass.highlightMiddle, card.glass.highlightEnd]
        }
        DiagonalFill {
            anchors.fill: parent
            radius: card.cornerRadius
            outlineWidth: 1
            colors: [card.glass.borderStart, card.glass.borderMiddle, card.glass.borderEnd]
        }
    }
}
