import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Appearance section: the theme picker.
SettingsSection {
    title: "Appearance"
    subtitle: "Choose your preferred theme"

    SettingsRow {
        title: "Theme"
        description: "Switch between light, dark, sepia, and system theme"

        SettingsPicker {
            objectName: "themePicker"
            Layout.preferredWidth: 120
            model: ThemeManager.allThemes
            currentIndex: ThemeManager.currentTheme
            onActivated: (index) => ThemeManager.currentTheme = index
        }
    }
}
