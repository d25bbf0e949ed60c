import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Lumenquay

// The sign-in screen: the product on a dark backdrop and one action, which
// starts the web sign-in in the browser. It keeps its dark look in every theme.
Item {
    id: screen
    objectName: "authenticationView"

    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software

    // Backdrop; the circles keep their places whatever the window's size.
    Rectangle {
        anchors.fill: parent
        color: Theme.black
    }
    DiagonalFill {
        anchors.fill: parent
        colors: [Theme.alpha(Theme.systemBlue, 0.15), Theme.alpha(Theme.systemPurple, 0.12),
                 Theme.alpha(Theme.systemPink, 0.08), Theme.alpha(Theme.black, 0.3)]
    }
    Rectangle {
        x: 100 - width / 2; y: 200 - height / 2
        width: 200; height: 200; radius: 100
        color: Theme.alpha(Theme.white, 0.02)
    }
    Rectangle {
        x: 300 - width / 2; y: 400 - height / 2
        width: 150; height: 150; radius: 75
        color: Theme.alpha(Theme.systemBlue, 0.03)
    }
    Rectangle {
        x: 500 - width / 2; y: 150 - height / 2
        width: 120; height: 120; radius: 60
        color: Theme.alpha(Theme.systemPurple, 0.02)
    }

    Item {
        id: card
        anchors.centerIn: parent
        width: Math.min(480, screen.width - 2 * Theme.spacing.xxl)
        height: content.implicitHeight + 2 * 32

        SoftShadow {
            anchors.fill: parent
            radius: Theme.radius.large
            blur: 25
            offsetY: 10
            color: Theme.alpha(Theme.black, 0.25)
        }
        // Stands in for a translucent material: a faint veil over the backdrop.
        Rectangle {
            anchors.fill: parent
            radius: Theme.radius.large
            antialiasing: true
            color: Theme.alpha(Theme.white, 0.04)
        }
        DiagonalFill {
            anchors.fill: parent
            radius: Theme.radius.large
            colors: [Theme.alpha(Theme.black, 0.12), Theme.alpha(Theme.black, 0.06)]
        }
        DiagonalFill {
            anchors.fill: parent
            radius: Theme.radius.large
            outlineWidth: 1
            colors: [Theme.alpha(Theme.white, 0.2), Theme.alpha(Theme.white, 0.05)]
        }

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 32
            spacing: 32

            // Header
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: Theme.spacing.lg

                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 80
                    implicitHeight: 80
                    SoftShadow {
                        anchors.fill: parent
                        radius: 40
                        blur: 10
                        offsetY: 4
                        color: Theme.alpha(Theme.black, 0.2)
                    }
                    DiagonalFill {
                        anchors.fill: parent
                        radius: 40
                        colors: [Theme.alpha(Theme.systemBlue, 0.3), Theme.alpha(Theme.systemPurple, 0.2)]
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        symbol: "phone.and.waveform"
                        color: Theme.alpha(Theme.white, 0.9)
                    }
                    DiagonalFill {
                        anchors.fill: parent
                        radius: 40
                        outlineWidth: 2
                        colors: [Theme.alpha(Theme.white, 0.3), Theme.alpha(Theme.white, 0.1)]
                    }
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: Theme.spacing.sm

                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: productName.implicitWidth
                        implicitHeight: productName.implicitHeight
                        Label {
                            id: productName
                            visible: !screen.effects
                            text: "Lumenquay"
                            font.family: Theme.fontFamily
                            font.pixelSize: 48
                            font.weight: Font.Bold
                            color: Theme.white
                        }
                        LinearGradient {
                            anchors.fill: productName
                            visible: screen.effects
                            source: productName
                            start: Qt.point(0, 0)
                            end: Qt.point(width, height)
                            gradient: Gradient {
                                GradientStop { position: 0; color: Theme.white }
                                GradientStop { position: 1; color: Theme.alpha(Theme.white, 0.8) }
                            }
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "AI-Powered Sales Assistant"
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        color: Theme.alpha(Theme.white, 0.7)
                    }
                }
            }

            // Action
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 16

                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Get Started"
                    font.family: Theme.fontFamily
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                    color: Theme.alpha(Theme.white, 0.9)
                }
                Label {
                    Layout.fillWidth: true
                    text: "Sign in to access your AI sales assistant and start improving your call performance"
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    color: Theme.alpha(Theme.white, 0.6)
                }
                ModernGoogleSignInButton {
                    objectName: "signInButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    onClicked: RootContent.signIn()
                }
            }

            // Footer
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8

                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "By continuing you agree to our"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    color: Theme.alpha(Theme.white, 0.5)
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 4
                    Label {
                        objectName: "termsLink"
                        text: "Terms of Service"
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: StatusColors.onDarkSurfaces.statusBlue
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: RootContent.openTermsOfService() }
                    }
                    Label {
                        text: "and"
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        color: Theme.alpha(Theme.white, 0.5)
                    }
                    Label {
                        objectName: "privacyLink"
                        text: "Privacy Policy"
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: StatusColors.onDarkSurfaces.statusBlue
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: RootContent.openPrivacyPolicy() }
                    }
                }
            }
        }
    }
}
