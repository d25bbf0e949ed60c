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
        // Drawn once into a texture, and drawn again only when the card's size
        // or colours change: the shadow and the three gradients are shader
        // passes over the whole card, which a machine drawing in software
        // would otherwise repeat for every frame of the window (the level
        // meter's, the clock's). The texture reaches past the card by as much
        // as the shadow does: its blur and its corner, and its offset.
        Item {
            id: cached
            readonly property real shadowBlur: 12
            readonly property real shadowOffset: 4
            readonly property real shadowExtent: Math.ceil(card.cornerRadius + shadowBlur + shadowOffset)
            x: -shadowExtent
            y: -shadowExtent
            width: parent.width + 2 * shadowExtent
            height: parent.height + 2 * shadowExtent
            layer.enabled: true

            Item {
                x: cached.shadowExtent
                y: cached.shadowExtent
                width: cached.width - 2 * cached.shadowExtent
                height: cached.height - 2 * cached.shadowExtent

                SoftShadow {
                    anchors.fill: parent
                    radius: card.cornerRadius
                    blur: cached.shadowBlur
                    offsetY: cached.shadowOffset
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
    }
}
