import QtQuick
import QtQuick.Controls
import Lumenquay

// A window of the application's look: the theme's background and type, and
// the control palette (Theme.controlPalette) that every page, sheet and alert
// inside it draws with.
ApplicationWindow {
    id: window

    color: Theme.windowBackground
    font: Theme.typography.bodyText

    Component.onCompleted: {
        for (const role in Theme.controlPalette)
            window.palette[role] = Qt.binding(() => Theme.controlPalette[role])
    }
}
