import QtQuick
import QtTest
import Lumenquay

// The mini window's chat tab against the backend double: the list keeps its
// newest message in full in view until the user scrolls up, and from then on
// the user's place, through what moves the rows under it.
Item {
    id: root
    width: 700
    height: 900

    Component {
        id: miniComponent
        UtilityMiniWindow {
            width: 450
            chatController: session.chatController
            zudiController: session.zudiController
        }
    }

    TestCase {
        name: "MiniChat"
        when: windowShown

        function init() {
            verify(session.fresh())
        }
        function cleanup() {
            session.release()
        }

        function messageList(mini) {
            return findChild(mini, "miniMessageList")
        }
        // The newest message's row, its last line included, lies inside the list.
        function newestInView(list) {
            if (!list || list.count === 0)
                return false
            const newest = list.itemAtIndex(list.count - 1)
            if (!newest)
                return false
            const bottom = newest.mapToItem(list, 0, newest.height).y
            return bottom >= 0 && bottom <= list.height + 0.5
        }
        // The row at the top of the list's view (its top may lie in the
        // gap above it).
        function topRow(list) {
            for (let y = list.contentY + 1; y < list.contentY + list.spacing + 2; y += list.spacing) {
                const row = list.indexAt(list.width / 2, y)
                if (row >= 0)
                    return row
            }
            return -1
        }
        // The answer that took the place of "Thinking..." is shown,
        // wherever it stands.
        function answered(mini) {
            const list = messageList(mini)
            for (let i = 0; list && i < list.count; ++i) {
                const row = list.itemAtIndex(i)
                if (row && row.content.startsWith("Point 1"))
                    return true
            }
            return false
        }
        function lastText(mini) {
            const list = messageList(mini)
            const row = list && list.count > 0 ? list.itemAtIndex(list.count - 1) : null
            return row ? row.content : ""
        }
        function send(mini, text) {
            mini.frame.chatInput = text
            verify(findChild(mini, "miniChatView").chat.sendMessage())
        }
        // A question whose answer waits for answer(): "Thinking..." stands
        // at the end of the list, in view.
        function askAndWait(mini) {
            verify(session.holdReply())
            send(mini, "And the details?")
            tryVerify(() => lastText(mini) === "Thinking...")
            tryVerify(() => newestInView(messageList(mini)), 3000, "the question scrolled into view")
            wait(400)
        }
        // An answer of a few lines, too long for the three a row shows.
        function answer() {
            const lines = []
            for (let i = 1; i <= 8; ++i)
                lines.push("Point " + i + " of the answer, which runs over the width of the column.")
            verify(session.answer(lines.join("\n")))
        }
        function showTheTabAgain(mini) {
            mini.frame.selectTab("Summary")
            tryVerify(() => findChild(mini, "miniChatView") === null)
            mini.frame.selectTab("Chat")
            tryVerify(() => messageList(mini) !== null)
            return messageList(mini)
        }
        function collapseAndExpand(mini) {
            mini.frame.toggleExpanded()
            tryVerify(() => findChild(mini, "miniChatView") === null)
            mini.frame.toggleExpanded()
            tryVerify(() => messageList(mini) !== null)
            return messageList(mini)
        }
        // A live call whose chat tab shows a conversation longer than its
        // list, at its newest message: questions on one line that wraps, and
        // last one of four lines, which can be expanded.
        function miniAtItsNewest() {
            verify(session.startCall())
            const mini = createTemporaryObject(miniComponent, root)
            verify(mini)
            mini.frame.selectTab("Chat")
            tryVerify(() => messageList(mini) !== null)
            const questions = []
            for (let i = 1; i <= 3; ++i)
                questions.push("Question " + i + ": what did they say about the price and the terms of the renewal?")
            questions.push("Question 4" + "\nand a line more".repeat(3))
            for (const question of questions) {
                send(mini, question)
                tryVerify(() => lastText(mini) === "Echo: " + question, 5000)
                tryCompare(session.chatController.chatModel, "isLoading", false)
            }
            const list = messageList(mini)
            verify(list.contentHeight > list.height * 1.5, "a conversation longer than the list")
            tryVerify(() => newestInView(list), 3000, "the newest message in view")
            wait(400)
            return mini
        }
        // As the user would: up by the wheel until the newest message is out of view.
        function scrollUp(list) {
            mouseWheel(list, list.width / 2, list.height / 2, 0, 120)
            tryVerify(() => !list.moving)
            wait(400) // at rest
            verify(!newestInView(list), "the newest message out of view")
        }
        function staysInView(list) {
            tryVerify(() => newestInView(list), 3000, "the newest message in view")
            wait(500)
            verify(newestInView(list), "the newest message still in view")
        }
        // The row at the top is the user's, and there it stays.
        function keepsItsPlace(list, top) {
            tryVerify(() => topRow(list) === top, 3000, "row " + top + " at the top")
            wait(500)
            compare(topRow(list), top)
            verify(!newestInView(list), "the newest message out of view")
        }

        // While the user has not scrolled up, the newest message stays in
        // full in view, whatever moves the rows under it.
        function test_followsTheNewestMessage_data() {
            return [
                {tag: "window narrowed"},
                {tag: "tab shown again"},
                {tag: "bar collapsed and expanded"},
                {tag: "answer replaces Thinking"},
                {tag: "newest message expanded"},
            ]
        }
        function test_followsTheNewestMessage(data) {
            const mini = miniAtItsNewest()
            let list = messageList(mini)
            switch (data.tag) {
            case "window narrowed":
                // The rows wrap anew and grow.
                mini.width = 340
                break
            case "tab shown again":
                list = showTheTabAgain(mini)
                break
            case "bar collapsed and expanded":
                list = collapseAndExpand(mini)
                break
            case "answer replaces Thinking":
                askAndWait(mini)
                answer()
                tryVerify(() => answered(mini), 5000)
                break
            case "newest message expanded": {
                const toggle = findChild(list.itemAtIndex(list.count - 1), "messageToggle")
                verify(toggle.visible)
                mouseClick(toggle, 5, toggle.height / 2)
                tryVerify(() => list.itemAtIndex(list.count - 1).isExpanded)
                break
            }
            }
            staysInView(list)
        }

        // Scrolled up, the list keeps the user's place through a narrower
        // window, an answer that takes the place of "Thinking...", the tab
        // shown again and the bar collapsed and expanded.
        function test_scrolledUpKeepsItsPlace() {
            const mini = miniAtItsNewest()
            let list = messageList(mini)
            askAndWait(mini)
            scrollUp(list)
            const top = topRow(list)
            verify(top >= 0)

            mini.width = 340
            keepsItsPlace(list, top)

            answer()
            tryVerify(() => answered(mini), 5000)
            keepsItsPlace(list, top)

            list = showTheTabAgain(mini)
            keepsItsPlace(list, top)

            list = collapseAndExpand(mini)
            keepsItsPlace(list, top)
        }

        // The newest message comes back into view, and the list follows it
        // again (here through the answer that takes the place of
        // "Thinking..." and the tab shown again), once the user scrolled back
        // down to it or asked for it, and once a message came, also while
        // the tab was away.
        function test_backToTheNewest_data() {
            return [
                {tag: "scrolled back down"},
                {tag: "Latest messages"},
                {tag: "a message while the tab was away"},
                {tag: "a message"},
            ]
        }
        function test_backToTheNewest(data) {
            const mini = miniAtItsNewest()
            let list = messageList(mini)
            askAndWait(mini)
            scrollUp(list)
            switch (data.tag) {
            case "scrolled back down":
                mouseWheel(list, list.width / 2, list.height / 2, 0, -360)
                tryVerify(() => !list.moving)
                break
            case "Latest messages":
                mouseClick(findChild(mini, "latestMessagesButton"))
                break
            case "a message while the tab was away":
                mini.frame.selectTab("Summary")
                tryVerify(() => findChild(mini, "miniChatView") === null)
                const before = session.chatController.chatModel.messages.count
                verify(session.suggest())
                tryVerify(() => session.chatController.chatModel.messages.count > before, 5000, "the suggestion came")
                mini.frame.selectTab("Chat")
                tryVerify(() => messageList(mini) !== null)
                list = messageList(mini)
                break
            case "a message":
                verify(session.suggest())
                break
            }
            staysInView(list)

            answer()
            tryVerify(() => answered(mini), 5000)
            staysInView(list)
            list = showTheTabAgain(mini)
            staysInView(list)
        }
    }
}
