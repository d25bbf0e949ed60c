import QtQuick
import Lumenquay

// A chat's messages, standing where its place says: at the newest message
// while the place follows it, else with the kept message at the top of the
// view, where the user left it. The place decides; the list applies its
// rule and tells it where the user brought the list to rest. Moves the list
// makes itself (to the newest, the place restored) are not the user's.
ListView {
    id: list

    property ChatPlace place

    // Made and placed: from then on moves and layout changes count.
    property bool settled: false
    property bool placing: false
    // The user moved the list since the place last heard where it rests.
    property bool userMoved: false
    // Where the user left the kept message: from its top to the view's top.
    property real keptOffset: 0

    readonly property bool follows: !place || place.followsNewest

    boundsBehavior: Flickable.StopAtBounds

    // Made again (a page visit, the tab shown again), the list shows the
    // conversation where the user left it, or its newest messages.
    Component.onCompleted: Qt.callLater(() => {
        const row = place ? place.keptRow : -1
        if (row >= 0 && row < count) {
            // At the top of the view, wherever the rows laid out so far let
            // it stand: the rows still to be laid out bring it there.
            keptOffset = 0
            moveItself(() => positionViewAtIndex(row, ListView.Beginning))
            placeKeeper.restart()
        }
        settled = true
        followNewest()
    })
    // Rows are laid out after they are made and grow afterwards (text wraps
    // once a row has its width, a card opens, a message expands), and the
    // height of those not made yet is guessed. Following, the list goes back
    // to the newest; keeping a place, it puts the kept message back where the
    // user left it (rows above it that grow push it down) and tells the
    // place where it rests, which may now show the newest.
    onHeightChanged: layoutChanged()
    onContentHeightChanged: layoutChanged()
    onOriginYChanged: layoutChanged()
    onMovementStarted: {
        scroll.stop()
        userMoved = true
    }
    // Once the list rests the place hears where: the view going away moves
    // it too, and that is not the user's. A list pushed back to its end (the
    // rows above shrank, the view grew) still shows its newest message:
    // nothing to hear.
    onContentYChanged: {
        if (!settled || placing || scroll.running)
            return
        if (follows && place && place.showsNewest(newestBottom(), contentY + height))
            return
        userMoved = true
        placeKeeper.restart()
    }
    Timer {
        id: placeKeeper
        interval: 250
        onTriggered: {
            if (list.moving || scroll.running) {
                restart()
                return
            }
            if (!list.place)
                return
            if (!list.userMoved)
                list.holdPlace()
            list.userMoved = false
            list.place.viewRested(list.topRow(), list.newestBottom(), list.contentY + list.height)
            list.rememberOffset()
            list.followNewest()
        }
    }
    Connections {
        target: list.place
        // A message added or removed brings the newest into view; nothing
        // moves when the list empties.
        function onMessageCountChanged() {
            if (list.settled)
                Qt.callLater(list.scrollToEnd)
        }
        // A new call starts at its newest messages.
        function onPlaceChanged() {
            Qt.callLater(list.followNewest)
        }
    }

    // The user asked for the newest message.
    function showNewest() {
        if (place)
            place.follow()
        scrollToEnd()
    }

    function moveItself(move) {
        placing = true
        move()
        placing = false
    }
    function layoutChanged() {
        if (!settled)
            return
        if (follows) {
            Qt.callLater(followNewest)
            return
        }
        if (!moving && !userMoved)
            Qt.callLater(holdPlace)
        placeKeeper.restart()
    }
    function followNewest() {
        if (settled && follows && count > 0 && !placeKeeper.running && !scroll.running && !moving)
            moveItself(positionViewAtEnd)
    }
    // The kept message back where the user left it, within the list's bounds.
    function holdPlace() {
        if (!settled || follows || moving || userMoved || scroll.running)
            return
        const kept = itemAtIndex(place.keptRow)
        if (!kept)
            return
        const top = originY - topMargin
        const end = Math.max(top, originY + contentHeight + bottomMargin - height)
        const y = Math.min(Math.max(kept.y + keptOffset, top), end)
        if (Math.abs(contentY - y) >= 0.5)
            moveItself(() => contentY = y)
    }
    function rememberOffset() {
        const kept = follows ? null : itemAtIndex(place.keptRow)
        keptOffset = kept ? contentY - kept.y : 0
    }
    // The message at the top of the view.
    function topRow() {
        const top = Math.max(contentY, originY)
        for (let y = top + 1; y < top + spacing + 2; y += Math.max(spacing, 1)) {
            const row = indexAt(width / 2, y)
            if (row >= 0)
                return row
        }
        return -1
    }
    // The bottom of the newest message's last line.
    function newestBottom() {
        const newest = itemAtIndex(count - 1)
        return newest ? newest.y + newest.height : Infinity
    }

    function scrollToEnd() {
        if (count === 0)
            return
        const from = contentY
        moveItself(positionViewAtEnd)
        const to = contentY
        if (Math.abs(to - from) < 1)
            return
        moveItself(() => contentY = from)
        scroll.from = from
        scroll.to = to
        scroll.restart()
    }
    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: 300
        easing.type: Easing.InOutQuad
        // The rows may have grown meanwhile.
        onFinished: list.followNewest()
    }
}
