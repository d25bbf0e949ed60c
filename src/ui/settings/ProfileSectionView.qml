import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Profile section: the signed-in user's picture, name, e-mail, plan, phone
// and the date the account was made.
SettingsSection {
    id: section

    property alias user: profile.user
    readonly property alias hasUser: profile.hasUser

    title: "Profile"
    subtitle: "Your account information"

    ProfileSection {
        id: profile
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        Item {
            implicitWidth: 60
            implicitHeight: 60
            Rectangle {
                anchors.fill: parent
                radius: 30
                antialiasing: true
                color: Theme.alpha(SettingsPalette.accent, 0.2)
            }
            AvatarImage {
                objectName: "profileAvatar"
                anchors.fill: parent
                source: profile.avatarSource
                placeholderColor: SettingsPalette.accent
                placeholderSize: 30
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "profileName"
                Layout.fillWidth: true
                text: profile.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.typography.title2.pixelSize
                font.weight: Font.DemiBold
                color: SettingsPalette.primaryText
            }
            Label {
                objectName: "profileEmail"
                Layout.fillWidth: true
                visible: profile.hasEmail
                text: profile.email
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.typography.bodyText
                color: SettingsPalette.secondaryText
            }
            RowLayout {
                objectName: "profileBadge"
                visible: profile.hasBadge
                spacing: 4
                SymbolIcon {
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    symbol: profile.badgeSymbol
                    color: StatusColors.tones[profile.badgeTone]
                }
                Label {
                    text: profile.badgeLabel
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 2
                    bottomPadding: 2
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.typography.captionText.pixelSize
                    font.weight: Font.Medium
                    color: StatusColors.tones[profile.badgeTone]
                    background: Rectangle {
                        radius: 4
                        antialiasing: true
                        color: Theme.alpha(StatusColors.tones[profile.badgeTone], 0.1)
                    }
                }
            }
        }
    }

    Rectangle {
        visible: profile.hasDetails
        Layout.fillWidth: true
        implicitHeight: 1
        color: SettingsPalette.divider
    }

    ColumnLayout {
        visible: profile.hasDetails
        Layout.fillWidth: true
        spacing: 8

        ProfileDetailRow {
            objectName: "phoneRow"
            visible: profile.hasPhone
            symbol: "phone.fill"
            label: "Phone"
            value: profile.phone
        }
        ProfileDetailRow {
            objectName: "memberSinceRow"
            visible: profile.hasMemberSince
            symbol: "calendar.badge.plus"
            label: "Member since"
            value: profile.memberSince
        }
    }
}
