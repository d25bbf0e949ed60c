import QtQuick
import QtQuick.Controls
import QtTest
import Lumenquay

// The live call page as the window shows it: the window's chat tied to the
// call, the tabs made afresh when chosen, and the summary request running
// only while the live summary is on screen.
Item {
    id: root
    width: 1200
    height: 900

    Component {
        id: pageComponent
        ZudiControlAndTranscriptionView {
            width: 1160
            height: 860
            zudiController: session.zudiController
            transcriptionViewModel: session.transcriptionViewModel
            localToolManager: session.localToolManager
            externalChatController: session.chatController
        }
    }

    TestCase {
        name: "LiveCallPage"
        when: windowShown

        readonly property var controller: session.zudiController

        function init() {
            session.reset()
        }

        function tabContent(page) {
            const loader = findChild(page, "tabContent")
            verify(loader)
            return loader.item
        }

        function test_theWindowsChatIsTiedToTheCall() {
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            compare(page.screen.activeChatController, session.chatController)
            compare(session.chatController.socketController, controller.socketController)
            compare(session.chatController.zudiController, controller)
        }

        function test_tabsAreMadeAfresh() {
            const page = createTemporaryObject(pageComponent, root)
            compare(tabContent(page).objectName, "summaryContent")

            mouseClick(findChild(page, "tab:Topics"))
            tryVerify(() => tabContent(page).objectName === "topicsContent")
            const firstTopics = tabContent(page).model.topicsModel

            mouseClick(findChild(page, "tab:Transcript"))
            tryVerify(() => tabContent(page).objectName === "transcriptContent")
            mouseClick(findChild(page, "tab:Topics"))
            tryVerify(() => tabContent(page).objectName === "topicsContent")
            verify(tabContent(page).model.topicsModel !== firstTopics)
            compare(tabContent(page).model.topicsModel.topics.length, 0)
        }

        function count(page, name) {
            let found = 0
            const walk = item => {
                if (item.objectName === name && item.visible)
                    ++found
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(page)
            return found
        }

        function showTab(page, title, objectName) {
            mouseClick(findChild(page, "tab:" + title))
            tryVerify(() => tabContent(page).objectName === objectName)
            return tabContent(page)
        }

        // The tabs show the analysis as it arrives, and keep up with a new one.
        function test_liveContentReachesEveryTab() {
            const page = createTemporaryObject(pageComponent, root)
            mouseClick(findChild(page, "zudiButton"))
            tryVerify(() => controller.isLive)

            for (let i = 1; i <= 12; ++i)
                session.say(i % 2 ? "Dana" : "You", "Line " + i)
            session.analyse("analysis_renewal.json")
            const summary = tabContent(page)
            tryCompare(findChild(summary, "overviewText"), "text",
                       "Renewal call with Acme: a two-year term at a 12% discount, onboarding for Berlin.")
            verify(findChild(summary, "copySummary").enabled)

            const transcript = showTab(page, "Transcript", "transcriptContent")
            tryCompare(transcript.model.segments, "length", 10)
            tryVerify(() => count(page, "transcriptSegment") === 10)

            showTab(page, "Actions", "actionsContent")
            tryVerify(() => count(page, "actionItemCard") === 4)
            session.analyse("analysis_placeholder_overview.json")
            tryVerify(() => count(page, "actionItemCard") === 1)

            showTab(page, "Topics", "topicsContent")
            tryVerify(() => count(page, "topicsEmpty") === 1)
            session.analyse("analysis_renewal.json")
            tryVerify(() => count(page, "aiTopicCard") === 5)

            const insights = showTab(page, "Insights", "insightsContent")
            tryVerify(() => findChild(insights, "sentimentLabel").text === "Negative")
            verify(findChild(insights, "speakerCard").visible)

            // The call ends with the insights on screen: the placeholder returns.
            controller.toggleZudi()
            tryVerify(() => !controller.isLive)
            tryVerify(() => findChild(insights, "insightsPlaceholder").visible)
        }

        // The Zudi Insights card takes the rest of the column whatever its
        // tab holds; what does not fit scrolls with a standing bar.
        function test_theTabCardFillsTheColumnAndScrolls() {
            const page = createTemporaryObject(pageComponent, root)
            const column = findChild(page, "callColumn")
            const card = findChild(page, "tabSettingsCard")
            tryVerify(() => Math.abs(card.y + card.height - column.height) < 1)

            mouseClick(findChild(page, "zudiButton"))
            tryVerify(() => controller.isLive)
            for (let i = 1; i <= 8; ++i)
                session.say(i % 2 ? "Dana" : "You",
                            "Line " + i + ": we went through the renewal, the seat count and the onboarding plan.")
            showTab(page, "Transcript", "transcriptContent")
            tryVerify(() => count(page, "transcriptSegment") === 8)
            verify(Math.abs(card.y + card.height - column.height) < 1)
            const scroll = findChild(page, "tabContentScroll")
            tryVerify(() => scroll.contentHeight > scroll.height)
            compare(scroll.ScrollBar.vertical.policy, ScrollBar.AlwaysOn)
            // The list is as tall as its cards: nothing hides in a second scroll area.
            const list = findChild(page, "transcriptList")
            verify(list.height >= 8 * 40)
        }

        // A tab opens at its top, wherever the tab before it was scrolled to.
        function test_aTabOpensAtItsTop() {
            const page = createTemporaryObject(pageComponent, root)
            mouseClick(findChild(page, "zudiButton"))
            tryVerify(() => controller.isLive)
            for (let i = 1; i <= 12; ++i)
                session.say(i % 2 ? "Dana" : "You",
                            "Line " + i + ": we went through the renewal, the seat count and the onboarding plan.")
            session.analyse("analysis_renewal.json")
            showTab(page, "Transcript", "transcriptContent")
            tryVerify(() => count(page, "transcriptSegment") >= 10)
            const scroll = findChild(page, "tabContentScroll")
            tryVerify(() => scroll.contentHeight > scroll.height + 200)
            scroll.contentItem.contentY = scroll.contentHeight - scroll.height
            tryVerify(() => scroll.contentItem.contentY > 100)

            showTab(page, "Actions", "actionsContent")
            tryVerify(() => count(page, "actionItemCard") === 4)
            compare(scroll.contentItem.contentY, 0)
        }

        function test_summaryRequestsFollowTheLiveSummary() {
            const page = createTemporaryObject(pageComponent, root)
            const summary = tabContent(page)
            compare(summary.objectName, "summaryContent")
            verify(!summary.model.isSendingPeriodically, "no request without a call")

            mouseClick(findChild(page, "zudiButton"))
            tryVerify(() => controller.isLive)
            tryVerify(() => summary.model.isSendingPeriodically)

            // Another tab: the live summary and its timer are gone.
            mouseClick(findChild(page, "tab:Insights"))
            tryVerify(() => tabContent(page).objectName === "insightsContent")
            mouseClick(findChild(page, "tab:Summary"))
            tryVerify(() => tabContent(page).objectName === "summaryContent")
            const again = tabContent(page)
            verify(again !== summary)
            tryVerify(() => again.model.isSendingPeriodically)

            // The call ends: the introduction returns and nothing is sent.
            controller.toggleZudi()
            tryVerify(() => !controller.isLive)
            tryVerify(() => !again.model.isSendingPeriodically)
            tryVerify(() => findChild(page, "summaryIntroduction") !== null)
        }
    }
}
