import QtQuick
import QtQuick.Controls
import QtTest
import Lumenquay

// The integrations page as the user drives it: the add sheet's checks, Add,
// Cancel and a refused add; a server of the user's own connected, its tools
// shown, disconnected and removed, one of them through the OAuth sign-in (its
// token is gone from the keyring with it); the search field; the notice of a
// stored list that cannot be read.
Item {
    id: root
    width: 1500
    height: 1000

    Component {
        id: pageComponent
        IntegrationsView {
            width: 1500
            height: 1000
            mcpService: rig.service
        }
    }

    TestCase {
        name: "IntegrationsView"
        when: windowShown

        property var page

        function init() {
            verify(rig.peersRunning, "the MCP peers run (npm ci in tests/peers)")
            rig.fresh()
            page = createTemporaryObject(pageComponent, root)
            verify(page)
        }
        function cleanup() {
            page = null
            rig.release()
        }

        // Items of the page, or of its sheets and alerts on the overlay.
        function item(name) {
            const found = findChild(page, name) || findChild(root.Overlay.overlay, name)
            verify(found, name)
            return found
        }
        function visibleRow(prefix) {
            return findChild(page, prefix)
        }
        function type(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Backspace)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        // Scrolls the page so that an item of it is on screen.
        function reveal(target) {
            const flick = findChild(page, "integrationsScroll").contentItem
            if (!flick.contentItem || !isAncestor(flick.contentItem, target))
                return
            wait(50) // new rows take their place in the grid first
            const top = target.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(top - 20, flick.contentHeight - flick.height))
            wait(50)
        }
        function isAncestor(ancestor, item) {
            for (let p = item.parent; p; p = p.parent)
                if (p === ancestor)
                    return true
            return false
        }
        function press(target) {
            verify(target.visible && target.enabled, target.objectName + " can be pressed")
            reveal(target)
            mouseClick(target)
        }
        function openSheet() {
            press(item("addCustomIntegrationButton"))
            tryVerify(() => page.screen.showingCustomIntegration, 3000, "the screen opens the sheet")
            tryCompare(item("addSheetPopup"), "opened", true)
        }
        function addServer(name, url, requiresAuth) {
            openSheet()
            type(item("customNameField"), name)
            type(item("customURLField"), url)
            if (item("customRequiresAuthSwitch").checked !== requiresAuth)
                mouseClick(item("customRequiresAuthSwitch"))
            press(item("addSheetAddButton"))
            tryCompare(item("addSheetPopup"), "visible", false)
        }

        function test_addSheetChecksTheAddress() {
            openSheet()
            const add = item("addSheetAddButton")
            const message = item("urlValidationMessage")
            verify(!add.enabled)
            type(item("customNameField"), "Mine")
            verify(!add.enabled)
            type(item("customURLField"), "ftp://x")
            compare(message.text, "URL scheme must be one of: https, http")
            verify(message.visible)
            verify(!add.enabled)
            type(item("customURLField"), "http://127.0.0.1/sse")
            compare(message.text, "Warning: Using non-secure connection. Consider HTTPS for production.")
            verify(Qt.colorEqual(message.color, StatusColors.statusOrange))
            verify(add.enabled)
            type(item("customURLField"), "https://mcp.example.com/sse")
            verify(!message.visible)
            verify(add.enabled)
            type(item("customDescriptionField"), "ours")
            mouseClick(item("customRequiresAuthSwitch"))

            // Cancel stores nothing and the sheet opens empty again.
            press(item("addSheetCancelButton"))
            tryCompare(item("addSheetPopup"), "visible", false)
            compare(rig.customCount(), 0)
            openSheet()
            compare(item("customNameField").text, "")
            compare(item("customURLField").text, "")
            compare(item("customDescriptionField").text, "")
            verify(item("customRequiresAuthSwitch").checked)
            verify(!item("urlValidationMessage").visible)
        }

        function test_refusedAddKeepsTheSheet() {
            openSheet()
            type(item("customNameField"), "Linear")
            type(item("customURLField"), "https://mcp.example.com/sse")
            press(item("addSheetAddButton"))
            const alert = item("addErrorAlert")
            tryCompare(alert, "opened", true)
            compare(item("alertMessage").text,
                    "Tool execution failed: An integration with the name 'Linear' already exists")
            verify(item("addSheetPopup").visible)
            compare(item("customNameField").text, "Linear")
            compare(rig.customCount(), 0)
        }

        // A stored list that cannot be read: the notice says so, an add is
        // refused with the same words, and a new list takes adds again.
        function test_unreadableListNotice() {
            page.destroy()
            wait(0)
            rig.fresh("{broken")
            page = createTemporaryObject(pageComponent, root)
            const notice = item("customListNotice")
            verify(notice.visible)
            verify(item("customListMessage").text.indexOf("could not be read") >= 0)
            openSheet()
            type(item("customNameField"), "Mine")
            type(item("customURLField"), "https://mcp.example.com/sse")
            press(item("addSheetAddButton"))
            tryCompare(item("addErrorAlert"), "opened", true)
            compare(item("alertMessage").text, "Tool execution failed: " + item("customListMessage").text)
            mouseClick(item("alertOkButton"))
            tryCompare(item("addErrorAlert"), "opened", false)
            press(item("addSheetCancelButton"))
            tryCompare(item("addSheetPopup"), "visible", false)

            press(item("startNewCustomListButton"))
            tryVerify(() => !notice.visible)
            addServer("Mine", "https://mcp.example.com/sse", false)
            compare(rig.customCount(), 1)
        }

        function test_plainServerConnectsAndGoes() {
            addServer("Mine", rig.sseUrl, false)
            const row = visibleRow("customRow:Mine")
            verify(row)
            compare(item("customCount").text, "1")

            press(findChild(row, "connectButton:" + row.row.name))
            const card = function () { return findChild(page, "connectedCard:Mine") }
            tryVerify(() => card() && card().visible, 10000)
            tryVerify(() => findChild(card(), "toolsLabel").text !== "1 tools available", 10000)
            // Rows are drawn anew as the service changes.
            compare(findChild(visibleRow("customRow:Mine"), "toolCount").text,
                    findChild(card(), "toolsLabel").text.replace(" available", ""))
            verify(page.screen.connectedCards[0].chips.indexOf("add") >= 0)

            press(findChild(card(), "cardDisconnect:" + card().server.name))
            tryVerify(() => !card())
            press(findChild(visibleRow("customRow:Mine"), "removeButton:Mine"))
            tryVerify(() => !visibleRow("customRow:Mine"))
            compare(rig.customCount(), 0)
        }

        function test_signedInServerConnectsAndItsTokenGoes() {
            addServer("Guarded", rig.oauthUrl, true)
            const row = visibleRow("customRow:Guarded")
            verify(findChild(row, "infoButton:Guarded").visible)
            press(findChild(row, "connectButton:" + row.row.name))
            const card = function () { return findChild(page, "connectedCard:Guarded") }
            tryVerify(() => card() && card().visible, 20000)
            tryVerify(() => card() && findChild(card(), "toolsLabel").text === "2 tools available", 10000)
            compare(page.screen.connectedCards[0].chips, ["add", "whoami"])
            verify(rig.hasStoredToken("Guarded"))
            compare(page.screen.lastError, "")

            press(findChild(card(), "cardDisconnect:" + card().server.name))
            tryVerify(() => !card())
            press(findChild(visibleRow("customRow:Guarded"), "removeButton:Guarded"))
            tryVerify(() => !visibleRow("customRow:Guarded"))
            verify(!rig.hasStoredToken("Guarded"))
        }

        function test_searchNarrowsTheRows() {
            verify(findChild(page, "serverRow:Asana"))
            type(item("integrationsSearchField"), "linear")
            tryVerify(() => !findChild(page, "serverRow:Asana"))
            verify(findChild(page, "serverRow:Linear"))
            verify(!findChild(page, "localRow:Notion"))
            type(item("integrationsSearchField"), "")
            tryVerify(() => findChild(page, "serverRow:Asana"))
            verify(findChild(page, "localRow:Notion"))
        }
    }
}
