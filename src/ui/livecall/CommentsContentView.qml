import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Comments tab: the call's notes, which the page keeps while other tabs show.
ColumnLayout {
    id: view
    objectName: "commentsContent"

    property CommentsModel comments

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

    CommentView {
        Layout.fillWidth: true
        comments: view.comments
    }
}
