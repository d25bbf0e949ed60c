import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Comments tab: the call's notes, kept only while the tab is shown.
ColumnLayout {
    id: view
    objectName: "commentsContent"

    spacing: Theme.spacing.lg

    RowLayout {
        spacing: Theme.spacing.sm
        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            width: 16
            height: 16
            symbol: "bubble.left"
            color: StatusColors.systemPurple
        }
        Label {
            text: "Comments & Notes"
            font: Theme.typography.headline
            color: Theme.glass.primaryText
        }
    }

    // The notes view of the chat and tool views takes this place.
    CommentViewPlaceholder {
        Layout.fillWidth: true
    }
}
