import QtQuick
import Lumenquay

// The window's content: the screen the account session's state routes to.
// The signed-in application lives exactly as long as its route holds; leaving
// it (signing out) drops the whole session with it.
Item {
    Loader {
        objectName: "rootContent"
        anchors.fill: parent
        sourceComponent: {
            switch (RootContent.route) {
            case RootContent.MainApp:
                return mainApp
            case RootContent.Loading:
                return loading
            case RootContent.ConnectionError:
                return connectionError
            default:
                return signIn
            }
        }
    }

    Component {
        id: signIn
        AuthenticationView {}
    }
    Component {
        id: loading
        LoadingView {}
    }
    Component {
        id: connectionError
        ConnectionErrorView {}
    }
    Component {
        id: mainApp
        ZudiControlContainerView {
            userId: RootContent.currentUserId
        }
    }
}
