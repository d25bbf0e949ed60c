import QtQuick
import QtQuick.Controls
import Lumenquay

// A section title of the mini window's tabs.
Label {
    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.weight: Font.DemiBold
    font.capitalization: Font.AllUppercase
    font.letterSpacing: 0.5
    color: Theme.alpha(Theme.white, 0.6)
}
