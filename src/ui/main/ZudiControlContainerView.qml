import QtQuick
import Lumenquay

// One signed-in session: its objects, made for the user, and the window shell
// that shows them.
Item {
    id: view
    objectName: "zudiControlContainerView"

    property alias userId: container.userId

    ZudiControlContainer {
        id: container
    }

    ContentViewBody {
        anchors.fill: parent
        container: container
    }

    Component.onCompleted: container.handleAppear()
}
