import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Where the call's notes will be written, until the notes view is built.
EmptyState {
    objectName: "commentViewPlaceholder"
    symbol: "bubble.left"
    tone: Theme.alpha(StatusColors.systemPurple, 0.6)
    title: "Notes for this call"
    note: "Not available in this build yet"
}
