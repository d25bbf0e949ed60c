import QtQuick
import Qt5Compat.GraphicalEffects

// The blurred shadow of a rounded shape, drawn behind it: give it the shape's
// geometry, radius, colour (with its opacity), blur and downward offset.
Item {
    id: root

    property real radius: 0
    property real blur: 12
    property real offsetY: 4
    property color color

    RectangularGlow {
        anchors.fill: parent
        anchors.topMargin: root.offsetY
        anchors.bottomMargin: -root.offsetY
        glowRadius: root.blur / 2
        spread: 0.1
        cornerRadius: root.radius + glowRadius
        color: root.color
    }
}
