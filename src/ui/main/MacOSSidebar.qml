import QtQuick
import Lumenquay

// The sidebar column: at least minimumWidth wide, with its background and a
// one-point line along its trailing edge, as tall as the column.
Item {
    id: sidebar

    property real minimumWidth: 240
    property bool useModernStyle: true
    default property alias content: holder.data

    implicitWidth: Math.max(minimumWidth, holder.childrenRect.width)

    Rectangle {
        anchors.fill: parent
        // Theme.secondaryBackground is read so the fill follows a theme change.
        color: (Theme.secondaryBackground, Theme.sidebarFill(sidebar.useModernStyle))
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Rectangle {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 1
        color: (Theme.separator, Theme.sidebarSeparator(sidebar.useModernStyle))
    }
}
