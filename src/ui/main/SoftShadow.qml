import QtQuick
import Qt5Compat.GraphicalEffects

// The blurred shadow of a rounded shape, drawn behind it: give it the shape's
// geometry, radius, colour (with its opacity), blur and downward offset. A
// renderer without shader effects draws it unblurred, so that what lies on a
// shadow looks (and measures) as dimmed there as it is elsewhere.
Item {
    id: root

    property real radius: 0
    property real blur: 12
    property real offsetY: 4
    property color color

    readonly property bool blurred: GraphicsInfo.api !== GraphicsInfo.Software

    Rectangle {
        visible: !root.blurred
        anchors.fill: parent
        anchors.topMargin: root.offsetY
        anchors.bottomMargin: -root.offsetY
        radius: root.radius
        antialiasing: true
        color: root.color
    }

    RectangularGlow {
        visible: root.blurred
        anchors.fill: parent
        anchors.topMargin: root.offsetY
        anchors.bottomMargin: -root.offsetY
        glowRadius: root.blur / 2
        spread: 0.1
        cornerRadius: root.radius + glowRadius
        color: root.color
    }
}
