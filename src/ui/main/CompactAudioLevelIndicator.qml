import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Twenty bars that light up with the audio level, labelled "Audio Level". A
// bar changes colour at once: the level changes many times a second, and a
// fade would keep the window drawing for as long as anyone speaks.
ColumnLayout {
    id: meter

    property real level: 0
    // A card whose colours differ from the window's passes its own.
    property color labelColor: Theme.secondaryText

    spacing: 4

    Item { implicitHeight: 4 }

    Row {
        objectName: "levelBars"
        Layout.alignment: Qt.AlignHCenter
        spacing: 1

        Repeater {
            model: StatusWidgets.barCount
            Rectangle {
                readonly property bool lit: StatusWidgets.isBarLit(index, meter.level)
                width: 6
                height: 8
                color: lit ? StatusColors.statusGreen : Theme.alpha(Theme.secondaryText, 0.3)
            }
        }
    }

    Label {
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Audio Level")
        font: Theme.typography.caption2
        color: meter.labelColor
    }

    Item { implicitHeight: 4 }
}
