import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The form for a server of the user's own: name, address (checked as it is
// typed), description and whether it needs a sign-in, with a security notice
// and example addresses; "Cancel" and "Add" on top. The form's values belong
// to the screen.
Rectangle {
    id: sheet
    objectName: "addCustomIntegrationSheet"

    required property MCPIntegrationsScreen screen

    color: Theme.windowBackground
    radius: 12

    function feedbackColor(name) {
        return name === "green" ? StatusColors.statusGreen
             : name === "orange" ? StatusColors.statusOrange : StatusColors.statusRed
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Button {
                objectName: "addSheetCancelButton"
                text: "Cancel"
                onClicked: sheet.screen.cancelAddSheet()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Add Custom Integration"
                font: Theme.typography.headline
                color: Theme.label
            }
            Button {
                objectName: "addSheetAddButton"
                text: "Add"
                highlighted: true
                enabled: sheet.screen.canAdd
                onClicked: sheet.screen.add()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.separator
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 24

                IntegrationCard {
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    shadow: false

                    Label {
                        text: "Integration Details"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.headline.pixelSize
                        font.weight: Font.DemiBold
                        color: Theme.label
                    }
                    ThemedTextField {
                        objectName: "customNameField"
                        Layout.fillWidth: true
                        placeholderText: "Integration Name"
                        text: sheet.screen.customName
                        onTextChanged: if (text !== sheet.screen.customName) sheet.screen.customName = text
                    }
                    ThemedTextField {
                        objectName: "customURLField"
                        Layout.fillWidth: true
                        placeholderText: "MCP Server URL"
                        text: sheet.screen.customURL
                        onTextChanged: if (text !== sheet.screen.customURL) sheet.screen.customURL = text
                    }
                    Label {
                        objectName: "urlValidationMessage"
                        Layout.fillWidth: true
                        visible: sheet.screen.hasURLValidationMessage
                        text: sheet.screen.urlValidationMessage
                        wrapMode: Text.Wrap
                        font: Theme.typography.captionText
                        color: sheet.feedbackColor(sheet.screen.urlValidationColor)
                    }
                    ThemedTextArea {
                        objectName: "customDescriptionField"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 2 * font.pixelSize * 1.5 + topPadding + bottomPadding
                        Layout.maximumHeight: 4 * font.pixelSize * 1.5 + topPadding + bottomPadding
                        placeholderText: "Description (optional)"
                        wrapMode: TextEdit.Wrap
                        text: sheet.screen.customDescription
                        onTextChanged: if (text !== sheet.screen.customDescription) sheet.screen.customDescription = text
                    }
                    ThemedSwitch {
                        objectName: "customRequiresAuthSwitch"
                        text: "Requires Authentication"
                        checked: sheet.screen.customRequiresAuth
                        onToggled: sheet.screen.customRequiresAuth = checked
                    }
                }

                IntegrationCard {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    fill: Theme.alpha(StatusColors.statusOrange, 0.1)
                    outline: Theme.alpha(StatusColors.statusOrange, 0.3)
                    shadow: false

                    RowLayout {
                        spacing: 12
                        SymbolIcon {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            symbol: "exclamationmark.triangle.fill"
                            color: StatusColors.statusOrange
                        }
                        Label {
                            text: "Important Security Information"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.typography.headline.pixelSize
                            font.weight: Font.DemiBold
                            color: StatusColors.statusOrange
                        }
                    }
                    Repeater {
                        model: ["• Only add MCP servers from organizations you trust",
                                "• Custom integrations have not been verified by Lumenquay",
                                "• The server may access data and take actions based on your permissions",
                                "• Review all tool requests carefully before allowing them"]
                        Label {
                            required property string modelData
                            Layout.fillWidth: true
                            text: modelData
                            wrapMode: Text.Wrap
                            font: Theme.typography.bodyText
                            color: Theme.secondaryLabel
                        }
                    }
                }

                IntegrationCard {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.bottomMargin: 44
                    shadow: false

                    Label {
                        text: "URL Examples"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.typography.headline.pixelSize
                        font.weight: Font.DemiBold
                        color: Theme.label
                    }
                    Label {
                        text: "Common MCP Server URL formats:"
                        font: Theme.typography.subheadline
                        color: Theme.secondaryLabel
                    }
                    Repeater {
                        // Only forms this build connects: an event stream over HTTP(S) whose
                        // path holds "/sse" (WebSocket addresses are refused).
                        model: [{ label: "HTTPS (Recommended):", sample: "https://mcp.example.com/sse" },
                                { label: "Local Development:", sample: "http://localhost:3000/sse" }]
                        ColumnLayout {
                            required property var modelData
                            spacing: 4
                            Label {
                                text: modelData.label
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.typography.bodyText.pixelSize
                                font.weight: Font.Medium
                                color: Theme.label
                            }
                            Label {
                                Layout.leftMargin: 16
                                text: modelData.sample
                                font.family: "monospace"
                                font.pixelSize: Theme.typography.bodyText.pixelSize
                                color: StatusColors.statusBlue
                            }
                        }
                    }
                }
            }
        }
    }
}
