import QtQuick
import QtTest
import Lumenquay

// The chat box against the backend double: a conversation, the approval
// card approved or denied with its results, an agent suggestion, a failing
// tool, a card that outlives a lost connection, a refused send, and a reply
// too long to lay out at once.
Item {
    id: root
    width: 1500
    height: 900

    Component {
        id: boxComponent
        MainChatBoxView {
            width: 760
            height: 900
            chatController: session.chatController
            zudiController: session.zudiController
        }
    }

    Component {
        id: pageComponent
        ZudiControlAndTranscriptionView {
            width: 1500
            height: 900
            zudiController: session.zudiController
            transcriptionViewModel: session.transcriptionViewModel
            localToolManager: session.localToolManager
            externalChatController: session.chatController
        }
    }

    Component {
        id: draftsComponent
        LiveCallDrafts {
            zudiController: session.zudiController
        }
    }

    // The call page as the window holds it: made by a loader, which sizes it
    // once it is made, and made again after a visit to another page.
    Loader {
        id: pageHost
        property LiveCallDrafts drafts
        width: 1500
        height: 900
        active: false
        sourceComponent: ZudiControlAndTranscriptionView {
            zudiController: session.zudiController
            transcriptionViewModel: session.transcriptionViewModel
            localToolManager: session.localToolManager
            externalChatController: session.chatController
            drafts: pageHost.drafts
        }
    }

    TestCase {
        name: "ChatBox"
        when: windowShown

        function init() {
            verify(session.fresh())
        }
        function cleanup() {
            pageHost.active = false
            pageHost.drafts = null
            pageHost.width = 1500
            pageHost.height = 900
            session.release()
        }

        // The visible items of that name, in the order they are drawn.
        function visibleItems(parent, name) {
            const found = []
            const walk = item => {
                if (!item.visible)
                    return
                if (item.objectName === name)
                    found.push(item)
                // A list property, not an array: copied before it is sorted.
                const children = []
                for (let i = 0; i < item.children.length; ++i)
                    children.push(item.children[i])
                children.sort((a, b) => a.y - b.y)
                for (let i = 0; i < children.length; ++i)
                    walk(children[i])
            }
            walk(parent)
            return found
        }
        // Texts in the order they stand on screen, once the layout has placed them.
        function tryTexts(parent, name, expected) {
            const texts = () => visibleItems(parent, name).map(label => label.text)
            for (let i = 0; i < 50 && JSON.stringify(texts()) !== JSON.stringify(expected); ++i)
                wait(100)
            compare(texts(), expected)
        }
        function bubbleTexts(box) {
            return visibleItems(findChild(box, "chatMessages"), "bubbleText").map(label => label.text)
        }
        function lastBubbleText(box) {
            const texts = bubbleTexts(box)
            return texts.length ? texts[texts.length - 1] : ""
        }
        function send(box, text) {
            findChild(box, "chatInput").text = text
            mouseClick(findChild(box, "sendButton"))
        }
        function liveBox() {
            const box = createTemporaryObject(boxComponent, root)
            verify(box)
            verify(session.startCall())
            tryVerify(() => !box.model.isChatUnavailable)
            return box
        }
        function card(box) {
            const cards = visibleItems(box, "toolApprovalCard")
            return cards.length === 1 ? cards[0] : null
        }

        // Waits until the list no longer moves, also by its own scrolling.
        function atRest(list) {
            let last = NaN
            tryVerify(() => {
                const still = !list.moving && list.contentY === last
                last = list.contentY
                return still
            }, 5000, "the list at rest")
        }

        function test_typeAndSeeTheAnswer() {
            const box = liveBox()
            compare(findChild(box, "emptyStateTitle").text, "Start a conversation")
            session.replyWith("Dana wants the quote by Friday.") // answers after a moment
            send(box, "  What did Dana ask for?  ")
            compare(findChild(box, "chatInput").text, "")
            tryVerify(() => bubbleTexts(box).length >= 1)
            tryCompare(box.model, "isLoading", false)
            tryVerify(() => lastBubbleText(box) === "Dana wants the quote by Friday.")
            compare(bubbleTexts(box), ["What did Dana ask for?", "Dana wants the quote by Friday."])
        }

        function test_thinkingThenTheAnswer() {
            const box = liveBox()
            verify(session.replyWith("Echo, a moment later: Hello", 700))
            send(box, "Hello")
            // "Thinking..." stands until the backend's answer takes its place.
            tryVerify(() => lastBubbleText(box) === "Thinking...")
            verify(box.model.isLoading)
            compare(box.model.sendButtonSymbol, "progress")
            tryVerify(() => lastBubbleText(box) === "Echo, a moment later: Hello")
            compare(bubbleTexts(box), ["Hello", "Echo, a moment later: Hello"])
        }

        function test_approveAndSeeTheResults() {
            const box = liveBox()
            verify(session.replyWithTools())
            send(box, "Look up Acme")
            tryVerify(() => card(box) !== null)
            const pending = card(box)
            compare(findChild(pending, "approvalTitle").text, "Permission Required")
            compare(visibleItems(pending, "toolZudiCard").length, 2)
            tryTexts(pending, "toolLabel", ["Web Search", "Firecrawl Scrape"])

            mouseClick(findChild(pending, "approveButton"))
            tryVerify(() => card(box) === null)
            tryVerify(() => visibleItems(box, "toolResultsHeader").length === 1, 10000)
            compare(visibleItems(box, "toolResultsTitle")[0].text, "Tool Results (2)")
            compare(visibleItems(box, "toolResultCard").length, 0)
            // The agent's answer to the results scrolls the list to it: the
            // header is pressed once the list is at rest, not while it moves.
            tryVerify(() => lastBubbleText(box) === "Read 2 tool results")
            atRest(findChild(box, "chatMessages"))
            mouseClick(visibleItems(box, "toolResultsHeader")[0])
            tryVerify(() => visibleItems(box, "toolResultCard").length === 2)
            tryTexts(box, "resultStatus", ["Success", "Failed"])
            // The failing scrape's text, shortened, is on its card.
            compare(visibleItems(box, "resultText")[1].text,
                    "Tool execution failed: Network error: The request timed out.")
            // The agent got both results and answered.
            tryVerify(() => session.reportedResults().length === 2)
            tryVerify(() => lastBubbleText(box) === "Read 2 tool results")
            compare(session.runs("brave_web_search"), 1)
            compare(session.runs("firecrawl_scrape"), 1)
        }

        function test_denyRemovesTheRequest() {
            const box = liveBox()
            verify(session.replyWithTools())
            send(box, "Look up Acme")
            tryVerify(() => card(box) !== null)
            mouseClick(findChild(card(box), "denyButton"))
            tryVerify(() => card(box) === null)
            compare(bubbleTexts(box), ["Look up Acme"])
            wait(200)
            compare(session.runs("brave_web_search"), 0)
            compare(session.reportedResults().length, 0)
        }

        function test_agentSuggestion() {
            const box = liveBox()
            verify(session.suggest())
            tryVerify(() => card(box) !== null)
            const suggestion = card(box)
            compare(findChild(suggestion, "approvalTitle").text, "Agent Suggestion")
            // The chat's own heading in bold, the backend's reason as it came:
            // no Markdown asterisks on screen.
            const leads = visibleItems(findChild(box, "chatMessages"), "bubbleLead")
            compare(leads.length, 1)
            compare(leads[0].text, "💡 Agent Suggestion")
            compare(leads[0].font.weight, Font.Bold)
            verify(bubbleTexts(box).indexOf("Dana mentioned a competitor") >= 0)
            verify(bubbleTexts(box).every(text => text.indexOf("**") < 0))
            compare(findChild(suggestion, "approveButton").text, "Execute")
            compare(findChild(suggestion, "denyButton").text, "Dismiss")
            mouseClick(findChild(suggestion, "approveButton"))
            tryVerify(() => session.reportedResults().length === 1)
            compare(session.runs("brave_web_search"), 1)
        }

        // The connection goes while a card waits: the card stays and still
        // runs its calls once the session is back.
        function test_approvalSurvivesALostConnection() {
            const box = liveBox()
            verify(session.replyWithTools())
            send(box, "Look up Acme")
            tryVerify(() => card(box) !== null)
            verify(session.drop())
            tryVerify(() => !session.sessionReady())
            tryVerify(() => session.sessionReady(), 15000)
            verify(card(box) !== null)
            mouseClick(findChild(card(box), "approveButton"))
            tryVerify(() => session.reportedResults().length === 2, 10000)
        }

        // The call page shown anew (its loader makes it again) keeps the
        // conversation and its waiting card, and asks for no history; the
        // notes stay while the page's tabs change.
        function test_pageShownAgainKeepsTheCard() {
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            verify(session.startCall())
            const box = findChild(page, "chatColumn")
            tryVerify(() => !box.model.isChatUnavailable)
            verify(session.replyWithTools())
            send(box, "Look up Acme")
            tryVerify(() => card(box) !== null)
            const requests = session.historyRequests()

            mouseClick(findChild(page, "tab:Comments"))
            waitForRendering(page) // the tab's content is laid out before it is clicked
            mouseClick(findChild(page, "addFirstComment"))
            tryVerify(() => findChild(page, "commentForm").visible)
            waitForRendering(page)
            findChild(page, "commentEditor").text = "  Quote by Friday  "
            mouseClick(findChild(page, "addComment"))
            tryVerify(() => visibleItems(page, "commentText").length === 1)
            mouseClick(findChild(page, "tab:Summary"))
            mouseClick(findChild(page, "tab:Comments"))
            tryVerify(() => visibleItems(page, "commentText").length === 1)
            compare(visibleItems(page, "commentText")[0].text, "Quote by Friday")

            page.destroy()
            wait(50)
            const again = createTemporaryObject(pageComponent, root)
            const boxAgain = findChild(again, "chatColumn")
            tryVerify(() => card(boxAgain) !== null)
            wait(300)
            compare(session.historyRequests(), requests)
            verify(card(boxAgain) !== null)
            compare(bubbleTexts(boxAgain), ["Look up Acme", "Let me look that up."])
        }

        // What the user left on the call page comes back with the page (the
        // chat's banner sends the user to Integrations mid-call): the notes,
        // a note being written, the unsent chat text and the conversation's
        // place. The next call starts without them.
        function test_draftsOutliveThePage() {
            const drafts = createTemporaryObject(draftsComponent, root)
            let page = createTemporaryObject(pageComponent, root, {drafts: drafts})
            verify(session.startCall())
            let box = findChild(page, "chatColumn")
            tryVerify(() => !box.model.isChatUnavailable)
            const filler = "\nand more".repeat(5)
            for (let i = 1; i <= 6; ++i) {
                send(box, "Question " + i + filler)
                tryVerify(() => lastBubbleText(box) === "Echo: Question " + i + filler, 5000)
                tryCompare(box.model, "isLoading", false)
            }
            let list = findChild(box, "chatMessages")
            verify(list.contentHeight > list.height * 1.5, "a conversation longer than the view")
            wait(400) // the last answer has scrolled into view
            list.positionViewAtIndex(3, ListView.Beginning)
            tryCompare(drafts.chatPlace, "keptRow", 3)

            mouseClick(findChild(page, "tab:Comments"))
            waitForRendering(page)
            mouseClick(findChild(page, "addFirstComment"))
            tryVerify(() => findChild(page, "commentForm").visible)
            findChild(page, "commentEditor").text = "Quote by Friday"
            mouseClick(findChild(page, "addComment"))
            tryVerify(() => visibleItems(page, "commentText").length === 1)
            mouseClick(findChild(page, "openCommentForm"))
            tryVerify(() => findChild(page, "commentForm").visible)
            findChild(page, "commentEditor").text = "Ask about the se"
            findChild(box, "chatInput").text = "And what about the"

            page.destroy()
            wait(50)
            compare(drafts.chatPlace.keptRow, 3)
            page = createTemporaryObject(pageComponent, root, {drafts: drafts})
            box = findChild(page, "chatColumn")
            list = findChild(box, "chatMessages")
            compare(findChild(box, "chatInput").text, "And what about the")
            tryVerify(() => list.indexAt(list.width / 2, Math.max(list.contentY, list.originY) + 1) === 3)
            verify(!list.atYBeginning)
            mouseClick(findChild(page, "tab:Comments"))
            tryVerify(() => visibleItems(page, "commentText").length === 1)
            compare(visibleItems(page, "commentText")[0].text, "Quote by Friday")
            verify(findChild(page, "commentForm").visible)
            compare(findChild(page, "commentEditor").text, "Ask about the se")

            // Left at the newest messages, the page comes back there.
            list.positionViewAtEnd()
            tryCompare(drafts.chatPlace, "keptRow", -1)
            page.destroy()
            wait(50)
            page = createTemporaryObject(pageComponent, root, {drafts: drafts})
            list = findChild(findChild(page, "chatColumn"), "chatMessages")
            tryVerify(() => {
                const newest = list.itemAtIndex(list.count - 1)
                return newest && newest.y + newest.height <= list.contentY + list.height + 1
            }, 5000, "the newest message in view")
            verify(!list.atYBeginning)

            // The next call starts afresh.
            session.zudiController.isLive = false
            session.zudiController.isLive = true
            tryCompare(drafts.comments, "count", 0)
            compare(drafts.chatText, "")
            compare(findChild(findChild(page, "chatColumn"), "chatInput").text, "")
        }

        // The newest message's last line, its time, lies inside the view.
        function newestInView(list) {
            const newest = list.itemAtIndex(list.count - 1)
            if (!newest)
                return false
            const time = findChild(newest, "messageTime")
            const bottom = time.mapToItem(list, 0, time.height).y
            return bottom >= 0 && bottom <= list.height + 0.5
        }
        // The newest message's text, whether its row is made or not.
        function lastMessage(box) {
            return box.model.rows.fullText(box.model.messageCount - 1)
        }
        // As the user would: down to the newest message until it stays there.
        function scrollToTheEnd(list) {
            for (let i = 0; i < 10; ++i) {
                list.positionViewAtEnd()
                wait(400)
                if (newestInView(list))
                    return
            }
            verify(newestInView(list), "the newest message in view")
        }
        function hostedChat() {
            return findChild(pageHost.item, "chatColumn")
        }
        // A live call on the hosted page, its chat longer than the view and
        // at its newest message; with tools, its last answer follows a tool
        // run whose results are still closed.
        function conversationAtItsNewest(withTools) {
            pageHost.drafts = createTemporaryObject(draftsComponent, root)
            pageHost.active = true
            verify(session.startCall())
            const box = hostedChat()
            tryVerify(() => !box.model.isChatUnavailable)
            const filler = " and then a few more words, so that it wraps".repeat(5)
            for (let i = 1; i <= 6; ++i) {
                send(box, "Question " + i + filler)
                tryVerify(() => lastMessage(box) === "Echo: Question " + i + filler, 5000)
                tryCompare(box.model, "isLoading", false)
            }
            const list = findChild(box, "chatMessages")
            if (withTools) {
                verify(session.replyWithTools())
                send(box, "Look up Acme")
                tryVerify(() => card(box) !== null)
                scrollToTheEnd(list)
                mouseClick(findChild(card(box), "approveButton"))
                tryVerify(() => lastMessage(box) === "Read 2 tool results", 15000)
                tryCompare(box.model, "isLoading", false)
            }
            verify(list.contentHeight > list.height * 1.5, "a conversation longer than the view")
            scrollToTheEnd(list)
            return box
        }

        // While the user has not scrolled up, the newest message stays in
        // full in view, whatever moves the rows under it.
        function test_followsTheNewestMessage_data() {
            return [
                {tag: "window resized", withTools: false},
                {tag: "page shown again", withTools: false},
                {tag: "answer arrives", withTools: false},
                {tag: "tool results opened", withTools: true},
                // Closing them pushes the list back to its end; opening them
                // again grows it before the list has come to rest.
                {tag: "tool results closed and opened again", withTools: true},
            ]
        }
        function test_followsTheNewestMessage(data) {
            let box = conversationAtItsNewest(data.withTools)
            switch (data.tag) {
            case "window resized":
                // 1600x1000 to 1247x708, as the page sees it: the chat narrows, its rows grow.
                pageHost.width = 1150
                pageHost.height = 620
                break
            case "page shown again":
                pageHost.active = false
                wait(50)
                pageHost.active = true
                box = hostedChat()
                break
            case "answer arrives": {
                const lines = []
                for (let i = 1; i <= 8; ++i)
                    lines.push("Point " + i + " of the answer, which runs over the width of the bubble.")
                verify(session.replyWith(lines.join("\n"), 500))
                send(box, "And the details?")
                tryVerify(() => lastMessage(box).startsWith("Point 1"), 5000)
                break
            }
            case "tool results opened": {
                const header = visibleItems(box, "toolResultsHeader")
                compare(header.length, 1)
                mouseClick(header[0])
                tryVerify(() => visibleItems(box, "toolResultCard").length === 2)
                break
            }
            case "tool results closed and opened again": {
                const header = visibleItems(box, "toolResultsHeader")
                compare(header.length, 1)
                mouseClick(header[0])
                tryVerify(() => visibleItems(box, "toolResultCard").length === 2)
                scrollToTheEnd(findChild(box, "chatMessages"))
                mouseClick(header[0])
                waitForRendering(box)
                mouseClick(header[0])
                tryVerify(() => visibleItems(box, "toolResultCard").length === 2)
                break
            }
            }
            const list = findChild(box, "chatMessages")
            tryVerify(() => newestInView(list), 3000, "the newest message in view")
            wait(500) // and there it stays
            verify(newestInView(list), "the newest message still in view")
        }

        // Scrolled up, the list keeps the user's place through a resize, an
        // answer that arrives and a visit to another page.
        function test_scrolledUpKeepsItsPlace() {
            let box = conversationAtItsNewest(false)
            let list = findChild(box, "chatMessages")
            const lines = []
            for (let i = 1; i <= 8; ++i)
                lines.push("Point " + i + " of the answer.")
            verify(session.replyWith(lines.join("\n"), 1500))
            send(box, "And the details?")
            tryVerify(() => lastMessage(box) === "Thinking...")
            wait(400) // the question has scrolled into view
            mouseWheel(list, list.width / 2, list.height / 2, 0, 240) // two notches up
            tryVerify(() => pageHost.drafts.chatPlace.keptRow >= 0, 5000, "the place kept")
            const top = pageHost.drafts.chatPlace.keptRow
            compare(list.topRow(), top)
            verify(!newestInView(list))

            pageHost.width = 1150
            pageHost.height = 620
            wait(400)
            compare(list.topRow(), top)

            tryVerify(() => lastMessage(box).startsWith("Point 1"), 5000)
            wait(400)
            compare(list.topRow(), top)
            verify(!newestInView(list))

            pageHost.active = false
            wait(50)
            pageHost.active = true
            list = findChild(hostedChat(), "chatMessages")
            tryVerify(() => list.topRow() === top)
            wait(400)
            compare(list.topRow(), top)
            compare(pageHost.drafts.chatPlace.keptRow, top)
        }

        // Scrolled up a little, then the window grows until the newest
        // message shows in full: the list follows it again, and the page
        // comes back at it.
        function test_aPlaceThatShowsTheNewestFollowsIt() {
            conversationAtItsNewest(false)
            pageHost.width = 1150
            pageHost.height = 620
            let list = findChild(hostedChat(), "chatMessages")
            scrollToTheEnd(list)
            mouseWheel(list, list.width / 2, list.height / 2, 0, 120) // a notch up
            tryVerify(() => pageHost.drafts.chatPlace.keptRow >= 0, 5000, "the place kept")
            verify(!newestInView(list))

            pageHost.width = 1500
            pageHost.height = 900
            tryCompare(pageHost.drafts.chatPlace, "keptRow", -1)
            pageHost.active = false
            wait(50)
            pageHost.active = true
            list = findChild(hostedChat(), "chatMessages")
            tryVerify(() => newestInView(list), 3000, "the newest message in view")
            wait(500)
            verify(newestInView(list), "the newest message still in view")
        }

        // A text that cannot go out stays in the field, and the box says why.
        function test_refusedSendKeepsTheText() {
            const box = createTemporaryObject(boxComponent, root)
            verify(findChild(box, "inactiveBanner").visible)
            compare(findChild(box, "emptyStateTitle").text, "Zudi Required")
            const input = findChild(box, "chatInput")
            input.text = "Are you there?"
            verify(!findChild(box, "sendButton").enabled)
            verify(!box.model.send())
            compare(input.text, "Are you there?")
            const notice = findChild(box, "sendNotice")
            verify(notice.visible)
            compare(notice.text, "Start a call to chat with the assistant. Your message was not sent.")
        }

        // A reply of ten thousand lines: the bubble lays out its start, and
        // the reader shows the rest block by block.
        function test_longReplyStaysResponsive() {
            const box = liveBox()
            const lines = []
            for (let i = 1; i <= 10000; ++i)
                lines.push("Line " + i)
            verify(session.replyWith(lines.join("\n")))
            send(box, "Everything, please")
            tryVerify(() => visibleItems(box, "readWholeMessage").length === 1, 10000)
            const shown = lastBubbleText(box)
            compare(shown.split("\n").length, 200)
            const readWhole = visibleItems(box, "readWholeMessage")[0]
            const list = findChild(box, "chatMessages")
            // The reply took the place of "Thinking...": the list follows it
            // down to its end, where the button is.
            tryVerify(() => {
                const at = readWhole.mapToItem(list, 0, 0)
                return at.y >= 0 && at.y + readWhole.height <= list.height
            })
            mouseClick(readWhole)
            const reader = box.reader
            tryVerify(() => reader.opened)
            const blocks = findChild(reader.contentItem, "readerBlocks")
            compare(blocks.count, 250)
            // Only the blocks in view are made.
            verify(blocks.contentItem.children.length < 40)
            reader.close()
        }
    }
}
