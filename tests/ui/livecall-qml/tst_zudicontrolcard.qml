import QtQuick
import QtTest
import Lumenquay

// The call control card as the user works it: start, pause, resume and end,
// and the end-call question's other answers; the call controller follows.
Item {
    id: root
    width: 560
    height: 760

    ZudiControlCard {
        id: card
        width: 520
        controller: session.zudiController
        localToolManager: session.localToolManager
    }

    TestCase {
        name: "ZudiControlCard"
        when: windowShown

        readonly property var controller: session.zudiController
        // LUMENQUAY_SCREENSHOT_DIR keeps a picture of the states worth a look.
        readonly property string shotFolder: session.screenshotFolder

        function init() {
            session.reset()
            tryVerify(() => !controller.isLive)
        }

        function button(name) {
            const found = findChild(card, name)
            verify(found, "no " + name)
            return found
        }

        function endZudiButton(name) {
            const dialog = findChild(card, "endZudiConfirmation")
            verify(dialog)
            tryVerify(() => dialog.opened)
            const found = findChild(dialog.footer, name)
            verify(found, "no " + name)
            return found
        }

        function startCall() {
            const call = button("zudiButton")
            compare(call.text, "Start Zudi")
            mouseClick(call)
            tryVerify(() => controller.isLive)
            tryCompare(call, "text", "End Zudi")
        }

        // Audio still waiting for recognition when the call ends is not
        // dropped silently: the card says how much once the call is over.
        function test_untranscribedAudioIsToldAtTheEnd() {
            startCall()
            verify(session.fallBehind(14))
            const banner = findChild(card, "untranscribedBanner")
            tryVerify(() => findChild(card, "transcriptionBehindBanner").visible)
            verify(!banner.visible)
            mouseClick(button("zudiButton"))
            mouseClick(endZudiButton("confirmEndZudi"))
            tryVerify(() => !controller.isLive)
            tryVerify(() => banner.visible)
            compare(banner.message, "150 s of the last call's audio was not transcribed: 20 s skipped while recognition "
                                    + "could not keep up, and the call ended before the last 130 s were transcribed")
            const shown = findChild(banner, "bannerMessage")
            verify(!shown.truncated, "the notice is cut short")
            if (shotFolder.length > 0) {
                // The call button's colour settles first: the picture is the card at rest.
                const call = button("zudiButton")
                tryVerify(() => Qt.colorEqual(call.background.color, Theme.fillUnderWhite(call.fill)))
                grabImage(card).save(shotFolder + "/card-untranscribed-audio.png")
            }
            startCall()
            verify(!banner.visible)
        }

        function test_startPauseResumeEnd() {
            startCall()
            compare(findChild(card, "callStatus").isActive, true)

            const pause = button("pauseButton")
            tryVerify(() => pause.visible)
            compare(pause.text, "Pause Audio")
            mouseClick(pause)
            tryVerify(() => controller.zudiModel.isAudioPaused)
            compare(pause.text, "Resume Audio")
            // The card's status says it too.
            tryCompare(findChild(findChild(card, "callStatus"), "indicatorText"), "text", "Paused")

            mouseClick(pause)
            tryVerify(() => !controller.zudiModel.isAudioPaused)
            compare(pause.text, "Pause Audio")

            // Ending asks first; the call goes on until the answer.
            mouseClick(button("zudiButton"))
            const end = endZudiButton("confirmEndZudi")
            verify(controller.isLive)
            mouseClick(end)
            tryVerify(() => !controller.isLive)
            tryCompare(button("zudiButton"), "text", "Start Zudi")
            verify(!button("pauseButton").visible)
            tryVerify(() => !findChild(card, "endZudiConfirmation").visible)
        }

        function test_pauseInsteadKeepsTheCall() {
            startCall()
            mouseClick(button("zudiButton"))
            mouseClick(endZudiButton("pauseInstead"))
            tryVerify(() => controller.zudiModel.isAudioPaused)
            verify(controller.isLive)
            tryVerify(() => !findChild(card, "endZudiConfirmation").visible)
            compare(button("pauseButton").text, "Resume Audio")
        }

        function test_cancelLeavesEverything() {
            startCall()
            mouseClick(button("zudiButton"))
            mouseClick(endZudiButton("cancelEndZudi"))
            tryVerify(() => !findChild(card, "endZudiConfirmation").visible)
            verify(controller.isLive)
            verify(!controller.zudiModel.isAudioPaused)
            // The question can be asked again.
            mouseClick(button("zudiButton"))
            endZudiButton("confirmEndZudi")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !findChild(card, "endZudiConfirmation").visible)
            verify(controller.isLive)
        }
    }
}
