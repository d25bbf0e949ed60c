import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// "Connect" of a server row: a spinner and "Connecting..." while the connect
// runs, a warning icon after a failed one.
Button {
    id: button

    property var row

    enabled: !row.isConnecting
    contentItem: RowLayout {
        spacing: 6
        BusyIndicator {
            visible: button.row.connectIcon === "spinner"
            running: visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        SymbolIcon {
            visible: button.row.connectIcon !== "spinner"
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            symbol: button.row.connectIcon === "spinner" ? "" : button.row.connectIcon
            color: button.row.connectIcon === "plus.circle" ? StatusColors.statusBlue : StatusColors.statusOrange
        }
        Label {
            text: button.row.connectText
            font: Theme.typography.bodyText
            color: Theme.label
        }
    }
}
