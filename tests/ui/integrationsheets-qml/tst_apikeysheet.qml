import QtQuick
import QtTest
import Lumenquay

// The API-key sheet over a scripted keyring: a key typed and saved, the eye
// button, Cancel and the close button, a save stopped by closing, the OAuth
// option that stays off, the sheet without a keyring, and a failed save's alert.
Item {
    id: root
    width: 600
    height: 700

    Component {
        id: sheetComponent
        APIKeyConfigurationView {
            width: 500
            height: 600
        }
    }

    SignalSpy { id: completedSpy; signalName: "completed" }
    SignalSpy { id: dismissedSpy; signalName: "dismissed" }

    TestCase {
        name: "APIKeySheet"
        when: windowShown

        function open(name, keyringAvailable) {
            sheets.fresh(keyringAvailable === undefined ? true : keyringAvailable)
            return openAgain(name)
        }

        function openAgain(name) {
            const sheet = createTemporaryObject(sheetComponent, root,
                                                {presenter: sheets.presenter(), integration: sheets.item(name)})
            verify(sheet)
            completedSpy.clear()
            dismissedSpy.clear()
            completedSpy.target = sheet
            dismissedSpy.target = sheet
            return sheet
        }

        function typeKey(sheet, text) {
            return typeInto(findChild(sheet, "apiKeyField"), text)
        }

        function typeInto(field, text) {
            field.forceActiveFocus()
            keySequence("Ctrl+A")
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
            return field
        }

        function test_storedKeyIsShownMasked() {
            sheets.fresh()
            sheets.store("brave-search", "bk-stored")
            const sheet = openAgain("Brave Search")
            const field = findChild(sheet, "apiKeyField")
            compare(field.text, "bk-stored")
            compare(field.echoMode, TextInput.Password)
            verify(findChild(sheet, "keyStoredRow").visible)
            verify(findChild(sheet, "apiKeySaveButton").enabled)
            compare(findChild(sheet, "apiKeyTitle").text, "Configure Brave Search")
        }

        // The integrations screen hands its row over as a script object.
        function test_theScreensRowOpensItsSheet() {
            sheets.fresh()
            const sheet = createTemporaryObject(sheetComponent, root,
                                                {presenter: sheets.presenter(),
                                                 integration: {name: "Brave Search", authType: "apiKey", isEnabled: true}})
            verify(sheet)
            compare(findChild(sheet, "apiKeyTitle").text, "Configure Brave Search")
            verify(findChild(sheet, "apiKeyField").visible)
        }

        function test_saveStoresTheTypedKey() {
            const sheet = open("Firecrawl")
            const save = findChild(sheet, "apiKeySaveButton")
            verify(!save.enabled)
            typeKey(sheet, " fc-123 ")
            verify(save.enabled)
            mouseClick(save)
            completedSpy.wait(2000)
            compare(completedSpy.signalArguments[0][0], true)
            compare(dismissedSpy.count, 0)
            compare(sheets.stored("firecrawl"), "fc-123")
            verify(sheets.enabled("Firecrawl"))
        }

        function test_eyeButtonShowsTheSameText() {
            const sheet = open("Notion")
            const field = typeKey(sheet, "secret_x")
            const symbol = findChild(sheet, "revealKeySymbol")
            compare(symbol.symbol, "eye")
            mouseClick(findChild(sheet, "revealKeyButton"))
            compare(field.echoMode, TextInput.Normal)
            compare(symbol.symbol, "eye.slash")
            compare(field.text, "secret_x")
            verify(findChild(sheet, "extraField").visible)
        }

        function test_cancelAndCloseSaveNothing_data() {
            return [{tag: "Cancel", button: "apiKeyCancelButton"}, {tag: "close", button: "apiKeyCloseButton"}]
        }
        function test_cancelAndCloseSaveNothing(data) {
            const sheet = open("Firecrawl")
            typeKey(sheet, "fc-1")
            mouseClick(findChild(sheet, data.button))
            compare(dismissedSpy.count, 1)
            wait(50)
            compare(completedSpy.count, 0)
            compare(sheets.storedCount(), 0)
        }

        // The screen closes the sheet while the save waits for its turn.
        function test_closingStopsAPendingSave() {
            const sheet = open("Firecrawl")
            typeKey(sheet, "fc-1")
            sheet.model.handleSave()
            verify(sheet.model.isLoading)
            sheet.close()
            wait(50)
            compare(completedSpy.count, 0)
            compare(dismissedSpy.count, 1)
            compare(sheets.storedCount(), 0)
            verify(!sheets.enabled("Firecrawl"))
            verify(!findChild(sheet, "configurationErrorAlert").visible)
        }

        function test_oauthStaysOff() {
            const sheet = open("Slack")
            const authorize = findChild(sheet, "apiKeySaveButton")
            compare(authorize.text, "Authorize")
            verify(!authorize.enabled)
            const note = findChild(sheet, "oauthUnavailable")
            verify(note.visible)
            verify(note.text.indexOf("not available") >= 0)
            verify(!findChild(sheet, "apiKeyField").visible)
            compare(sheets.storedCount(), 0)
        }

        function test_noKeyringSaysSoInsteadOfSaving() {
            const sheet = open("Brave Search", false)
            verify(findChild(sheet, "keyringUnavailable").visible)
            verify(findChild(sheet, "keyringMessage").text.indexOf("Secret Service") >= 0)
            typeKey(sheet, "bk")
            verify(!findChild(sheet, "apiKeySaveButton").enabled)
            verify(findChild(sheet, "securityText").text.indexOf("system keyring (Secret Service)") >= 0)
        }

        function test_failedSaveShowsTheAlert() {
            const sheet = open("Notion")
            sheets.refuseWrite("notion-database-id")
            typeKey(sheet, "secret_n")
            typeInto(findChild(sheet, "extraField"), "db-1")
            mouseClick(findChild(sheet, "apiKeySaveButton"))
            const alert = findChild(sheet, "configurationErrorAlert")
            tryVerify(() => alert.visible)
            compare(alert.title, "Configuration Error")
            compare(alert.message, "Failed to store database ID securely. Nothing was saved; Notion is as it was.")
            compare(completedSpy.count, 0)
            compare(sheets.storedCount(), 0)
            // The sheet stays open with its fields for another try.
            compare(findChild(sheet, "apiKeyField").text, "secret_n")
            verify(findChild(sheet, "apiKeySaveButton").visible)
        }
    }
}
