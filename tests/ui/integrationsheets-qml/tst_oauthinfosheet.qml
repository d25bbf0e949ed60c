import QtQuick
import QtTest
import Lumenquay

// The OAuth information sheet: its texts for a server, the details box only
// with an error, the page opened through the app's opener, and Close.
Item {
    id: root
    width: 600
    height: 700

    Component {
        id: sheetComponent
        OAuthInfoView {
            width: 500
            height: 600
        }
    }

    SignalSpy { id: dismissedSpy; signalName: "dismissed" }

    TestCase {
        name: "OAuthInfoSheet"
        when: windowShown

        function open(name, error) {
            sheets.fresh()
            const sheet = createTemporaryObject(sheetComponent, root, {integrationName: name, lastError: error})
            verify(sheet)
            dismissedSpy.clear()
            dismissedSpy.target = sheet
            return sheet
        }

        function test_textsNameTheServer() {
            const sheet = open("Asana", "")
            compare(findChild(sheet, "oauthSummary").text,
                    "The Asana MCP server requires OAuth authentication to access your data securely.")
            compare(findChild(sheet, "oauthStep1").text,
                    "Click 'Open Authentication Page' below to visit the Asana login page")
            compare(findChild(sheet, "oauthStep2").text, "Log in to your Asana account")
            verify(!findChild(sheet, "oauthDetails").visible)
            sheet.integrationName = "Sentry"
            compare(findChild(sheet, "oauthStep2").text, "Log in to your Sentry account")
        }

        function test_detailsShowTheLastError() {
            const sheet = open("Linear", "OAuth authentication required for <b>Linear</b>")
            verify(findChild(sheet, "oauthDetails").visible)
            const error = findChild(sheet, "oauthLastError")
            compare(error.text, "OAuth authentication required for <b>Linear</b>")
            compare(error.textFormat, Text.PlainText)
        }

        // A long error is read whole: the box keeps its height and scrolls to
        // the last line, and the text can be selected for copying.
        function test_aLongErrorIsReadWhole() {
            const lines = []
            for (let i = 1; i <= 30; ++i)
                lines.push("line " + i + ": invalid_client, the server refused the registration")
            const sheet = open("Linear", lines.join("\n"))
            const scroll = findChild(sheet, "oauthDetailsScroll")
            verify(scroll, "the details scroll")
            const error = findChild(sheet, "oauthLastError")
            tryVerify(() => scroll.height > 0)
            verify(scroll.height <= 120, "the box keeps its height: " + scroll.height)
            const view = scroll.contentItem
            verify(view.contentHeight > view.height + 100, "more than the box shows: " + view.contentHeight)
            view.contentY = view.contentHeight - view.height
            const last = error.positionToRectangle(error.length)
            verify(last.y >= view.contentY && last.y + last.height <= view.contentY + view.height + 1,
                   "the last line comes into view")
            verify(error.readOnly)
            verify(error.selectByMouse)
            error.selectAll()
            compare(error.selectedText.replace(/\u2029/g, "\n"), lines.join("\n"))
        }

        function test_openTheProviderPageEachTime() {
            const sheet = open("linear", "")
            const button = findChild(sheet, "openAuthenticationPageButton")
            mouseClick(button)
            mouseClick(button)
            tryVerify(() => sheets.opened().length === 2, 5000)
            compare(sheets.opened()[0], "https://mcp.linear.app/authorize")
            compare(dismissedSpy.count, 0)
        }

        function test_unknownServerOpensNothing() {
            const sheet = open("My Server", "")
            mouseClick(findChild(sheet, "openAuthenticationPageButton"))
            wait(300)
            compare(sheets.opened().length, 0)
        }

        function test_close() {
            const sheet = open("Square", "")
            mouseClick(findChild(sheet, "oauthCloseButton"))
            compare(dismissedSpy.count, 1)
        }
    }
}
