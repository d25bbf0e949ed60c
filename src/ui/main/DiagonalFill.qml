import QtQuick
import Qt5Compat.GraphicalEffects
import Lumenquay

// A rounded rectangle, or only a ring along its edge, filled with a gradient
// from the top-leading to the bottom-trailing corner through up to four
// evenly spaced colours. A renderer without shader effects draws the gradient
// from top to bottom instead.
Item {
    id: root

    property real radius: 0
    // Fill only a ring this wide along the edge; 0 fills the whole shape.
    property real outlineWidth: 0
    property var colors: []

    readonly property bool diagonal: GraphicsInfo.api !== GraphicsInfo.Software

    function stopPosition(i) {
        const n = colors.length
        return i < n ? (n > 1 ? i / (n - 1) : 0) : 1
    }
    function stopColor(i) {
        return colors.length ? colors[Math.min(i, colors.length - 1)] : "transparent"
    }

    Gradient {
        id: stops
        GradientStop { position: root.stopPosition(0); color: root.stopColor(0) }
        GradientStop { position: root.stopPosition(1); color: root.stopColor(1) }
        GradientStop { position: root.stopPosition(2); color: root.stopColor(2) }
        GradientStop { position: root.stopPosition(3); color: root.stopColor(3) }
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        visible: false
        radius: root.radius
        antialiasing: true
        color: root.outlineWidth > 0 ? "transparent" : Theme.black
        border.width: root.outlineWidth
        border.color: Theme.black
    }

    LinearGradient {
        anchors.fill: parent
        visible: root.diagonal
        source: mask
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: stops
    }

    Rectangle {
        anchors.fill: parent
        visible: !root.diagonal
        radius: root.radius
        antialiasing: true
        gradient: root.outlineWidth > 0 ? null : stops
        // The software renderer leaves out a gradient over a transparent colour.
        color: root.outlineWidth > 0 ? "transparent" : root.stopColor(0)
        border.width: root.outlineWidth
        border.color: root.stopColor(0)
    }
}
