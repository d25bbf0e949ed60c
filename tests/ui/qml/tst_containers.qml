import QtQuick
import QtTest
import Lumenquay

// The shared containers as a view builds them: the row's click area, the
// sidebar's minimum width, and the card following the theme.
Item {
    id: root
    width: 600
    height: 400

    MacOSSidebar {
        id: sidebar
        height: 300
        width: implicitWidth
        minimumWidth: 240
        Item { width: 50; height: 20 }
    }

    MacOSListRow {
        id: row
        x: 300
        width: 200
        isSelected: false
        contentItem: Item { implicitWidth: 20; implicitHeight: 20 }
    }

    GlassmorphicCard {
        id: card
        y: 200
        padding: 0
        Item { id: cardContent; implicitWidth: 120; implicitHeight: 40 }
    }

    SignalSpy { id: clicks; target: row; signalName: "clicked" }

    TestCase {
        name: "Containers"
        when: windowShown

        function test_rowRunsItsActionFromItsPadding() {
            compare(row.background.color.a, 0, "an unselected row is transparent")
            clicks.clear()
            mouseClick(row, 3, 3)   // inside the leading and top padding
            mouseClick(row, row.width - 3, row.height / 2)
            compare(clicks.count, 2)
            row.isSelected = true
            verify(row.background.color.a > 0)
            row.isSelected = false
        }

        function test_narrowContentStillGetsTheMinimumWidth() {
            compare(sidebar.width, 240)
        }

        function test_cardWithoutPaddingCoversItsContent() {
            compare(card.width, cardContent.width)
            compare(card.height, cardContent.height)
            compare(card.background.width, card.width)
        }

        function test_cardFollowsTheTheme_data() {
            return [
                { tag: "Light", theme: ThemeManager.Light, base: Qt.rgba(0.95, 0.95, 0.97, 1) },
                { tag: "Sepia", theme: ThemeManager.Sepia, base: Qt.rgba(0.92, 0.88, 0.80, 1) },
                // System draws the card the desktop prefers, like the window.
                { tag: "System", theme: ThemeManager.System, base: null },
            ]
        }
        function test_cardFollowsTheTheme(data) {
            ThemeManager.currentTheme = data.theme
            tryVerify(function() {
                const base = data.base || (ThemeManager.isDark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0.95, 0.95, 0.97, 1))
                const c = card.glass.base
                return Math.abs(c.r - base.r) < 0.01 && Math.abs(c.g - base.g) < 0.01
                    && Math.abs(c.b - base.b) < 0.01 && Math.abs(c.a - base.a) < 0.01
            })
        }
    }
}
