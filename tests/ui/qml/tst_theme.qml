import QtQuick
import QtTest
import Lumenquay

// The window takes its colours from the theme the user picks.
TestCase {
    name: "Theme"
    when: windowShown

    property var mainWindow: null

    function initTestCase() {
        const component = Qt.createComponent("qrc:/qt/qml/Lumenquay/ui/main/Main.qml")
        verify(component.status === Component.Ready, component.errorString())
        mainWindow = component.createObject(null)
        verify(mainWindow)
    }

    function cleanupTestCase() {
        mainWindow.destroy()
    }

    function test_minimumSize() {
        compare(mainWindow.minimumWidth, 1247)
        compare(mainWindow.minimumHeight, 708)
        verify(mainWindow.width >= 1247)
        verify(mainWindow.height >= mainWindow.minimumHeight)
    }

    function test_windowFollowsTheChosenTheme_data() {
        return [
            { tag: "Dark", theme: ThemeManager.Dark, palette: ThemeManager.DarkPalette },
            { tag: "Sepia", theme: ThemeManager.Sepia, palette: ThemeManager.SepiaPalette },
            { tag: "Light", theme: ThemeManager.Light, palette: ThemeManager.LightPalette },
        ]
    }
    function test_windowFollowsTheChosenTheme(data) {
        ThemeManager.currentTheme = data.theme
        tryCompare(ThemeManager, "palette", data.palette)
        compare(Qt.colorEqual(mainWindow.color, Theme.windowBackground), true)
        compare(Qt.colorEqual(mainWindow.palette.windowText, Theme.label), true)
        compare(Theme.isDark, data.theme === ThemeManager.Dark)
        // The system green of the appearance, made as dark (light) as the palette's surfaces ask.
        verify(Theme.isDark ? StatusColors.statusGreen.hslLightness >= Qt.color("#30d158").hslLightness
                            : StatusColors.statusGreen.hslLightness < Qt.color("#34c759").hslLightness)
        verify(Math.abs(StatusColors.statusGreen.hslHue - Qt.color("#34c759").hslHue) < 0.02)
    }

    function test_themesAreListedInPickerOrder() {
        compare(ThemeManager.allThemes, ["Light", "Dark", "Sepia", "System"])
    }
}
