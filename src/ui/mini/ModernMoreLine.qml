import QtQuick
import QtQuick.Controls
import Lumenquay

// The line under a list cut to four entries: how many were left out. The
// presenter gives the text; it is empty while nothing is left out.
Label {
    property color accent

    visible: text.length > 0
    topPadding: 4
    font.family: Theme.fontFamily
    font.pixelSize: 13
    font.weight: Font.Medium
    color: Theme.alpha(accent, 0.8)
}
