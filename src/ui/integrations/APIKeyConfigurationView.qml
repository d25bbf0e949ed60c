import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The sheet that stores one built-in integration's credentials in the system
// keyring and enables it. completed(true) follows a save that stored
// everything; closing it any other way reports dismissed() and stops a save
// that has not run yet.
Rectangle {
    id: sheet
    objectName: "apiKeyConfigurationView"

    // The catalogue item (or its id or name) being configured.
    property var integration
    // The screen or a test may hand in a presenter with its own stores.
    property APIKeyConfiguration presenter: null
    readonly property APIKeyConfiguration model: presenter ? presenter : ownPresenter
    property bool isSecureEntry: true

    signal completed(bool success)
    signal dismissed()

    function close() {
        model.cancel()
        alert.shown = false
        dismissed()
    }

    function refresh() {
        isSecureEntry = true
        model.loadExistingConfiguration()
    }

    implicitWidth: 500
    implicitHeight: 600
    color: Theme.windowBackground
    radius: 12
    clip: true

    APIKeyConfiguration {
        id: ownPresenter
    }

    Binding {
        target: sheet.model
        property: "integration"
        value: sheet.integration
        when: sheet.integration !== undefined && sheet.integration !== null
    }

    Connections {
        target: sheet.model
        function onIntegrationChanged() { sheet.refresh() }
        function onCompleted(success) { if (success) sheet.completed(true) }
        function onFailed() { alert.shown = true }
    }

    Component.onCompleted: refresh()
    onVisibleChanged: if (visible) refresh()

    Shortcut {
        sequence: "Esc"
        enabled: sheet.visible && !alert.shown
        onActivated: sheet.close()
    }

    component Caption: Label {
        font.family: Theme.fontFamily
        font.pixelSize: Theme.typography.captionText.pixelSize
        color: Theme.secondaryLabel
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    component Subheadline: Label {
        font.family: Theme.fontFamily
        font.pixelSize: Theme.typography.subheadline.pixelSize
        font.weight: Font.Medium
        color: Theme.label
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 32
            color: Theme.controlBackground

            RowLayout {
                id: header
                anchors.fill: parent
                anchors.margins: 16

                ColumnLayout {
                    spacing: 4
                    Label {
                        objectName: "apiKeyTitle"
                        text: sheet.model.title
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.title2.pixelSize
                        font.weight: Font.DemiBold
                        color: Theme.label
                    }
                    Label {
                        text: "Securely store your credentials"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.subheadline.pixelSize
                        color: Theme.secondaryLabel
                    }
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    objectName: "apiKeyCloseButton"
                    flat: true
                    Accessible.name: "Close"
                    icon.source: Icons.source("xmark.circle.fill")
                    icon.width: 22
                    icon.height: 22
                    icon.color: Theme.secondaryLabel
                    onClicked: sheet.close()
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: scroller.availableWidth - 32
                x: 16
                y: 16
                spacing: 24

                // The integration.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    SymbolIcon {
                        symbol: sheet.model.iconName
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        color: sheet.model.iconColor
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            text: sheet.model.name
                            textFormat: Text.PlainText
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.title1.pixelSize * 0.85
                            font.weight: Font.DemiBold
                            color: Theme.label
                        }
                        Caption {
                            text: sheet.model.description
                            textFormat: Text.PlainText
                        }
                    }
                }

                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

                // Authentication.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    Label {
                        text: "Authentication"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.headline.pixelSize
                        font.weight: Font.DemiBold
                        color: Theme.label
                    }

                    Rectangle {
                        objectName: "keyringUnavailable"
                        visible: !sheet.model.keyringAvailable && sheet.model.authType !== "none"
                        Layout.fillWidth: true
                        implicitHeight: keyringText.implicitHeight + 20
                        radius: 8
                        color: Qt.rgba(StatusColors.statusOrange.r, StatusColors.statusOrange.g,
                                       StatusColors.statusOrange.b, 0.12)
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 8
                            SymbolIcon {
                                symbol: "exclamationmark.triangle.fill"
                                Layout.preferredWidth: 16
                                Layout.preferredHeight: 16
                                Layout.alignment: Qt.AlignTop
                                color: StatusColors.statusOrange
                            }
                            Caption {
                                id: keyringText
                                objectName: "keyringMessage"
                                text: sheet.model.keyringMessage
                                color: Theme.label
                            }
                        }
                    }

                    // API key.
                    ColumnLayout {
                        visible: sheet.model.authType === "apiKey"
                        Layout.fillWidth: true
                        spacing: 12

                        Subheadline { text: "API Key Required" }
                        RowLayout {
                            Layout.fillWidth: true
                            ThemedTextField {
                                id: keyField
                                objectName: "apiKeyField"
                                Layout.fillWidth: true
                                placeholderText: sheet.model.keyPlaceholder
                                echoMode: sheet.isSecureEntry ? TextInput.Password : TextInput.Normal
                                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                text: sheet.model.apiKey
                                onTextEdited: sheet.model.apiKey = text
                            }
                            ToolButton {
                                objectName: "revealKeyButton"
                                flat: true
                                Accessible.name: sheet.isSecureEntry ? "Show key" : "Hide key"
                                contentItem: SymbolIcon {
                                    objectName: "revealKeySymbol"
                                    symbol: sheet.isSecureEntry ? "eye" : "eye.slash"
                                    width: 18
                                    height: 18
                                    color: Theme.secondaryLabel
                                }
                                onClicked: sheet.isSecureEntry = !sheet.isSecureEntry
                            }
                        }
                        Subheadline {
                            visible: sheet.model.hasExtraField
                            text: sheet.model.extraFieldLabel
                        }
                        ThemedTextField {
                            objectName: "extraField"
                            visible: sheet.model.hasExtraField
                            Layout.fillWidth: true
                            placeholderText: sheet.model.extraFieldPlaceholder
                            text: sheet.model.databaseId
                            onTextEdited: sheet.model.databaseId = text
                        }
                        Label {
                            visible: sheet.model.hasExtraField
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: "Optional: This will be used as the default when not specified in individual requests."
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.captionText.pixelSize
                            color: Theme.secondaryLabel
                        }
                        RowLayout {
                            objectName: "keyStoredRow"
                            visible: sheet.model.keyStored
                            spacing: 6
                            SymbolIcon {
                                symbol: "checkmark.circle.fill"
                                Layout.preferredWidth: 14
                                Layout.preferredHeight: 14
                                color: StatusColors.statusGreen
                            }
                            Label {
                                text: "API key is already stored securely"
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.typography.captionText.pixelSize
                                color: StatusColors.statusGreen
                            }
                        }
                    }

                    // OAuth: no sign-in of its own for a built-in integration yet.
                    ColumnLayout {
                        visible: sheet.model.authType === "oauth"
                        Layout.fillWidth: true
                        spacing: 12
                        Subheadline { text: "OAuth Authentication" }
                        Caption {
                            objectName: "oauthUnavailable"
                            text: sheet.model.oauthText
                            textFormat: Text.PlainText
                        }
                    }

                    // User name and password: the password is the stored credential.
                    ColumnLayout {
                        visible: sheet.model.authType === "basicAuth"
                        Layout.fillWidth: true
                        spacing: 12
                        Subheadline { text: "Username & Password" }
                        ThemedTextField {
                            objectName: "usernameField"
                            Layout.fillWidth: true
                            placeholderText: "Username"
                            text: sheet.model.username
                            onTextEdited: sheet.model.username = text
                        }
                        ThemedTextField {
                            objectName: "passwordField"
                            Layout.fillWidth: true
                            placeholderText: "Password"
                            echoMode: TextInput.Password
                            text: sheet.model.apiKey
                            onTextEdited: sheet.model.apiKey = text
                        }
                    }

                    ColumnLayout {
                        visible: sheet.model.authType === "none"
                        Layout.fillWidth: true
                        spacing: 12
                        Subheadline { text: "No Authentication Required" }
                        Caption { text: "This integration doesn't require any authentication." }
                    }
                }

                // Where the credentials go.
                Rectangle {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16
                    implicitHeight: security.implicitHeight + 32
                    radius: 8
                    color: Qt.rgba(StatusColors.statusGreen.r, StatusColors.statusGreen.g, StatusColors.statusGreen.b, 0.1)

                    ColumnLayout {
                        id: security
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 8
                        RowLayout {
                            spacing: 6
                            SymbolIcon {
                                symbol: "lock.shield"
                                Layout.preferredWidth: 16
                                Layout.preferredHeight: 16
                                color: StatusColors.statusGreen
                            }
                            Label {
                                text: "Security Information"
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.typography.headline.pixelSize
                                font.weight: Font.DemiBold
                                color: StatusColors.statusGreen
                            }
                        }
                        Caption {
                            objectName: "securityText"
                            Layout.leftMargin: 24
                            text: sheet.model.securityText
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 32
            color: Theme.controlBackground

            RowLayout {
                id: footer
                anchors.fill: parent
                anchors.margins: 16

                Button {
                    objectName: "apiKeyCancelButton"
                    text: "Cancel"
                    onClicked: sheet.close()
                }
                Item { Layout.fillWidth: true }
                BusyIndicator {
                    objectName: "apiKeySaving"
                    visible: sheet.model.isLoading
                    running: visible
                    implicitWidth: 28
                    implicitHeight: 28
                }
                Button {
                    objectName: "apiKeySaveButton"
                    visible: !sheet.model.isLoading
                    text: sheet.model.primaryButtonTitle
                    highlighted: true
                    enabled: sheet.model.canSave
                    // The window's palette draws a disabled button like an enabled one.
                    opacity: enabled ? 1.0 : 0.45
                    onClicked: sheet.model.handleSave()
                }
            }
        }
    }

    SettingsAlert {
        id: alert
        objectName: "configurationErrorAlert"
        title: "Configuration Error"
        message: sheet.model.errorMessage
        onDismissed: shown = false
    }
}
