import QtQuick
import QtQuick.Controls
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

    Component {
        id: windowWithPopups
        ThemedWindow {
            property alias dialog: dialog
            property alias popup: popup
            width: 400
            height: 300
            visible: true
            ThemedDialog {
                id: dialog
                title: "Alert"
                Label { objectName: "dialogText"; text: "Held by a dialog" }
                footer: DialogButtonBox { Button { objectName: "dialogButton"; text: "OK" } }
            }
            ThemedPopup {
                id: popup
                contentItem: Column {
                    Label { objectName: "popupText"; text: "Held by a popup" }
                    Button { objectName: "popupButton"; text: "Close" }
                }
            }
        }
    }

    function findIn(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findIn(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // What a sheet or an alert holds takes the new palette while it is open:
    // Qt hands a changed palette to a popup but not on to its content.
    function test_openPopupsFollowTheTheme_data() {
        return [
            { tag: "Light to Dark", from: ThemeManager.Light, fromPalette: ThemeManager.LightPalette,
              to: ThemeManager.Dark, toPalette: ThemeManager.DarkPalette },
            { tag: "Dark to Sepia", from: ThemeManager.Dark, fromPalette: ThemeManager.DarkPalette,
              to: ThemeManager.Sepia, toPalette: ThemeManager.SepiaPalette },
        ]
    }
    function test_openPopupsFollowTheTheme(data) {
        ThemeManager.currentTheme = data.from
        tryCompare(ThemeManager, "palette", data.fromPalette)
        const window = createTemporaryObject(windowWithPopups, null)
        verify(window)
        window.dialog.open()
        window.popup.open()
        tryCompare(window.dialog, "opened", true)
        tryCompare(window.popup, "opened", true)
        ThemeManager.currentTheme = data.to
        tryCompare(ThemeManager, "palette", data.toPalette)
        const held = [[window.dialog.contentItem, "dialogText"], [window.popup.contentItem, "popupText"],
                      [window.dialog.footer, "dialogButton"], [window.popup.contentItem, "popupButton"]]
        for (const [root, name] of held) {
            const item = findIn(root, name)
            verify(item, name)
            const drawn = () => name.endsWith("Text") ? item.color : item.palette.buttonText
            tryVerify(() => Qt.colorEqual(drawn(), Theme.label), 1000, name + " " + drawn() + ", not " + Theme.label)
        }
    }

    function test_themesAreListedInPickerOrder() {
        compare(ThemeManager.allThemes, ["Light", "Dark", "Sepia", "System"])
    }
}
