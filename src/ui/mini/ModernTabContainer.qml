import QtQuick
import QtQuick.Layouts

// The shell of each analysis tab of the mini window: its parts stacked on the
// leading edge, 16 apart, across the whole width.
ColumnLayout {
    Layout.fillWidth: true
    spacing: 16
}
