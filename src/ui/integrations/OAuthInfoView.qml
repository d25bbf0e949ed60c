import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// Tells the user that a remote server needs an OAuth sign-in, with the steps,
// the last connection error and a button that opens the provider's page.
// Nothing is stored here; the user connects again from the screen afterwards.
Rectangle {
    id: sheet
    objectName: "oauthInfoView"

    property string integrationName
    property string lastError
    readonly property OAuthInfo info: presenter

    signal dismissed()

    implicitWidth: 500
    implicitHeight: 600
    color: Theme.windowBackground
    radius: 12
    clip: true

    OAuthInfo {
        id: presenter
        integrationName: sheet.integrationName
        lastError: sheet.lastError
    }

    Shortcut {
        sequence: "Esc"
        enabled: sheet.visible
        onActivated: sheet.dismissed()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 44
            color: Theme.controlBackground
            Label {
                anchors.centerIn: parent
                text: "Authentication Required"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.headline.pixelSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 20
            spacing: 20

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                RowLayout {
                    spacing: 8
                    SymbolIcon {
                        symbol: "lock.shield"
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        color: Theme.systemBlue
                    }
                    Label {
                        text: "OAuth Authentication Required"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.title2.pixelSize
                        font.weight: Font.DemiBold
                        color: Theme.label
                    }
                }
                Label {
                    objectName: "oauthSummary"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: sheet.info.summary
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.bodyText.pixelSize
                    color: Theme.secondaryLabel
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 15
                Label {
                    text: "How to authenticate:"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.headline.pixelSize
                    font.weight: Font.DemiBold
                    color: Theme.label
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: sheet.info.steps
                        RowLayout {
                            required property int index
                            required property string modelData
                            Layout.fillWidth: true
                            spacing: 6
                            Label {
                                Layout.alignment: Qt.AlignTop
                                text: (index + 1) + "."
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.typography.bodyText.pixelSize
                                font.weight: Font.DemiBold
                                color: Theme.glass.link
                            }
                            Label {
                                objectName: "oauthStep" + (index + 1)
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                wrapMode: Text.Wrap
                                text: modelData
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.typography.bodyText.pixelSize
                                color: Theme.label
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "oauthDetails"
                visible: sheet.info.hasDetails
                Layout.fillWidth: true
                spacing: 8
                Label {
                    text: "Details:"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.headline.pixelSize
                    font.weight: Font.DemiBold
                    color: Theme.label
                }
                // A long error stays whole: the box scrolls past its height,
                // and the text can be selected and copied.
                ScrollView {
                    id: detailsScroll
                    objectName: "oauthDetailsScroll"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(errorText.implicitHeight, 120)
                    contentWidth: availableWidth
                    clip: true
                    ScrollBar.vertical.policy: errorText.implicitHeight > 120 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    background: Rectangle {
                        radius: 8
                        color: Qt.rgba(StatusColors.systemGray.r, StatusColors.systemGray.g, StatusColors.systemGray.b, 0.1)
                    }
                    TextArea {
                        id: errorText
                        objectName: "oauthLastError"
                        // Sized by the scroll view, which it fills: a width of its own as
                        // well would fight the view over its height.
                        padding: 12
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        text: sheet.lastError
                        textFormat: TextEdit.PlainText
                        font.family: "monospace"
                        font.pixelSize: Theme.typography.bodyText.pixelSize
                        color: Theme.label
                        background: null
                    }
                }
            }

            Item { Layout.fillHeight: true }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                Button {
                    objectName: "openAuthenticationPageButton"
                    Layout.fillWidth: true
                    highlighted: true
                    icon.source: Icons.source("globe")
                    icon.color: Theme.label
                    text: "Open Authentication Page"
                    onClicked: sheet.info.openAuthenticationPage()
                }
                Button {
                    objectName: "oauthCloseButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Close"
                    onClicked: sheet.dismissed()
                }
            }
        }
    }
}
