import QtQuick
import QtQuick.Controls
import Lumenquay

// A popup of the window (a sheet, a reader, a picker's list) whose content
// follows the theme while it is open. Qt 6.4 hands a changed palette to a
// popup but not on to the items it holds, so a control drawn in palette
// colours would keep the old theme's: its content takes the control palette
// (Theme.controlPalette) itself, role by role.
Popup {
    id: popup

    Component.onCompleted: {
        for (const role in Theme.controlPalette)
            popup.contentItem.palette[role] = Qt.binding(() => Theme.controlPalette[role])
    }
}
