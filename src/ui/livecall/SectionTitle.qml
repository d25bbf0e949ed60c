import QtQuick
import QtQuick.Controls
import Lumenquay

// The title of a section inside a tab.
Label {
    font.family: Theme.fontFamily
    font.pixelSize: Theme.typography.subheadline.pixelSize
    font.weight: Font.DemiBold
    color: Theme.glass.primaryText
}
