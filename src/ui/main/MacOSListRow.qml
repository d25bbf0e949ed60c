import QtQuick
import QtQuick.Controls
import Lumenquay

// One selectable, full-width row of the sidebar. A click anywhere in it, its
// padding included, runs clicked(); the caller supplies the contentItem and
// decides which row is selected.
AbstractButton {
    id: row

    property bool isSelected: false
    property bool useModernStyle: true

    leftPadding: Theme.spacing.lg
    rightPadding: Theme.spacing.lg
    topPadding: Theme.spacing.sm
    bottomPadding: Theme.spacing.sm

    background: Rectangle {
        radius: Theme.radius.small
        antialiasing: true
        // Theme.accent is read so the fill follows a theme change.
        color: (Theme.accent, Theme.rowSelectionFill(row.isSelected, row.useModernStyle))
    }
}
