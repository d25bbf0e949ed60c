import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// "Continue with Google": a glass button that brightens under the pointer and
// gives a little while pressed. A press dragged off the button still ends
// unpressed when it is released.
AbstractButton {
    id: button

    readonly property point fillOpacity: SignInButtonStyle.fillOpacities(pressed, hovered)
    readonly property point strokeOpacity: SignInButtonStyle.strokeOpacities(hovered)

    // The looks follow the state with the durations of a hover (0.2 s) and of
    // a press (0.1 s).
    property real fillStart: fillOpacity.x
    property real fillEnd: fillOpacity.y
    property real strokeStart: strokeOpacity.x
    property real strokeEnd: strokeOpacity.y
    property real shadowOpacity: SignInButtonStyle.shadowOpacity(hovered)
    property real shadowBlur: SignInButtonStyle.shadowRadius(hovered)
    property real shadowOffset: SignInButtonStyle.shadowOffset(hovered)
    Behavior on fillStart { NumberAnimation { duration: button.pressed ? 100 : 200; easing.type: Easing.InOutQuad } }
    Behavior on fillEnd { NumberAnimation { duration: button.pressed ? 100 : 200; easing.type: Easing.InOutQuad } }
    Behavior on strokeStart { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    Behavior on strokeEnd { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    Behavior on shadowOpacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    Behavior on shadowBlur { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    Behavior on shadowOffset { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    hoverEnabled: true
    implicitHeight: 56
    topPadding: 16
    bottomPadding: 16
    leftPadding: 32
    rightPadding: 32
    scale: SignInButtonStyle.scale(pressed)
    Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.InOutQuad } }

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        RowLayout {
            id: label
            anchors.centerIn: parent
            spacing: Theme.spacing.md

            Item {
                implicitWidth: 28
                implicitHeight: 28
                SoftShadow {
                    anchors.fill: parent
                    radius: 14
                    blur: 2
                    offsetY: 1
                    color: Theme.alpha(Theme.black, 0.1)
                }
                DiagonalFill {
                    anchors.fill: parent
                    radius: 14
                    colors: [Theme.alpha(Theme.white, 0.9), Theme.alpha(Theme.white, 0.7)]
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    symbol: "globe"
                    color: Theme.alpha(Theme.black, 0.8)
                }
            }
            Label {
                text: "Continue with Google"
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.white
            }
        }
    }

    background: Item {
        SoftShadow {
            anchors.fill: parent
            radius: Theme.radius.medium
            blur: button.shadowBlur
            offsetY: button.shadowOffset
            color: Theme.alpha(Theme.black, button.shadowOpacity)
        }
        DiagonalFill {
            anchors.fill: parent
            radius: Theme.radius.medium
            colors: [Theme.alpha(Theme.white, button.fillStart), Theme.alpha(Theme.white, button.fillEnd)]
        }
        DiagonalFill {
            anchors.fill: parent
            radius: Theme.radius.medium
            outlineWidth: 1.5
            colors: [Theme.alpha(Theme.white, button.strokeStart), Theme.alpha(Theme.white, button.strokeEnd)]
        }
    }
}
