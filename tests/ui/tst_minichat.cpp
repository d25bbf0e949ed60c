// The mini window's chat tab: which messages it shows, which can be
// collapsed and expanded, and sending through the shared chat, against the
// backend double for a session that takes messages; and the drawn window:
// its bar, its tabs, and the toggles of messages cut to three lines.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "agent/chatmessagelistmodel.h"
#include "agent/chatviewmodel.h"
#include "minirig.h"
#include "peerprocess.h"
#include "requirement.h"
#include "ui/mini/minichatmessages.h"
#include "ui/mini/minichatmodel.h"
#include "ui/mini/miniwindowframe.h"
#include "quickitems.h"

// Tests MiniChatModel in three layers. First its static rules for when a message is collapsible or
// shows a toggle. Then the ten-row MiniChatMessages view it keeps over the shared
// ChatMessageListModel. Then the send path, checked through console lines, messageSent,
// sendProblem and the frame's input. Each model test builds a MiniCallRig and wires a
// MiniChatModel to it with setChatController, setZudiController and setFrame before driving the
// rig. The drawn-window test loads the QML through the imported plugin and drives it with real
// mouse clicks found by object name.
Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {
// Upper bound for each wait on the backend double, in milliseconds; the waits return as soon as
// their condition holds.
constexpr int peerWaitMs = 15000;

// Reads the ContentRole of column 0 for every row, so a comparison checks both the order and the
// number of rows shown.
QStringList shownContents(const QAbstractItemModel &rows)
{
    QStringList contents;
    for (int row = 0; row < rows.rowCount(); ++row)
        contents << rows.index(row, 0).data(ChatMessageListModel::ContentRole).toString();
    return contents;
}

// Both ends are inclusive: numbered(3, 12) gives "message 3" to "message 12", ten texts.
QStringList numbered(int from, int to)
{
    QStringList texts;
    for (int i = from; i <= to; ++i)
        texts << QStringLiteral("message %1").arg(i);
    return texts;
}

} // namespace

class MiniChatTest : public QObject
{
    Q_OBJECT

    // The drawn mini window of the rig's call and chat.
    static std::unique_ptr<QQuickWindow> drawWindow(QQmlEngine &engine, MiniCallRig &rig)
    {
        // The window draws the rig's controller, transcript and chat, the same objects the model
        // tests drive directly.
        return drawMiniWindow(engine, rig.controller.get(), &rig.transcript, &rig.chat);
    }

    static MiniWindowFrame *frameOf(QQuickWindow *window)
    {
        // The frame is reached through the window's "content" item and that item's "frame"
        // property, so both must be set once the window is drawn.
        return qvariant_cast<QQuickItem *>(window->property("content"))->property("frame").value<MiniWindowFrame *>();
    }

    static bool click(QQuickWindow *window, const QString &name)
    {
        // A missing or hidden item returns false instead of clicking, so a caller's
        // QVERIFY(click(...)) also checks that the control is visible.
        QQuickItem *item = findItem(window->contentItem(), name);
        if (!item || !item->isVisible())
            return false;
        // Clicks the item's centre, mapped to scene coordinates because QTest::mouseClick takes
        // window coordinates.
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }

private Q_SLOTS:
    // Test mode points QStandardPaths at Qt's test locations, so nothing here touches the user's
    // own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void collapsible_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("collapsible");
        QTest::newRow("150 characters") << QString(150, 'a') << false;
        // One character past the 150-character limit makes a single line collapsible.
        QTest::newRow("151 characters") << QString(151, 'a') << true;
        // The limit counts what is seen: 150 of this emoji take 300 UTF-16 code units and are
        // still not collapsible, while 151 are.
        QTest::newRow("150 emoji, 300 code units") << QString("👍").repeated(150) << false;
        QTest::newRow("151 emoji") << QString("👍").repeated(151) << true;
        // Each letter here is a base letter plus a combining accent, 300 code units that still
        // count as 150 characters.
        QTest::newRow("150 letters with accents") << QString("e\u0301").repeated(150) << false;
        // Four lines are enough even when the text is short.
        QTest::newRow("four short lines") << "a\nb\nc\nd" << true;
        // Empty lines do not count: five lines with two of them empty make three, which is not
        // collapsible.
        QTest::newRow("three lines between empty ones") << "a\n\nb\n\nc" << false;
        // Line feeds alone make no counted line.
        QTest::newRow("only line feeds") << "\n\n\n\n\n" << false;
    }
    void collapsible()
    {
        QFETCH(QString, content);
        QFETCH(bool, collapsible);
        QCOMPARE(MiniChatModel::isCollapsible(content), collapsible);
    }

    // Every message cut to three lines can be expanded, also one too short
    // to count as collapsible that wraps in the narrow column.
    void toggle_data()
    {
        QTest::addColumn<bool>("collapsible");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<bool>("toggle");
        // Columns are collapsible, expanded, lineCount, truncated and the expected toggle. A
        // collapsible message always gets a toggle, even when it fits.
        QTest::newRow("collapsible, collapsed") << true << false << 3 << true << true;
        QTest::newRow("collapsible, fits anyway") << true << false << 1 << false << true;
        // A message too short to be collapsible still gets a toggle when the view reports it
        // truncated.
        QTest::newRow("short but cut") << false << false << 3 << true << true;
        // Once expanded it is no longer truncated, but with five lines (more than three) it keeps
        // the toggle to collapse again.
        QTest::newRow("short but cut, expanded") << false << true << 5 << false << true;
        // Neither collapsible nor truncated: no toggle.
        QTest::newRow("fits") << false << false << 2 << false << false;
        // Expanded with exactly three lines is not more than three, so there is nothing to
        // collapse.
        QTest::newRow("fits, three lines") << false << true << 3 << false << false;
    }
    void toggle()
    {
        QFETCH(bool, collapsible);
        QFETCH(bool, expanded);
        QFETCH(int, lineCount);
        QFETCH(bool, truncated);
        QFETCH(bool, toggle);
        QCOMPARE(MiniChatModel::hasToggle(collapsible, expanded, lineCount, truncated), toggle);
    }

    void lastTenMessages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("latestControl");
        // The latest control appears only above five messages: 5 gives false, 6 gives true.
        QTest::newRow("empty") << 0 << QStringList() << false;
        QTest::newRow("5") << 5 << numbered(1, 5) << false;
        QTest::newRow("6") << 6 << numbered(1, 6) << true;
        QTest::newRow("10") << 10 << numbered(1, 10) << true;
        // With 12 messages only the last ten rows show, but messageCount and the control follow
        // all 12.
        QTest::newRow("12: the control counts the chat, not the rows") << 12 << numbered(3, 12) << true;
    }
    void lastTenMessages()
    {
        QFETCH(int, count);
        QFETCH(QStringList, shown);
        QFETCH(bool, latestControl);
        MiniCallRig rig;
        MiniChatModel chat;
        chat.setChatController(&rig.chat);
        // The chat is filled after the model is attached, so the rows must follow later changes to
        // the chat, not only what was there at setup.
        rig.fillChat(count);
        QCOMPARE(shownContents(*chat.messages()), shown);
        QCOMPARE(chat.messageCount(), count);
        QCOMPARE(chat.showsLatestControl(), latestControl);
    }

    // New lines push the oldest out; an expanded message stays expanded while
    // it moves up, and a message changed in place changes its row.
    void windowFollowsTheChat()
    {
        MiniCallRig rig;
        MiniChatModel chat;
        chat.setChatController(&rig.chat);
        // Ten messages, the first of them 200 characters and so collapsible, fill the ten-row view
        // exactly.
        rig.fillChat(10, {QString(200, 'x')});
        MiniChatMessages &rows = *chat.messages();
        // The spy starts after the fill, so it counts only the changes below.
        QSignalSpy counts(&chat, &MiniChatModel::messageCountChanged);
        const QString firstId = rows.index(0, 0).data(ChatMessageListModel::IdRole).toString();
        const QString secondId = rows.index(1, 0).data(ChatMessageListModel::IdRole).toString();
        QVERIFY(rows.index(0, 0).data(MiniChatMessages::IsCollapsibleRole).toBool());
        // Expanded state is kept by message id, not by row, which is what lets it follow the
        // message as it moves.
        chat.toggleExpanded(secondId);
        QVERIFY(rows.index(1, 0).data(MiniChatMessages::IsExpandedRole).toBool());

        ChatMessageListModel &all = *rig.chat.chatModel()->messages();
        // An eleventh message goes into the full chat model, not into the view.
        all.append(ChatMessage::make(QStringLiteral("message 11"), false));
        QCOMPARE(rows.rowCount(), 10);
        // An append changes the count once; the in-place replace below must not add a second
        // change.
        QCOMPARE(counts.count(), 1);
        // The oldest message has dropped out, so the one that was second is now row 0 and is still
        // expanded.
        QCOMPARE(rows.index(0, 0).data(ChatMessageListModel::IdRole).toString(), secondId);
        QVERIFY(rows.index(0, 0).data(MiniChatMessages::IsExpandedRole).toBool());
        QCOMPARE(rows.index(9, 0).data(ChatMessageListModel::ContentRole).toString(), QStringLiteral("message 11"));
        // The message pushed out of view is not reported as expanded.
        QVERIFY(!chat.messages()->isExpanded(firstId));

        ChatMessage changed = all.at(10);
        changed.content = QStringLiteral("message 11, answered");
        // Replacing the chat's eleventh entry must show at the view's last row, index 9.
        all.replace(10, changed);
        QCOMPARE(rows.index(9, 0).data(ChatMessageListModel::ContentRole).toString(),
                 QStringLiteral("message 11, answered"));
        QCOMPARE(counts.count(), 1);

        // Removing the eleventh message brings the first one back into view at row 0.
        all.removeAt(10);
        QCOMPARE(rows.index(0, 0).data(ChatMessageListModel::IdRole).toString(), firstId);
        // This toggle collapses the second message, which shows it stayed expanded through the
        // append and the removal.
        chat.toggleExpanded(secondId);
        QVERIFY(!rows.index(1, 0).data(MiniChatMessages::IsExpandedRole).toBool());
    }

    void sendButtonLook()
    {
        MiniCallRig rig;
        MiniWindowFrame frame;
        MiniChatModel chat;
        chat.setFrame(&frame);
        chat.setZudiController(rig.controller.get());
        frame.setChatInput("hello");
        // Before the call is live the button looks unavailable and sending is off, even with text
        // typed.
        QCOMPARE(chat.sendLook(), MiniChatModel::SendLook::Unavailable);
        QVERIFY(!chat.canSend());
        QCOMPARE(chat.statusText(), QStringLiteral("Zudi Required"));
        // Going live changes the status text and the look without retyping the input.
        rig.goLive();
        QCOMPARE(chat.statusText(), QStringLiteral("Chat Available"));
        QCOMPARE(chat.sendLook(), MiniChatModel::SendLook::Ready);
        frame.setChatInput("   ");
        // Spaces alone still look ready; an empty input looks empty. The refusal of spaces shows
        // up only when sending.
        QCOMPARE(chat.sendLook(), MiniChatModel::SendLook::Ready);
        frame.setChatInput("");
        QCOMPARE(chat.sendLook(), MiniChatModel::SendLook::Empty);
    }

    // A message that cannot go out keeps its text and says why; only a
    // message the chat took is reported sent.
    void refusedSends_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("problem");
        // Columns are live, input, the one expected console line and the expected sendProblem.
        // Only the not-connected case shows a problem in the window.
        QTest::newRow("no call") << false << "hello" << "🚫 [UtilityWindow] Cannot send message - call not live"
                                 << QString();
        QTest::newRow("spaces only") << true << "   " << "🚫 [UtilityWindow] Cannot send empty message" << QString();
        // The rig has no backend here, so a live call still has no connection.
        QTest::newRow("live, no connection") << true << "hello"
                                             << "🚫 [UtilityWindow] Cannot send message - not connected"
                                             << MiniChatModel::notConnectedText;
    }
    void refusedSends()
    {
        QFETCH(bool, live);
        QFETCH(QString, input);
        QFETCH(QString, line);
        QFETCH(QString, problem);
        MiniCallRig rig;
        if (live)
            rig.goLive();
        MiniWindowFrame frame;
        MiniChatModel chat;
        chat.setChatController(&rig.chat);
        chat.setZudiController(rig.controller.get());
        chat.setFrame(&frame);
        frame.setChatInput(input);
        QSignalSpy sent(&chat, &MiniChatModel::messageSent);
        // The capture starts after setup, so only the send attempt's lines are compared.
        ConsoleCapture console;
        QVERIFY(!chat.sendMessage());
        // Only lines tagged "[UtilityWindow]" are compared, and exactly one is expected.
        QCOMPARE(console.lines().filter("[UtilityWindow]"), QStringList{line});
        // A refused send leaves the typed text as it was, spaces included.
        QCOMPARE(frame.chatInput(), input);
        QCOMPARE(chat.sendProblem(), problem);
        // Nothing reaches the shared chat and messageSent is not raised.
        QCOMPARE(rig.chat.chatModel()->messages()->count(), 0);
        QCOMPARE(sent.count(), 0);
        // Typing again starts a new message.
        frame.setChatInput(input + "!");
        // Editing the input clears the problem shown from the previous attempt.
        QCOMPARE(chat.sendProblem(), QString());
    }

    void sendsThroughTheSession()
    {
        PeerProcess peer;
        // The test needs node and the session double script; the rig is pointed at the double's
        // URL with a token.
        LQ_REQUIRE(peer.start(QStringLiteral("socketio-session.js")), "the backend double (node, tests/peers)");
        MiniCallRig rig(peer.url(), QStringLiteral("tok-valid"));
        MiniWindowFrame frame;
        MiniChatModel chat;
        chat.setChatController(&rig.chat);
        chat.setZudiController(rig.controller.get());
        chat.setFrame(&frame);

        // Live, but the session is not ready yet.
        rig.controller->setIsLive(true);
        // The session readiness races the double's start, so the early refusal is only checked if
        // the session is still not ready at this point.
        frame.setChatInput("too early");
        if (!rig.controller->socketController()->sessionReady()) {
            QVERIFY(!chat.sendMessage());
            QCOMPARE(frame.chatInput(), QStringLiteral("too early"));
            QVERIFY(!chat.sendProblem().isEmpty());
        }
        // Both the rig's controller and the chat model's own socket must report ready before
        // sending.
        QVERIFY(QTest::qWaitFor([&] { return rig.controller->socketController()->sessionReady(); }, peerWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return rig.chat.chatModel()->socketController()->sessionReady(); }, peerWaitMs));
        // Lets queued signals from the connection reach the models before the send.
        QCoreApplication::processEvents();

        ConsoleCapture console;
        QSignalSpy sent(&chat, &MiniChatModel::messageSent);
        // Leading and trailing spaces are trimmed: the log line and the shown message carry the
        // text without them.
        frame.setChatInput("  What did they ask about pricing?  ");
        QVERIFY(chat.sendMessage());
        QCOMPARE(sent.count(), 1);
        // A successful send clears the input and any problem.
        QCOMPARE(frame.chatInput(), QString());
        QCOMPARE(chat.sendProblem(), QString());
        // Sending logs exactly two tagged lines, in this order.
        QCOMPARE(console.lines().filter("[UtilityWindow]"), (QStringList{
                                      "📤 [UtilityWindow] Sending message during live call: 'What did they ask about pricing?'",
                                      "✅ [UtilityWindow] Message sent to chatController",
                                  }));
        // Right after sending, the view shows the user's message followed by the thinking
        // placeholder row.
        QCOMPARE(shownContents(*chat.messages()),
                 (QStringList{"What did they ask about pricing?", ChatViewModel::thinkingText}));
        // The double answers with "Echo: " plus the text; the wait lasts until that reply shows
        // among the rows.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return shownContents(*chat.messages()).contains(QStringLiteral("Echo: What did they ask about pricing?"));
            },
            peerWaitMs));
    }

    // The drawn window: collapsed, then a tab; a message cut to three lines
    // in the column offers "Show more" even when it is not long enough to
    // count as collapsible.
    void drawnWindow()
    {
        MiniCallRig rig;
        QQmlEngine engine;
        // The plugin's QML modules are found under this resource path.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        std::unique_ptr<QQuickWindow> window = drawWindow(engine, rig);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Collapsed, the window is just the 450 by 60 bar.
        QCOMPARE(window->size(), QSize(450, 60));
        QCOMPARE(findItem(window->contentItem(), "miniStatusText")->property("text").toString(),
                 QStringLiteral("Offline"));
        QVERIFY(findItem(window->contentItem(), "miniStartButton"));

        // The call goes live before the chat is filled, so the send below fails for lack of a
        // connection, not because the call is off.
        rig.goLive();
        // Under 151 characters and on one line, but four addresses too long
        // to share a line of the column; and three short lines between empty
        // ones, of which the first three lines show.
        const QString wrapped = QStringLiteral("https://example.com/quotes/acme-25 https://example.com/quotes/acme-26 "
                                               "https://example.com/quotes/acme-27 https://example.com/quotes/acme-28");
        const QString spaced = QStringLiteral("first\n\nsecond\n\nthird");
        // Filled with the wrapped, spaced and short messages in that order, so the toggles found
        // below are read in the same order.
        rig.fillChat(3, {wrapped, spaced, "fine"});
        // Clicking a tab of the collapsed bar expands the frame as well as selecting the tab.
        QVERIFY(click(window.get(), "miniTab:Chat"));
        MiniWindowFrame *frame = frameOf(window.get());
        QVERIFY(frame->isExpanded());
        // The height grows while the window animates or relayouts, so it is polled.
        QTRY_VERIFY(window->height() > 300);
        QTRY_VERIFY(findItem(window->contentItem(), "miniChatView"));

        QList<QQuickItem *> toggles;
        // Assigns inside the polled comparison, so the list holds the three toggles once they have
        // all been created.
        QTRY_COMPARE((toggles = findAllItems(window->contentItem(), "messageToggle")).size(), 3);
        QStringList visible;
        for (QQuickItem *toggle : toggles)
            visible << (toggle->isVisible() ? "toggle" : "none");
        // The first two messages are cut at three lines in the narrow column and get a toggle; the
        // short last one does not.
        QCOMPARE(visible, (QStringList{"toggle", "toggle", "none"}));
        // Neither text counts as collapsible, so their toggles come from truncation alone.
        QVERIFY(!MiniChatModel::isCollapsible(wrapped));
        QVERIFY(!MiniChatModel::isCollapsible(spaced));

        // Expanded, the wrapped message shows all of its lines and keeps its toggle.
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          toggles.first()->mapToScene(QPointF(5, toggles.first()->height() / 2)).toPoint());
        // The first message content item now reports more than three lines.
        QTRY_VERIFY(findAllItems(window->contentItem(), "messageContent").first()->property("lineCount").toInt() > 3);
        // Still visible, since an expanded message with more than three lines keeps its toggle to
        // collapse.
        QVERIFY(toggles.first()->isVisible());

        // Not connected: the text stays and the window says why.
        frame->setChatInput("hello");
        // The click itself must succeed, meaning the send button is visible in the expanded chat
        // tab.
        QVERIFY(click(window.get(), "miniSendButton"));
        QCOMPARE(frame->chatInput(), QStringLiteral("hello"));
        // The problem label becomes visible, polled because QML updates its bindings after the
        // click.
        QTRY_VERIFY(findItem(window->contentItem(), "miniSendProblem")->isVisible());

        // Collapsed and expanded again: the same tab, the text still there.
        QVERIFY(click(window.get(), "miniExpandButton"));
        // Collapsing returns the window to the 60-high bar.
        QTRY_COMPARE(window->height(), 60);
        QVERIFY(click(window.get(), "miniExpandButton"));
        // The frame remembers the Chat tab across collapse and expand.
        QCOMPARE(frame->selectedTab(), MiniWindowFrame::Tab::Chat);
        // The input field shows the text again after the chat tab is rebuilt.
        QTRY_COMPARE(findItem(window->contentItem(), "miniChatInput")->property("text").toString(),
                     QStringLiteral("hello"));
    }
};

QTEST_MAIN(MiniChatTest)
#include "tst_minichat.moc"
