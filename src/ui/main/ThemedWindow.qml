import QtQuick
import QtQuick.Controls
import Lumenquay

// A window of the application's look: the theme's background and type, and
// the control palette that every page, sheet and alert inside it draws with.
ApplicationWindow {
    color: Theme.windowBackground
    font: Theme.typography.bodyText

    palette.window: Theme.windowBackground
    palette.windowText: Theme.label
    palette.base: Theme.controlBackground
    palette.alternateBase: Theme.windowBackground
    palette.text: Theme.label
    palette.button: Theme.controlBackground
    palette.buttonText: Theme.label
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.accentText
    palette.placeholderText: Theme.secondaryLabel
    palette.mid: Theme.separator
    palette.toolTipBase: Theme.controlBackground
    palette.toolTipText: Theme.label
}
