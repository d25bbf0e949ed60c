import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The account panel at the foot of the sidebar: the signed-in user with the
// plan, the update state and, on the free plan, the upgrade prompt. The
// sidebar is dark in every theme, so the panel draws in white.
ColumnLayout {
    id: panel
    objectName: "accountPanel"

    property alias user: account.user
    readonly property alias account: account
    // A tap on the panel that none of its buttons or rows takes.
    signal tapped()

    spacing: 8

    AccountPanel {
        id: account
    }

    Component.onCompleted: account.appeared()

    TapHandler {
        onTapped: panel.tapped()
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 3
        Layout.rightMargin: 3
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 12

        Item {
            implicitWidth: 40
            implicitHeight: 40
            AvatarImage {
                objectName: "accountAvatar"
                anchors.fill: parent
                source: account.avatarSource
                placeholderColor: StatusColors.onDarkSurfaces.systemGray
            }
            Rectangle {
                anchors.fill: parent
                radius: 20
                antialiasing: true
                color: "transparent"
                border.width: 1
                border.color: Theme.alpha(StatusColors.systemGray, 0.5)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "accountName"
                Layout.fillWidth: true
                text: account.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.typography.headline
                color: Theme.white
            }
            Label {
                objectName: "accountEmail"
                Layout.fillWidth: true
                visible: account.hasEmail
                text: account.email
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.typography.captionText
                color: Theme.alpha(Theme.white, 0.6)
            }
            Label {
                objectName: "accountBadge"
                text: account.badgeText
                leftPadding: 6
                rightPadding: 6
                topPadding: 2
                bottomPadding: 2
                font: Theme.typography.caption2
                color: Theme.white
                background: Rectangle {
                    radius: height / 2
                    antialiasing: true
                    color: Theme.fillUnderWhite(StatusColors.onDarkSurfaces.tones[account.badgeTone])
                }
            }
        }
    }

    AbstractButton {
        id: checkUpdates
        objectName: "accountCheckForUpdates"
        visible: UpdateManager.canCheckForUpdates
        Layout.fillWidth: true
        leftPadding: 3
        rightPadding: 3
        topPadding: 6
        bottomPadding: 6
        onClicked: UpdateManager.checkForUpdates()
        contentItem: RowLayout {
            spacing: 8
            SymbolIcon {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                symbol: "info.circle.fill"
                color: StatusColors.onDarkSurfaces.statusBlue
            }
            Label {
                Layout.fillWidth: true
                text: "Check for Updates"
                font: Theme.typography.subheadline
                color: Theme.alpha(Theme.white, 0.6)
            }
            SymbolIcon {
                Layout.preferredWidth: 10
                Layout.preferredHeight: 10
                symbol: "chevron.right"
                color: Theme.alpha(Theme.white, 0.6)
            }
        }
        background: Rectangle {
            radius: 6
            antialiasing: true
            color: Theme.alpha(StatusColors.statusBlue, 0.1)
        }
    }

    RowLayout {
        objectName: "accountUpToDate"
        visible: !UpdateManager.canCheckForUpdates
        Layout.fillWidth: true
        Layout.leftMargin: 3
        Layout.rightMargin: 3
        spacing: 8
        SymbolIcon {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            symbol: "checkmark.circle.fill"
            color: StatusColors.onDarkSurfaces.statusGreen
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: "Up to date"
                font: Theme.typography.subheadline
                color: Theme.alpha(Theme.white, 0.6)
            }
            Label {
                objectName: "accountVersion"
                text: account.versionLine
                font: Theme.typography.caption2
                color: Theme.alpha(Theme.white, 0.42)
            }
        }
    }

    Pane {
        objectName: "upgradePrompt"
        visible: account.showsUpgradePrompt
        Layout.fillWidth: true
        padding: 8
        background: Rectangle {
            radius: 8
            antialiasing: true
            color: Theme.alpha(StatusColors.systemGray, 0.1)
        }

        ColumnLayout {
            width: parent.width
            spacing: 8

            AbstractButton {
                id: upgrade
                objectName: "upgradeButton"
                Layout.fillWidth: true
                topPadding: 4
                bottomPadding: 4
                onClicked: account.openUpgradePage()
                contentItem: Item {
                    implicitHeight: upgradeRow.implicitHeight
                    RowLayout {
                        id: upgradeRow
                        anchors.centerIn: parent
                        spacing: 6
                        SymbolIcon {
                            Layout.preferredWidth: 14
                            Layout.preferredHeight: 14
                            symbol: "arrow.up.circle.fill"
                            color: StatusColors.onDarkSurfaces.statusBlue
                        }
                        Label {
                            text: "Upgrade"
                            font: Theme.typography.subheadline
                            color: StatusColors.onDarkSurfaces.statusBlue
                        }
                    }
                }
                background: Rectangle {
                    radius: 6
                    antialiasing: true
                    color: Theme.alpha(StatusColors.statusBlue, upgrade.down ? 0.25 : 0.15)
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: account.benefits
                    AbstractButton {
                        required property var modelData
                        objectName: "benefit:" + modelData.id
                        Layout.fillWidth: true
                        onClicked: account.trackBenefitViewed(modelData.id)
                        contentItem: RowLayout {
                            spacing: 6
                            SymbolIcon {
                                Layout.preferredWidth: 12
                                Layout.preferredHeight: 12
                                symbol: modelData.symbol
                                color: Theme.alpha(Theme.white, 0.6)
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData.text
                                elide: Text.ElideRight
                                font: Theme.typography.captionText
                                color: Theme.alpha(Theme.white, 0.6)
                            }
                        }
                        background: Item {}
                    }
                }
            }
        }
    }
}
