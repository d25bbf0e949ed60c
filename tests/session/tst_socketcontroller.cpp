// The backend session against the Socket.IO double: connecting with a fresh
// token, the session set-up and its ready gate, every outgoing payload, the
// incoming events with malformed payloads, reconnection and its watchdog,
// sign-out on token errors, the hand-over of the call record, and a quick stop
// and start of a call.
#include "sessionfixture.h"

#include "../account/accountfixture.h"
#include "account/authenticationservice.h"
#include "session/sessionformat.h"

#include <QRegularExpression>
#include <thread>

namespace {
// Matches whole-second UTC stamps: four-digit year, month and day, "T", hours, minutes and
// seconds, then "Z". The anchors reject a stamp with milliseconds, an offset or trailing text, so
// every payload check below also pins the format.
const QRegularExpression isoSeconds(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));

// A minimal call record with only the user id and start time set; connectAndInitialize compares
// the start time afterwards to show that connect keeps it rather than resetting it.
ZudiModel callRecord()
{
    // Every other field keeps the ZudiModel defaults, so the record connect receives holds nothing
    // beyond these two values.
    ZudiModel model;
    model.userId = QStringLiteral("user-42");
    model.startTime = QDateTime(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
    return model;
}

// The double records each received emit as an object whose "args" array holds the emit's arguments
// in order. For the single-payload events here, first() is the payload. A missing "args" key
// yields an empty array.
QJsonArray argsOf(const QJsonObject &receivedEvent)
{
    return receivedEvent.value("args").toArray();
}

// Comparisons against sorted key lists do not depend on the order the client inserted keys, and
// show any added or missing key at once; the expected lists below are written in alphabetical
// order.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Events reach the client in order: once this one has been handled, every
// earlier one has been too.
void flushEvents(PeerProcess &peer, ConsoleCapture &console)
{
    // The counter is static, so it keeps rising across every test in the process and each flush
    // waits for its own text ("marker-1", "marker-2", and so on). A repeated text could match a
    // line left over from an earlier flush.
    static int marker = 0;
    const QString text = QStringLiteral("marker-%1").arg(++marker);
    // The marker goes out as a "status" event, which the client logs as "Received status: "
    // followed by its text; that log line is what the wait below looks for.
    peer.command(emitCommand("status", QJsonArray{QJsonObject{{"status", text}}}));
    // On timeout the failure is recorded and only this helper returns; the calling test keeps
    // running its own checks after it.
    QTRY_VERIFY_WITH_TIMEOUT(console.contains("Received status: " + text), peerWaitMs);
}

// Used where only the start of a log line is fixed and the rest carries text from the server.
bool anyLineStartsWith(const ConsoleCapture &console, const QString &prefix)
{
    // The lines are copied once so the predicate runs over a single snapshot of the console.
    const QStringList lines = console.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
}

// Counts lines that equal the text exactly, so a check can insist that a message was logged once
// and not merely that it appears.
int countOf(const ConsoleCapture &console, const QString &line)
{
    // QStringList::count compares whole strings, so a longer line that contains the text is not
    // counted.
    return int(console.lines().count(line));
}
} // namespace

// Each slot builds its own SessionRig with its own peer process, so no connection, token state or
// recorded event carries over between tests; data-driven slots run once per row.
class SocketControllerTest : public QObject
{
    Q_OBJECT

    // Connected, with the session held back by the double until a test sends
    // "sessionInitialized" itself.
    bool connectPending(SessionRig &rig)
    {
        // The "hold" mode keeps the double from confirming on its own. If the command cannot be
        // delivered the helper returns false, and the caller's QVERIFY fails before any connection
        // is made.
        if (!rig.peer.command(QJsonObject{{"cmd", "session"}, {"mode", "hold"}}))
            return false;
        // The socket connects with the controller's current call record, as the controller would.
        rig.socket()->connect(rig.controller->zudiModel());
        // Waiting also for the recorded "initializeSession" means the client has sent its set-up
        // and now waits on the confirmation, so sessionReady stays false. qWaitFor returns false
        // on timeout.
        return QTest::qWaitFor([&] { return rig.socket()->isConnected() && !received(rig.peer, "initializeSession").isEmpty(); },
                               peerWaitMs);
    }

    // With the double in its default mode the set-up is confirmed at once, so a true result means
    // the session is fully ready.
    bool connectReady(SessionRig &rig)
    {
        rig.socket()->connect(rig.controller->zudiModel());
        // Only the ready flag is polled; it implies both the transport connection and the
        // confirmation.
        return QTest::qWaitFor([&] { return rig.socket()->sessionReady(); }, peerWaitMs);
    }

private Q_SLOTS:
    // Test mode sends QStandardPaths to test locations. The organisation and application names
    // choose the QSettings store, and clearing it removes values left by an earlier run.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("LumenquayTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_socketcontroller"));
        QSettings().clear();
    }

    // Each row gives the local-tools configuration handed to the constructor and the sorted keys
    // the "initializeSession" payload must carry; an empty configuration becomes std::nullopt
    // below.
    void connectAndInitialize_data()
    {
        // The configuration is a JSON string passed through as text; it is never parsed by the
        // test.
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("with a tool configuration")
            << R"({"executionMode":"local"})" << QStringList{"direction", "localTools", "timestamp"};
        // Without a configuration the "localTools" key is left out entirely rather than sent
        // empty.
        QTest::newRow("without") << QString() << QStringList{"direction", "timestamp"};
    }

    // The controller is built directly instead of through rig.create(), so each row can give its
    // own configuration.
    void connectAndInitialize()
    {
        QFETCH(QString, configuration);
        QFETCH(QStringList, keys);
        SessionRig rig;
        QVERIFY(rig.startPeer());
        TestAccount account;
        // Arguments: the double's URL, the user id, and the optional configuration; an empty row
        // value maps to no configuration at all.
        SocketController socket(rig.peer.url(), "user-42",
                                configuration.isEmpty() ? std::nullopt : std::optional(configuration));
        // Incoming transcriptions go to the rig's transcript model, wired the same way the call
        // controller wires them.
        QObject::connect(&socket, &SocketController::transcriptionArrived, &rig.transcript,
                         &TranscriptionViewModel::handleTranscription);
        // Tokens come from the test account; its standing token is the "tok-valid" checked in the
        // connection query below.
        socket.setAccount(account.account());
        // The capture starts before connect, so every line of the connection is recorded; the
        // order check at the end needs all of them.
        ConsoleCapture console;

        // connect only starts the token request; the connection and the set-up follow
        // asynchronously, hence the wait for sessionReady.
        socket.connect(callRecord());
        QTRY_VERIFY_WITH_TIMEOUT(socket.sessionReady(), peerWaitMs);

        // The token is the one connect parameter.
        const QJsonObject connection = rig.peer.waitForEvent("connection", {}, peerWaitMs);
        // The query is copied so the engine's own parameters can be stripped from it.
        QJsonObject query = connection.value("query").toObject();
        // Engine.IO adds its protocol version, transport, cache-buster and session id to the
        // query; removing them leaves only what the client chose to send.
        for (const char *engineKey : {"EIO", "transport", "t", "sid"})
            query.remove(engineKey);
        // Equality with a one-key object also proves that nothing beyond the token was added.
        QCOMPARE(query, QJsonObject({{"token", "tok-valid"}}));

        // The first recorded set-up; its single argument is the payload object.
        const QJsonObject init = argsOf(received(rig.peer, "initializeSession").first()).first().toObject();
        QCOMPARE(sortedKeys(init), keys);
        QCOMPARE(init.value("direction").toString(), "outbound");
        // The set-up stamp uses the same whole-second UTC form as every other payload.
        QVERIFY(isoSeconds.match(init.value("timestamp").toString()).hasMatch());
        // Only the row with a configuration has the key; its value must be the same text the
        // constructor received.
        if (!configuration.isEmpty())
            QCOMPARE(init.value("localTools").toString(), configuration);
        // SessionFormat::printedList renders the key list the way the log prints it, so the
        // expected line follows the row's sorted keys.
        QVERIFY(console.contains("🚀 Emitting initializeSession with data keys: " + SessionFormat::printedList(keys)));
        // The log line names which of the two set-up paths ran, matching the presence of the
        // configuration.
        QVERIFY(console.contains(configuration.isEmpty()
                                     ? "📡 Initializing session without localTools config (backend will use defaults)"
                                     : "📡 Using initial localTools config for session initialization"));

        // After the confirmation the transport is still up; the ready gate adds to the connection
        // and does not replace it.
        QVERIFY(socket.isConnected());
        // Both tool lists come from what the session confirmation leads to, not from the
        // constructor configuration.
        QCOMPARE(socket.enabledTools(), QStringList{"brave_web_search"});
        QCOMPARE(socket.availableTools(), QStringList({"brave_web_search", "firecrawl_scrape"}));
        // A copy of the socket's record, so each field below is read from one consistent value.
        const ZudiModel copy = *socket.zudiModel();
        // The expected id is "zudi-" followed by the socket id the double recorded for this
        // connection.
        QCOMPARE(copy.wsConnectionId, std::optional<QString>("zudi-" + connection.value("id").toString()));
        QVERIFY(copy.wsIsConnected);
        QVERIFY(copy.isLive);
        // The start time given to connect survives the connection unchanged.
        QCOMPARE(copy.startTime, callRecord().startTime); // kept, not reset

        // These lines must appear in this order; other lines may come between them.
        const QStringList order{"🔌 SocketController.connect() called", "🔑 Fetching valid access token...",
                                "✅ Valid access token obtained, establishing connection...",
                                "🔌 Connecting to WebSocket with fresh token...", "✅ Socket connected to server",
                                "🎯 Session initialized successfully!", "✅ Session ready - can now use socket features"};
        // Starting at -1 makes the first search begin at index 0.
        qsizetype at = -1;
        for (const QString &line : order) {
            // Each search starts just after the previous match. A line that is missing, or only
            // appears before its predecessor, gives -1 or an earlier index, and the check below
            // fails naming that line.
            const qsizetype next = console.lines().indexOf(line, at + 1);
            QVERIFY2(next > at, qPrintable(line));
            at = next;
        }
    }

    // Without a token for a user who is no longer signed in there is no
    // connection, the call record stays as it was, and the session is lost.
    void noToken()
    {
        // Clearing the token and the signed-in flag before create makes every token request answer
        // with nothing, for a user who is signed out.
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.account.token.reset();
        rig.account.signedIn = false;
        rig.create();
        // The spy is attached before connect, so the loss is caught even if it is emitted
        // synchronously.
        QSignalSpy lost(rig.socket(), &SocketController::sessionLost);
        ConsoleCapture console;
        // The controller's record from before the attempt, compared at the end to show the failed
        // attempt changed nothing.
        const ZudiModel before = rig.controller->zudiModel();
        rig.socket()->connect(before);
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("❌ No valid access token available - connection aborted"), peerWaitMs);
        // Time for any connection attempt that would follow the aborted one; none may reach the
        // double.
        QTest::qWait(300);
        // The double recorded no middleware event, so the client never tried to join the
        // namespace.
        QVERIFY(rig.peer.eventsOf("middleware").isEmpty());
        QVERIFY(!rig.socket()->isConnected());
        QVERIFY(!rig.socket()->zudiModel()->wsIsConnected);
        // The failed attempt left the controller's call record exactly as it was.
        QCOMPARE(rig.controller->zudiModel(), before);
        QCOMPARE(lost.count(), 1);
        // The loss is reported as SignedOut because the account is not signed in.
        QCOMPARE(lost.first().first().value<SocketController::SessionLoss>(), SocketController::SessionLoss::SignedOut);
        // A single token request: with the user signed out the session does not ask again.
        QCOMPARE(rig.account.tokenRequests, 1);
    }

    // No token because the backend could not judge it: the session keeps
    // asking, and connects once a token comes.
    void noTokenForNow()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        // The first two requests answer "no token for now", and the third gets the account's
        // standing token, so three requests are expected in all.
        rig.account.nextTokens = {std::nullopt, std::nullopt};
        rig.create();
        // The two retry delays, 50 ms and 100 ms, keep both retries well within peerWaitMs.
        rig.socket()->setRetryDelays(std::chrono::milliseconds(50), std::chrono::milliseconds(100));
        QSignalSpy lost(rig.socket(), &SocketController::sessionLost);
        ConsoleCapture console;
        rig.socket()->connect(rig.controller->zudiModel());
        QTRY_VERIFY_WITH_TIMEOUT(rig.socket()->sessionReady(), peerWaitMs);
        // Worked count: two empty answers plus the one that carries a token makes three requests.
        QCOMPARE(rig.account.tokenRequests, 3);
        // One warning per empty answer, so two lines.
        QCOMPARE(console.lines().filter("⚠️ No access token for now: the backend did not answer - connecting again in ").size(), 2);
        QVERIFY(!console.contains("❌ No valid access token available - connection aborted"));
        // An unanswered backend is not a sign-out, so no loss is reported.
        QCOMPARE(lost.count(), 0);
    }

    // Each row pairs an operation number, chosen in the switch below, with the refusal it logs
    // while the session is pending and the event name the double records once it is allowed
    // through.
    void readyGate_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("event");
        QTest::newRow("summary") << 0 << "⚠️ Cannot send transcription summary - session not ready" << "transcriptionSummary";
        QTest::newRow("transcription") << 1 << "⚠️ Cannot send transcription - session not ready" << "clientTranscription";
        QTest::newRow("tools") << 2 << "⚠️ Cannot update WebSocket configuration: Session not ready" << "update_local_tools";
        QTest::newRow("chat") << 3 << "⚠️ Cannot send chat message - session not ready" << "chatMessage";
        QTest::newRow("history") << 4 << "⚠️ Cannot get chat history - session not ready" << "getChatHistory";
        QTest::newRow("clear") << 5 << "⚠️ Cannot clear chat history - session not ready" << "clearChatHistory";
        QTest::newRow("agent mode") << 6 << "⚠️ Cannot update agent mode - session not ready" << "updateAgentMode";
        QTest::newRow("agent status") << 7 << "⚠️ Cannot get agent mode status - session not ready" << "getAgentModeStatus";
    }

    // Only the set-up passes before the backend confirmed the session.
    void readyGate()
    {
        // The same operation runs twice, once before the confirmation and once after it.
        QFETCH(int, operation);
        QFETCH(QString, refusal);
        QFETCH(QString, event);
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        // Connected with the confirmation held back, so sessionReady is false for the first run.
        QVERIFY(connectPending(rig));
        SocketController *socket = rig.socket();
        // A single lambda makes both runs issue exactly the same call.
        const auto run = [&] {
            switch (operation) {
            case 0: socket->sendTranscriptionSummary(QJsonObject{{"transcriptionText", "x"}}); break;
            case 1: socket->sendClientTranscription("hello", false, std::nullopt, 0.95); break;
            case 2: socket->updateLocalToolsConfiguration("{}"); break;
            case 3: socket->sendChatMessage("hi"); break;
            case 4: socket->getChatHistory(50); break;
            case 5: socket->clearChatHistory(); break;
            case 6: socket->updateAgentMode(true, 10000); break;
            case 7: socket->getAgentModeStatus(); break;
            }
        };

        // The capture starts right before the first run, so the refusal found below comes from it.
        ConsoleCapture console;
        // Before the confirmation each operation must log its refusal and emit nothing.
        run();
        QVERIFY(console.contains(refusal));
        // The flush makes sure events already on their way to the client have been handled.
        flushEvents(rig.peer, console);
        // The extra wait gives any emit that wrongly went out time to reach the double before
        // checking that none arrived.
        QTest::qWait(200);
        QVERIFY(received(rig.peer, event).isEmpty());

        // The test sends the confirmation itself, since the double was told to hold it.
        rig.peer.command(emitCommand("sessionInitialized", QJsonArray{QJsonObject{{"zudiId", "z-1"}}}));
        QTRY_VERIFY_WITH_TIMEOUT(socket->sessionReady(), peerWaitMs);
        // Clearing only after this wait keeps the automatic status request out of the recorded
        // events, so the "agent status" row cannot pass on it.
        QTest::qWait(700); // the automatic agent-mode status request
        rig.peer.clearEvents();
        console.clear();
        // After the confirmation the same call must go out without a refusal.
        run();
        QVERIFY(!console.contains(refusal));
        // Waits for a received event whose "event" field is this row's name; an empty object means
        // none came in time.
        QVERIFY(!rig.peer.waitForEvent("received", QJsonObject{{"event", event}}, peerWaitMs).isEmpty());
    }

    // Each emit is checked in turn for its exact key set and values.
    void outgoingPayloads()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectReady(rig));
        // The automatic status request arrives during this wait, and the first sent() call then
        // clears it along with everything else.
        QTest::qWait(700);
        SocketController *socket = rig.socket();
        ConsoleCapture console;
        // Waits for the named event, clears every recorded event so the next call cannot match an
        // older one, and returns the found event's arguments.
        const auto sent = [&](const QString &event) {
            const QJsonObject e = rig.peer.waitForEvent("received", QJsonObject{{"event", event}}, peerWaitMs);
            rig.peer.clearEvents();
            return argsOf(e);
        };

        // Arguments: text, partial flag, optional speaker, optional confidence. A missing speaker
        // leaves the key out, as the key check below shows.
        socket->sendClientTranscription("hello there", false, std::nullopt, 0.95);
        QJsonObject t = sent("clientTranscription").first().toObject();
        QCOMPARE(sortedKeys(t), QStringList({"confidence", "isPartial", "text", "timestamp"}));
        QCOMPARE(t.value("confidence").toDouble(), 0.95);
        QCOMPARE(t.value("isPartial").toBool(true), false);
        QVERIFY(isoSeconds.match(t.value("timestamp").toString()).hasMatch());
        // "hello there" has 11 characters; the log line ends in "..." even when the whole text
        // fits.
        QVERIFY(console.contains("📝 Sending client transcription (11 chars): hello there..."));

        // Partial, with a speaker and segments but no confidence: the keys gain "speaker" and
        // "segments" and lose "confidence".
        socket->sendClientTranscription("partial", true, QStringLiteral("system"), std::nullopt,
                                        QJsonArray{QJsonObject{{"text", "partial"}}});
        t = sent("clientTranscription").first().toObject();
        QCOMPARE(sortedKeys(t), QStringList({"isPartial", "segments", "speaker", "text", "timestamp"}));
        QCOMPARE(t.value("speaker").toString(), "system");

        // Sent from a worker thread, as the chunk pipeline may.
        std::thread worker([socket] { socket->sendClientTranscription("from a worker", false, std::nullopt, 0.95); });
        // join() means the emit was issued before sent() starts waiting for it.
        worker.join();
        QCOMPARE(sent("clientTranscription").first().toObject().value("text").toString(), "from a worker");

        // The configuration goes out as one JSON string argument, unparsed, as the comparison with
        // a one-string array shows.
        socket->updateLocalToolsConfiguration(R"({"enabledTools":[]})");
        QCOMPARE(sent("update_local_tools"), QJsonArray{R"({"enabledTools":[]})"});
        QVERIFY(console.contains("🔧 Sending local tools configuration update event 'update_local_tools'"));

        socket->getAgentModeStatus();
        // The status request carries no arguments at all.
        QCOMPARE(sent("getAgentModeStatus"), QJsonArray());

        // 240 'a' plus ten digits makes 250 characters; the payload carries all of them while the
        // log shows only the first 100 followed by "...".
        const QString longMessage = QString(240, QLatin1Char('a')) + QStringLiteral("0123456789");
        socket->sendChatMessage(longMessage);
        const QJsonObject chat = sent("chatMessage").first().toObject();
        QCOMPARE(sortedKeys(chat), QStringList({"message", "timestamp", "type"}));
        QCOMPARE(chat.value("message").toString(), longMessage);
        // The type is "user" when none is given.
        QCOMPARE(chat.value("type").toString(), "user");
        QVERIFY(console.contains("💬 Sending chat message: " + QString(100, QLatin1Char('a')) + "..."));
        // The optional user id and metadata each add their own key to the payload.
        socket->sendChatMessage("short text", QStringLiteral("user-42"), QJsonObject{{"source", "test"}});
        QCOMPARE(sortedKeys(sent("chatMessage").first().toObject()),
                 QStringList({"message", "metadata", "timestamp", "type", "userId"}));
        QVERIFY(console.contains("💬 Sending chat message: short text..."));

        // The limit given is sent as the "limit" value.
        socket->getChatHistory(50);
        const QJsonObject history = sent("getChatHistory").first().toObject();
        QCOMPARE(sortedKeys(history), QStringList({"limit", "timestamp"}));
        QCOMPARE(history.value("limit").toInt(), 50);

        socket->clearChatHistory();
        // Clearing the chat history sends only a stamp.
        QCOMPARE(sortedKeys(sent("clearChatHistory").first().toObject()), QStringList{"timestamp"});

        // The interval goes out in milliseconds as given; the log names the mode "disabled" for
        // false.
        socket->updateAgentMode(false, 20000);
        const QJsonObject mode = sent("updateAgentMode").first().toObject();
        QCOMPARE(sortedKeys(mode), QStringList({"enabled", "suggestionIntervalMs", "timestamp"}));
        QCOMPARE(mode.value("suggestionIntervalMs").toInteger(), 20000);
        QVERIFY(console.contains("🤖 Updating agent mode: disabled (interval: 20000ms)"));

        // The summary object goes out as the single argument, unchanged, with its numeric
        // timestamp and bullet text kept as they are.
        const QJsonObject summary{{"transcriptionText", "x"}, {"timestamp", 757846800.5}, {"summary", "a • b"}};
        socket->sendTranscriptionSummary(summary);
        QCOMPARE(sent("transcriptionSummary"), QJsonArray{summary});
    }

    // "getAgentModeStatus" follows the confirmation after half a second, and
    // its answer reaches the call record.
    void agentModeStatusAfterReady()
    {
        // The double is set to answer status requests with agent mode on and a 30000 ms interval.
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.peer.command(QJsonObject{{"cmd", "agentMode"}, {"enabled", true}, {"suggestionIntervalMs", 30000}});
        rig.create();
        // Started at the first change to ready, so the elapsed time measures the delay of the
        // status request after it.
        QElapsedTimer sinceReady;
        connect(rig.socket(), &SocketController::sessionReadyChanged, this, [&](bool ready) {
            if (ready && !sinceReady.isValid())
                sinceReady.start();
        });
        ConsoleCapture console;
        QVERIFY(connectReady(rig));
        const QJsonObject status = rig.peer.waitForEvent("received", QJsonObject{{"event", "getAgentModeStatus"}}, peerWaitMs);
        QVERIFY(!status.isEmpty());
        // 450 ms rather than 500 leaves room for timer slack while still ruling out a request sent
        // straight away.
        QVERIFY2(sinceReady.elapsed() >= 450, qPrintable(QString::number(sinceReady.elapsed())));
        // The status request carries no arguments.
        QCOMPARE(argsOf(status), QJsonArray());
        // The double's answer reaches the controller's record, not just the socket.
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller->zudiModel().isAgentModeEnabled, peerWaitMs);
        QCOMPARE(rig.controller->zudiModel().agentSuggestionIntervalMs, 30000);
        QVERIFY(console.contains("✅ Agent mode response: enabled=true, interval=30000ms"));
        QVERIFY(console.contains("📱 Updated ZudiController with agent mode state from backend"));
    }

    // A lost transport: the session is down at once and the watchdog armed;
    // the set-up goes out once the namespace is joined again (never before,
    // where the client would refuse it), and its confirmation clears the
    // watchdog.
    void reconnection_data()
    {
        QTest::addColumn<bool>("downAWhile"); // the server refuses connections until told otherwise
        // "drop" cuts the transport while the server keeps accepting new connections.
        QTest::newRow("dropped connection") << false;
        // "stop" shuts the server until a later "start", so reconnection attempts fail in the
        // meantime.
        QTest::newRow("server down, then back") << true;
    }

    void reconnection()
    {
        QFETCH(bool, downAWhile);
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectReady(rig));
        SocketController *socket = rig.socket();
        // The spy starts after the first confirmation, so it sees only changes caused by the
        // reconnection.
        QSignalSpy status(socket, &SocketController::connectStatusChanged);
        ConsoleCapture console;

        // Either cut leads to the same log lines and the same armed watchdog.
        rig.peer.command(QJsonObject{{"cmd", downAWhile ? "stop" : "drop"}});
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("🔄 Socket reconnected - reinitializing session"), peerWaitMs);
        // The default watchdog interval is 10 seconds, as the log shows.
        QVERIFY(console.contains("⏰ Starting connection timeout timer (10.0 seconds)"));
        QVERIFY(socket->isConnectionTimeoutArmed());
        // Only while the server is down can the unready state be seen reliably; after a plain drop
        // the client may already be back.
        if (downAWhile) {
            QVERIFY(!socket->sessionReady() && !socket->isConnected());
            QVERIFY(!rig.controller->zudiModel().wsIsConnected);
            // Bringing the server back lets the pending reconnection go through.
            rig.peer.command(QJsonObject{{"cmd", "start"}});
        }

        QTRY_VERIFY_WITH_TIMEOUT(socket->sessionReady(), peerWaitMs);
        // The renewed confirmation is what disarms the watchdog.
        QVERIFY(console.contains("⏰ Clearing connection timeout timer"));
        QVERIFY(!socket->isConnectionTimeoutArmed());
        // A single change, to true, at the renewed confirmation: losing the transport emitted no
        // status change.
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toBool(), true);
        // Two set-ups: the first connection's and exactly one after the namespace was joined
        // again.
        QCOMPARE(received(rig.peer, "initializeSession").size(), 2);
        // No socket error beginning with that text was logged; on failure the whole console is
        // printed.
        QVERIFY2(!anyLineStartsWith(console, "❌ Socket error: [\"Tried emitting"), qPrintable(console.lines().join('\n')));
    }

    // No confirmation in time ends the session; a later one revives it.
    void watchdogTimeout()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        SocketController *socket = rig.socket();
        // A one-second watchdog keeps the test short; the log below shows it as "1.0 seconds".
        socket->setConnectionTimeoutInterval(1.0);
        QVERIFY(connectReady(rig));
        QSignalSpy status(socket, &SocketController::connectStatusChanged);
        ConsoleCapture console;

        // The server stays down, so no confirmation can come before the watchdog fires.
        rig.peer.command(QJsonObject{{"cmd", "stop"}});
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("⏰ Starting connection timeout timer (1.0 seconds)"), peerWaitMs);
        // Five seconds covers the one-second watchdog and the scheduling around it.
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("❌ Session error: Connection/Session timeout"), 5000);
        // The watchdog emits a single status change, to false.
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toBool(), false);
        QVERIFY(!socket->isConnected() && !socket->sessionReady());
        // The controller's record also shows the connection gone.
        QVERIFY(!rig.controller->zudiModel().wsIsConnected);

        // With the server back, the client comes back on its own; the longer wait covers its retry
        // schedule.
        rig.peer.command(QJsonObject{{"cmd", "start"}});
        QTRY_VERIFY_WITH_TIMEOUT(socket->sessionReady(), 15000);
        // The last status change is back to true.
        QCOMPARE(status.last().first().toBool(), true);
        QVERIFY(rig.controller->zudiModel().wsIsConnected);
    }

    // A refused namespace never signs the user out: it is tried again with
    // a fresh token a few times, and then the session is lost.
    void refusedNamespace_data()
    {
        QTest::addColumn<QString>("refusal");
        // Every token but the last is queued in nextTokens; the last becomes the standing token
        // used once the queue is empty.
        QTest::addColumn<QStringList>("tokens"); // handed out in turn; the last one stays
        // refusals is how many times the double turns the namespace down, and ready whether the
        // session ends up confirmed.
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("ready");
        // One refusal of "bogus", then "tok-valid" joins: two token requests, session ready.
        QTest::newRow("invalid token, then a fresh one") << "invalid token" << QStringList{"bogus", "tok-valid"} << 1 << true;
        QTest::newRow("Token expired, twice") << "Token expired" << QStringList{"tok-expired", "tok-expired", "tok-valid"}
                                              << 2 << true;
        // A refusal every time: four refusals, four token requests, three "try" log lines, then
        // the session is lost.
        QTest::newRow("JWT, always") << "JWT malformed" << QStringList{"bogus"} << 4 << false;
        QTest::newRow("unauthorized, always") << "unauthorized" << QStringList{"bogus"} << 4 << false;
        QTest::newRow("other refusal, always") << "Authentication failed" << QStringList{"bogus"} << 4 << false;
    }
    void refusedNamespace()
    {
        QFETCH(QString, refusal);
        QFETCH(QStringList, tokens);
        QFETCH(int, refusals);
        QFETCH(bool, ready);
        SessionRig rig;
        QVERIFY(rig.startPeer());
        // The "Token expired" rows use the double's own refusal text; the others set the message
        // the double refuses with.
        if (refusal != "Token expired")
            rig.peer.command(QJsonObject{{"cmd", "tokens"}, {"message", refusal}});
        // mid(0, size - 1) takes all tokens but the last.
        for (const QString &token : tokens.mid(0, tokens.size() - 1))
            rig.account.nextTokens.push_back(token);
        rig.account.token = tokens.last();
        rig.create();
        // Short retry delays keep four attempts within peerWaitMs.
        rig.socket()->setRetryDelays(std::chrono::milliseconds(50), std::chrono::milliseconds(100));
        // The spy is attached before connect so a loss at any attempt is caught.
        QSignalSpy lost(rig.socket(), &SocketController::sessionLost);
        ConsoleCapture console;
        rig.socket()->connect(rig.controller->zudiModel());

        if (ready)
            QTRY_VERIFY_WITH_TIMEOUT(rig.socket()->sessionReady(), peerWaitMs);
        else
            QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, peerWaitMs);
        QCOMPARE(rig.peer.eventsOf("refused").size(), refusals);
        // One token request per refusal, plus the one that finally joined when the session became
        // ready.
        QCOMPARE(rig.account.tokenRequests, refusals + (ready ? 1 : 0));
        // The socket error carries the server's refusal text inside a JSON array.
        QVERIFY(console.contains(QStringLiteral("❌ Socket error: [\"%1\"]").arg(refusal)));
        // The "try" lines stop at three; worked example: four refusals log three lines, and two
        // refusals log two.
        QCOMPARE(console.lines().filter("🔐 The server refused the session (try ").size(), qMin(refusals, 3));
        if (!ready) {
            // Running out of tries reports Refused, never SignedOut.
            QCOMPARE(lost.first().first().value<SocketController::SessionLoss>(), SocketController::SessionLoss::Refused);
            // The loss also carries its message text, which must be the one lossMessage gives for
            // Refused.
            QCOMPARE(lost.first().last().toString(), SocketController::lossMessage(SocketController::SessionLoss::Refused));
            QVERIFY(!rig.socket()->isConnected());
            QVERIFY(!rig.socket()->sessionReady());
            // Time for any further attempt; the refusal count must stay the same, so nothing is
            // tried after the loss.
            QTest::qWait(300);
            QCOMPARE(rig.peer.eventsOf("refused").size(), refusals);
        } else {
            QCOMPARE(lost.count(), 0);
        }
        // Ends the session so nothing is left running when the rig is destroyed.
        rig.socket()->disconnect();
    }

    // Every reconnection takes a current token from the real account: one
    // that expired while the network was away is refreshed before the
    // namespace is joined; a backend that cannot judge it yet is asked again;
    // only a refused refresh (the account's own decision) ends the session.
    void reconnectionRenewsTheToken_data()
    {
        QTest::addColumn<QList<HttpFake::Reply>>("profileReplies"); // at the reconnection; the last one stands
        // The reply for refresh requests; a default Reply is given where no refresh is expected.
        QTest::addColumn<HttpFake::Reply>("refreshReply");
        // From the drop on, the double accepts only these tokens.
        QTest::addColumn<QStringList>("validTokens"); // the double's, from the reconnection on
        // The token the second connection must carry; empty means no second connection and a lost
        // session.
        QTest::addColumn<QString>("reconnectedWith"); // empty: the session is lost
        // The stored access token afterwards, with "<nil>" standing for none stored.
        QTest::addColumn<QString>("accessAfter");
        // A profile reply means the token is accepted; a 401 reply refuses it.
        const HttpFake::Reply profile = jsonFile("profile_camel.json");
        const HttpFake::Reply refused = HttpFake::Reply::json("{}", 401);
        // 401 on the check, then a successful refresh gives "new-access-token", which the double
        // accepts and the keychain keeps.
        QTest::newRow("expired meanwhile, refreshed") << QList<HttpFake::Reply>{refused, profile} << jsonFile("refresh_ok.json")
                                                      << QStringList{"new-access-token"} << "new-access-token"
                                                      << "new-access-token";
        // 503 and then 502: the backend cannot judge, so the same token is checked again until the
        // profile reply accepts it.
        QTest::newRow("backend busy, then the same token")
            << QList<HttpFake::Reply>{HttpFake::Reply::json("{}", 503), HttpFake::Reply::json("{}", 502), profile}
            << HttpFake::Reply() << QStringList{"tok-old"} << "tok-old" << "tok-old";
        // 401, then a refused refresh: the account gives up, the access token is removed, and the
        // session is lost as SignedOut.
        QTest::newRow("refresh refused") << QList<HttpFake::Reply>{refused} << refused << QStringList{"new-access-token"}
                                         << "" << "<nil>";
    }
    void reconnectionRenewsTheToken()
    {
        QFETCH(QList<HttpFake::Reply>, profileReplies);
        QFETCH(HttpFake::Reply, refreshReply);
        QFETCH(QStringList, validTokens);
        QFETCH(QString, reconnectedWith);
        QFETCH(QString, accessAfter);

        // A real AuthenticationService over the fixture's own keychain and HTTP fake, rather than
        // the test account.
        BackendFixture backend(QStringLiteral("LumenquaySessionAuthTest"));
        AuthenticationService account(backend.keychain, backend.client);
        // Nothing is stored yet, so once start-up settles no request has gone out; processEvents
        // then runs whatever is still queued.
        QTRY_VERIFY(!account.isAuthenticating() && backend.fake.requests().isEmpty());
        QCoreApplication::processEvents();
        // Tokens are saved after construction, so the service reads them only when the session
        // asks.
        QVERIFY(backend.keychain.saveAPIKey("tok-old", AuthenticationService::accessTokenKeychainKey));
        QVERIFY(backend.keychain.saveAPIKey("ref-old", AuthenticationService::refreshTokenKeychainKey));
        // The first queued reply serves the check made for the call's first connection.
        backend.fake.enqueue("GET", "/auth/user", jsonFile("profile_camel.json")); // the call's first connection
        // All replies but the last are queued in turn, one per request; the loop bound i + 1 <
        // size leaves the last out.
        for (qsizetype i = 0; i + 1 < profileReplies.size(); ++i)
            backend.fake.enqueue("GET", "/auth/user", profileReplies[i]);
        // The routed last reply answers every later request, so the outcome stands however many
        // checks follow.
        backend.fake.route("GET", "/auth/user", profileReplies.last());
        backend.fake.route("POST", "/auth/refresh", refreshReply);

        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        SocketController *socket = rig.socket();
        // accountOf adapts the real service into the token source the socket uses.
        socket->setAccount(SocketController::accountOf(account));
        QSignalSpy lost(socket, &SocketController::sessionLost);
        QVERIFY(connectReady(rig));
        // The first connection used the stored token, checked against the first queued reply.
        QCOMPARE(rig.peer.waitForEvent("connection").value("query").toObject().value("token").toString(), "tok-old");

        // From here the double rejects "tok-old" unless it is in the valid list.
        QVERIFY(rig.peer.command(QJsonObject{{"cmd", "tokens"}, {"valid", QJsonArray::fromStringList(validTokens)}}));
        // Dropping the transport starts a reconnection, and with it a fresh token request.
        QVERIFY(rig.peer.command(QJsonObject{{"cmd", "drop"}}));
        QTRY_VERIFY_WITH_TIMEOUT(!socket->sessionReady(), peerWaitMs);
        // An empty expected token marks the row whose refresh is refused.
        if (reconnectedWith.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, peerWaitMs);
            QCOMPARE(lost.first().first().value<SocketController::SessionLoss>(), SocketController::SessionLoss::SignedOut);
            // A single connection: no second join is tried without a token.
            QCOMPARE(rig.peer.eventsOf("connection").size(), 1);
        } else {
            // Double the wait, since the reconnection may first wait through the busy replies.
            QTRY_VERIFY_WITH_TIMEOUT(socket->sessionReady(), 2 * peerWaitMs);
            QCOMPARE(rig.peer.eventsOf("connection").size(), 2);
            // The second connection carried the token the account produced after the drop.
            QCOMPARE(rig.peer.eventsOf("connection").last().value("query").toObject().value("token").toString(),
                     reconnectedWith);
            QCOMPARE(lost.count(), 0);
        }
        QVERIFY2(rig.peer.eventsOf("refused").isEmpty(), "the namespace is joined with a current token");
        // value_or lets a missing key compare as the text "<nil>".
        QCOMPARE(backend.keychain.getAPIKey(AuthenticationService::accessTokenKeychainKey).value_or("<nil>"), accessAfter);
        // Ends the session before the fixtures go away.
        socket->disconnect();
    }

    // When the server ends the namespace the client does not come back by
    // itself: the session is lost, and a new connect brings it back.
    void serverEndingTheNamespaceLosesTheSession()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectReady(rig));
        SocketController *socket = rig.socket();
        QSignalSpy lost(socket, &SocketController::sessionLost);
        ConsoleCapture console;

        // The double ends the namespace from its side while the transport may stay up.
        QVERIFY(rig.peer.command(QJsonObject{{"cmd", "disconnect"}}));
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, peerWaitMs);
        // The loss is reported as EndedByServer, with its message also in the log.
        QCOMPARE(lost.first().first().value<SocketController::SessionLoss>(), SocketController::SessionLoss::EndedByServer);
        QVERIFY(console.contains("❌ Session lost: " + SocketController::lossMessage(SocketController::SessionLoss::EndedByServer)));
        QVERIFY(!socket->isConnected() && !socket->sessionReady());
        // Half a second for a rejoin that must not happen; the connection count stays at one.
        QTest::qWait(500);
        QCOMPARE(rig.peer.eventsOf("connection").size(), 1);

        // An explicit connect brings the session back, and no second loss is reported.
        QVERIFY(connectReady(rig));
        QCOMPARE(rig.peer.eventsOf("connection").size(), 2);
        QCOMPARE(lost.count(), 1);
    }

    // Texts of the call that cannot be sent are kept in order, at most the
    // bound (the oldest go first, counted), and go out once the session is
    // ready; those still kept when the call ends are dropped and counted.
    void unsentTranscriptions()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        SocketController *socket = rig.socket();
        // A bound of three keeps the worked example short.
        socket->setMaxUnsentTranscriptions(3);
        ConsoleCapture console;
        // Five texts with no session: worked, when text 4 arrives the queue [1,2,3] drops 1, and
        // when text 5 arrives [2,3,4] drops 2, leaving [3,4,5].
        for (int i = 1; i <= 5; ++i)
            socket->deliverClientTranscription(QStringLiteral("text %1").arg(i), 0.95);
        QCOMPARE(socket->unsentTranscriptions(), QStringList({"text 3", "text 4", "text 5"}));
        // The log counts drops over the whole call: 1 after the first drop and 2 after the second.
        QVERIFY(console.contains("⚠️ Dropped the oldest unsent transcription: at most 3 are kept (1 dropped in this call)"));
        QVERIFY(console.contains("⚠️ Dropped the oldest unsent transcription: at most 3 are kept (2 dropped in this call)"));

        // Becoming ready sends the three kept texts.
        QVERIFY(connectReady(rig));
        QVERIFY(console.contains("📤 Sending 3 transcriptions kept while the session was down"));
        // A text delivered after ready goes out directly, after the kept ones.
        socket->deliverClientTranscription(QStringLiteral("text 6"), 0.95);
        // 3 kept plus 1 live makes 4 emits.
        QTRY_COMPARE_WITH_TIMEOUT(received(rig.peer, "clientTranscription").size(), 4, peerWaitMs);
        QStringList texts;
        for (const QJsonObject &event : received(rig.peer, "clientTranscription")) {
            const QJsonObject payload = argsOf(event).first().toObject();
            texts.append(payload.value("text").toString());
            // Each kept text keeps the confidence it was delivered with.
            QCOMPARE(payload.value("confidence").toDouble(), 0.95);
            QVERIFY(isoSeconds.match(payload.value("timestamp").toString()).hasMatch());
        }
        // Order kept: the oldest surviving text first, the live one last.
        QCOMPARE(texts, QStringList({"text 3", "text 4", "text 5", "text 6"}));
        QVERIFY(socket->unsentTranscriptions().isEmpty());

        // Stopping the server loses the session, so new texts are kept again.
        QVERIFY(rig.peer.command(QJsonObject{{"cmd", "stop"}}));
        QTRY_VERIFY_WITH_TIMEOUT(!socket->sessionReady(), peerWaitMs);
        // Delivered without a confidence argument; only the count of kept texts is checked.
        socket->deliverClientTranscription(QStringLiteral("text 7"));
        socket->deliverClientTranscription(QStringLiteral("text 8"));
        QCOMPARE(socket->unsentTranscriptions().size(), 2);
        // Ending the call discards the two kept texts and logs how many.
        socket->disconnect();
        QVERIFY(console.contains("⚠️ Dropped 2 unsent transcriptions: the call ended before the session was back"));
        QVERIFY(socket->unsentTranscriptions().isEmpty());
    }

    // The backend's own "error" event shares the name with the client's: it
    // ends the ready state but never signs out.
    void backendErrorEvent()
    {
        // The double emits a server event named "error", not a transport failure.
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectReady(rig));
        ConsoleCapture console;
        rig.peer.command(emitCommand("error", QJsonArray{QJsonObject{{"message", "Quota check failed for token"}}}));
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("Received error: Quota check failed for token"), peerWaitMs);
        // The event ends the ready state and the connection, while the account stays signed in.
        QVERIFY(!rig.socket()->sessionReady());
        QVERIFY(!rig.socket()->isConnected());
        QVERIFY(!rig.controller->zudiModel().wsIsConnected);
    }

    // Each row sends a second confirmation with these arguments, after a first one that set the
    // call id to "z-0".
    void sessionInitializedPayloads_data()
    {
        QTest::addColumn<QJsonArray>("args");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QStringList>("enabledTools");
        QTest::addColumn<QString>("connectionId");

        // The only row with a string "zudiId"; it replaces the id with "z-1".
        QTest::newRow("all keys") << QJsonArray{QJsonObject{{"zudiId", "z-1"}, {"enabledTools", QJsonArray{"a"}}}}
                                  << true << QStringList{"a"} << "z-1";
        // An empty object still confirms, and the last id is kept.
        QTest::newRow("no call id keeps the last") << QJsonArray{QJsonObject()} << true << QStringList() << "z-0";
        // A string where a list is expected gives an empty tool list, not ["a"].
        QTest::newRow("tools of the wrong type") << QJsonArray{QJsonObject{{"enabledTools", "a"}}} << true
                                                 << QStringList() << "z-0";
        // One number in the list rejects the whole list, so not even "a" is kept.
        QTest::newRow("tools with a number") << QJsonArray{QJsonObject{{"enabledTools", QJsonArray{"a", 1}}}} << true
                                             << QStringList() << "z-0";
        // A numeric call id is ignored and "z-0" stays.
        QTest::newRow("call id as number") << QJsonArray{QJsonObject{{"zudiId", 5}}} << true << QStringList() << "z-0";
        // A first argument that is not an object does not confirm, and the session ends.
        QTest::newRow("text") << QJsonArray{"ready"} << false << QStringList() << "z-0";
        QTest::newRow("null") << QJsonArray{QJsonValue()} << false << QStringList() << "z-0";
        // No argument at all is treated the same as a non-object.
        QTest::newRow("no item") << QJsonArray() << false << QStringList() << "z-0";
    }

    void sessionInitializedPayloads()
    {
        QFETCH(QJsonArray, args);
        QFETCH(bool, ready);
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectPending(rig));
        SocketController *socket = rig.socket();
        // The first confirmation sets the baseline id "z-0".
        rig.peer.command(emitCommand("sessionInitialized", QJsonArray{QJsonObject{{"zudiId", "z-0"}}}));
        QTRY_VERIFY_WITH_TIMEOUT(socket->sessionReady(), peerWaitMs);
        // The watchdog is armed by hand so the check below can show that every payload clears it.
        socket->startConnectionTimeoutTimer();
        // The spy starts after the first confirmation, so it sees only the reaction to the second.
        QSignalSpy status(socket, &SocketController::connectStatusChanged);
        ConsoleCapture console;

        rig.peer.command(emitCommand("sessionInitialized", args));
        flushEvents(rig.peer, console);
        // Cleared even by payloads that end the session.
        QVERIFY(console.contains("⏰ Clearing connection timeout timer")); // whatever the payload
        QCOMPARE(socket->sessionReady(), ready);
        // One status change per payload: true for an object, false otherwise.
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toBool(), ready);
        // Only the "all keys" row changes the id; every other row keeps "z-0".
        QCOMPARE(rig.controller->zudiModel().wsConnectionId, std::optional<QString>(QTest::currentDataTag() == QStringLiteral("all keys") ? "z-1" : "z-0"));
        if (ready) {
            // QTEST compares with the row's enabledTools column.
            QTEST(socket->enabledTools(), "enabledTools");
        } else {
            QVERIFY(console.contains("❌ Invalid session data format"));
            QVERIFY(console.contains("❌ Session error: Invalid session data format"));
            // A rejected confirmation also drops the connection.
            QVERIFY(!socket->isConnected());
        }
    }

    // The message comes only from a string "message" in an object argument; anything else gives
    // the fallback text.
    void sessionErrorPayloads_data()
    {
        QTest::addColumn<QJsonArray>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("message") << QJsonArray{QJsonObject{{"message", "Plan expired"}}} << "Plan expired";
        // An empty object falls back to the default message.
        QTest::newRow("empty object") << QJsonArray{QJsonObject()} << "Session initialization failed";
        QTest::newRow("message as number") << QJsonArray{QJsonObject{{"message", 3}}} << "Session initialization failed";
        // A bare string is not used as the message, even when it holds text.
        QTest::newRow("text") << QJsonArray{"Plan expired"} << "Session initialization failed";
        QTest::newRow("no item") << QJsonArray() << "Session initialization failed";
    }

    void sessionErrorPayloads()
    {
        QFETCH(QJsonArray, args);
        QFETCH(QString, message);
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectReady(rig));
        QSignalSpy status(rig.socket(), &SocketController::connectStatusChanged);
        ConsoleCapture console;
        rig.peer.command(emitCommand("sessionError", args));
        // The session error line shows the message derived for the row.
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("❌ Session error: " + message), peerWaitMs);
        QVERIFY(console.contains("❌ Session initialization failed"));
        // The details line appears only for the row whose payload carries a string message.
        QCOMPARE(console.contains("📋 Session error details: Plan expired"), QTest::currentDataTag() == QStringLiteral("message"));
        // A session error emits a single status change, to false.
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toBool(), false);
        QVERIFY(!rig.socket()->sessionReady() && !rig.socket()->isConnected());
        QVERIFY(!rig.controller->zudiModel().wsIsConnected);
    }

    // Each row sends one "agentModeStatus" answer and gives the resulting mode, interval and
    // expected log line.
    void agentModeAnswers_data()
    {
        QTest::addColumn<QJsonArray>("args");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QString>("line");
        // The record starts from the double's status answer: off, 30000 ms.
        QTest::newRow("success only") << QJsonArray{QJsonObject{{"success", true}}} << false << qint64(60000)
                                      << "✅ Agent mode response: enabled=false, interval=60000ms";
        // With success, the given values are taken, and the message is logged on its own line.
        QTest::newRow("full answer")
            << QJsonArray{QJsonObject{{"success", true}, {"enabled", true}, {"suggestionIntervalMs", 5000}, {"message", "On"}}}
            << true << qint64(5000) << "📝 Agent mode message: On";
        // A fractional interval is not taken; 60000 is used, as with a missing one.
        QTest::newRow("fractional interval")
            << QJsonArray{QJsonObject{{"success", true}, {"enabled", true}, {"suggestionIntervalMs", 2.5}}} << true
            << qint64(60000) << "✅ Agent mode response: enabled=true, interval=60000ms";
        // success false leaves the record unchanged; without a message the log says "Unknown
        // error".
        QTest::newRow("failure") << QJsonArray{QJsonObject{{"success", false}, {"enabled", true}}} << false
                                 << qint64(30000) << "❌ Agent mode operation failed: Unknown error";
        QTest::newRow("failure with message")
            << QJsonArray{QJsonObject{{"success", false}, {"message", "nope"}}} << false << qint64(30000)
            << "❌ Agent mode operation failed: nope";
        // A missing or non-boolean success counts as an invalid format, and the record is left
        // unchanged.
        QTest::newRow("no success") << QJsonArray{QJsonObject{{"enabled", true}}} << false << qint64(30000)
                                    << "⚠️ Invalid agent mode response format";
        QTest::newRow("success as text") << QJsonArray{QJsonObject{{"success", "true"}}} << false << qint64(30000)
                                         << "⚠️ Invalid agent mode response format";
        // A non-object argument changes nothing and logs nothing about agent mode.
        QTest::newRow("not an object") << QJsonArray{"on"} << false << qint64(30000) << QString();
    }

    void agentModeAnswers()
    {
        QFETCH(QJsonArray, args);
        QFETCH(QString, line);
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        ConsoleCapture console;
        QVERIFY(connectReady(rig));
        // Waits for the answer to the automatic status request before sending the row's event.
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("📱 Updated ZudiController with agent mode state from backend"), peerWaitMs);
        // The baseline interval from the double's status answer.
        QCOMPARE(rig.controller->zudiModel().agentSuggestionIntervalMs, 30000);
        // Clearing here leaves only this row's lines for the checks below.
        console.clear();

        // The answer is sent unprompted; no request from the client precedes it.
        rig.peer.command(emitCommand("agentModeStatus", args));
        flushEvents(rig.peer, console);
        QTEST(rig.controller->zudiModel().isAgentModeEnabled, "enabled");
        QTEST(rig.controller->zudiModel().agentSuggestionIntervalMs, "interval");
        // An empty expected line means no log line mentions agent mode at all.
        if (line.isEmpty())
            QVERIFY(!console.lines().join(QLatin1Char('\n')).contains("Agent mode"));
        else
            QVERIFY2(console.contains(line), qPrintable(console.lines().join('\n')));
    }

    // Switched on and straight off again: the answer to the first switch
    // arrives after the second and must not turn the mode back on.
    void agentModeAnswerToAnOlderSwitch()
    {
        // Two switches are made back to back, so both requests are pending before either answer
        // arrives.
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        ConsoleCapture console;
        QVERIFY(connectReady(rig));
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("📱 Updated ZudiController with agent mode state from backend"), peerWaitMs);
        // Records each change of the mode's value, collapsing repeats, so a brief wrong flip would
        // show as an extra entry.
        QList<bool> shown;
        connect(rig.controller.get(), &ZudiController::zudiModelChanged, this, [&] {
            const bool on = rig.controller->zudiModel().isAgentModeEnabled;
            if (shown.isEmpty() || shown.constLast() != on)
                shown.append(on);
        });
        console.clear();

        // The first toggle turns the mode on, the second turns it off again.
        rig.controller->toggleAgentMode();
        rig.controller->toggleAgentMode();
        // Both update answers have been logged.
        QTRY_COMPARE_WITH_TIMEOUT(console.lines().filter("🤖 Agent mode update response: ").size(), 2, peerWaitMs);
        flushEvents(rig.peer, console);
        // The mode shown went on and then off, never back on.
        QCOMPARE(shown, QList<bool>({true, false}));
        // The stale answer is logged as superseded rather than applied.
        QVERIFY(console.contains("🤖 Agent mode response superseded by a newer update"));

        // Once every switch is answered, answers count again.
        rig.peer.command(emitCommand("agentModeStatus", QJsonArray{QJsonObject{{"success", true}, {"enabled", true}}}));
        flushEvents(rig.peer, console);
        QVERIFY(rig.controller->zudiModel().isAgentModeEnabled);
    }

    // Not gated: the limit acts also before the session is ready, and ends the call.
    void usageLimit_data()
    {
        // Each row is one "usageLimitExceeded" payload, with the message shown to the user and
        // whether the detail line is logged.
        QTest::addColumn<QJsonArray>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("details");
        // The fallback used when no string "message" is found.
        const QString fallback = QStringLiteral("Your usage limit has been exceeded. Please upgrade your plan to continue.");
        QTest::newRow("no item") << QJsonArray() << fallback << false;
        // The detail line is logged when the payload has both a message and a detail.
        QTest::newRow("message and detail")
            << QJsonArray{QJsonObject{{"message", "Limit reached"}, {"detail", "40 of 40 min"}}} << "Limit reached" << true;
        // A detail with no message gives the fallback and no detail line.
        QTest::newRow("detail alone") << QJsonArray{QJsonObject{{"detail", "40 of 40 min"}}} << fallback << false;
        QTest::newRow("text") << QJsonArray{"Limit reached"} << fallback << false;
        QTest::newRow("message as number") << QJsonArray{QJsonObject{{"message", 5}}} << fallback << false;
    }

    void usageLimit()
    {
        QFETCH(QJsonArray, args);
        QFETCH(QString, message);
        QFETCH(bool, details);
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        // Holding the confirmation shows that the limit acts before the session is ready.
        QVERIFY(rig.peer.command(QJsonObject{{"cmd", "session"}, {"mode", "hold"}}));
        // The call is started through the controller, as the app does, so the limit can end it.
        rig.controller->setIsLive(true);
        // Waits for the transport only; the session is still unconfirmed.
        QTRY_VERIFY_WITH_TIMEOUT(rig.socket()->isConnected(), peerWaitMs);
        ConsoleCapture console;
        rig.peer.command(emitCommand("usageLimitExceeded", args));
        // The controller's flag is set by the event even without a ready session.
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller->usageLimitExceeded(), peerWaitMs);
        QCOMPARE(rig.controller->usageLimitMessage(), message);
        QCOMPARE(console.contains("📋 Usage limit error details: 40 of 40 min"), details);
        QVERIFY(console.contains("⚠️ Usage limit exceeded event received from backend."));
        // The call is no longer live and the connection is closed.
        QVERIFY(!rig.controller->isLive());
        QVERIFY(!rig.socket()->isConnected());
    }

    // Call content that arrives before the confirmation is dropped.
    void contentBeforeReady()
    {
        // Every kind of incoming call content is emitted while the confirmation is held back.
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectPending(rig));
        // Spies on each signal that content would trigger; none may fire.
        QSignalSpy chat(rig.socket(), &SocketController::chatMessageReceived);
        QSignalSpy suggestions(rig.socket(), &SocketController::agentSuggestionsReceived);
        QSignalSpy cleared(rig.socket(), &SocketController::chatCleared);
        QSignalSpy history(rig.socket(), &SocketController::chatHistoryReceived);
        ConsoleCapture console;
        // The same transcript object is sent as both transcript events.
        const QJsonObject transcript{{"text", "early"}, {"segments", QJsonArray{QJsonObject{{"text", "early"}}}}};
        for (const char *event : {"transcription", "clientTranscriptionProcessed"})
            rig.peer.command(emitCommand(event, QJsonArray{transcript}));
        // Summaries, chat, suggestions and agent status follow, each from a fixture or a minimal
        // object.
        rig.peer.command(emitCommand("transcriptionSummary", QJsonArray{sessionData("summary_nested.json")}));
        rig.peer.command(emitCommand("transcriptionReceived", QJsonArray{sessionData("transcription_received.json")}));
        rig.peer.command(emitCommand("chatResponse", QJsonArray{QJsonObject{{"content", "x"}}}));
        rig.peer.command(emitCommand("chatHistory", QJsonArray{QJsonObject{{"messages", QJsonArray()}}}));
        rig.peer.command(emitCommand("chatCleared"));
        rig.peer.command(emitCommand("agentSuggestions", QJsonArray{QJsonObject{{"suggestions", QJsonArray()}}}));
        rig.peer.command(emitCommand("agentModeStatus", QJsonArray{QJsonObject{{"success", true}, {"enabled", true}}}));
        // One flush covers every event emitted above, since they reach the client in order.
        flushEvents(rig.peer, console);

        // Exactly one "before session ready" warning for the two transcript events; the other
        // content is dropped without it.
        QCOMPARE(countOf(console, "⚠️ Received transcription before session ready - ignoring"), 1);
        // No early transcript reached either model.
        QVERIFY(rig.transcript.speakerSegments().isEmpty());
        QVERIFY(rig.summary.recentTranscriptions().isEmpty());
        QVERIFY(!rig.summary.currentSummary());
        QVERIFY(rig.summary.summaryHistory().isEmpty());
        QVERIFY(chat.isEmpty() && suggestions.isEmpty() && cleared.isEmpty() && history.isEmpty());
        // The early status answer did not switch agent mode on.
        QVERIFY(!rig.controller->zudiModel().isAgentModeEnabled);
    }

    void eventsWhenReady()
    {
        // Each kind of incoming content is sent once the session is ready and its effect checked.
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectReady(rig));
        SocketController *socket = rig.socket();
        QSignalSpy chat(socket, &SocketController::chatMessageReceived);
        QSignalSpy suggestions(socket, &SocketController::agentSuggestionsReceived);
        QSignalSpy cleared(socket, &SocketController::chatCleared);
        QSignalSpy history(socket, &SocketController::chatHistoryReceived);
        ConsoleCapture console;

        // A segment with a speaker keeps that speaker in the transcript.
        rig.peer.command(emitCommand("transcription",
                                     QJsonArray{QJsonObject{{"text", "Hi there"},
                                                            {"segments", QJsonArray{QJsonObject{{"text", "Hi there"}, {"speaker", "Dana"}}}}}}));
        // A segment without a speaker is shown as "unknown".
        rig.peer.command(emitCommand("clientTranscriptionProcessed",
                                     QJsonArray{QJsonObject{{"text", "Welcome"}, {"segments", QJsonArray{QJsonObject{{"text", "Welcome"}}}}}}));
        // A bare string payload adds no segment, as the count of two below shows.
        rig.peer.command(emitCommand("transcription", QJsonArray{"just text"}));
        // The nested summary fixture sets the summary text checked below.
        rig.peer.command(emitCommand("transcriptionSummary", QJsonArray{sessionData("summary_nested.json")}));
        flushEvents(rig.peer, console);
        QCOMPARE(rig.transcript.speakerSegments(),
                 QList<TranscriptionSegment>({{"Dana", "Hi there"}, {"unknown", "Welcome"}}));
        QCOMPARE(rig.summary.recentTranscriptions(), QStringList({"Hi there", "Welcome"}));
        // The summary text comes from the nested fixture.
        QCOMPARE(rig.summary.summaryText(), "Renewal call: the customer asks for a discount.");

        // An accumulated summary adds one history entry and replaces the text with the flat
        // fixture's.
        rig.peer.command(emitCommand("accumulated_summary", QJsonArray{sessionData("summary_flat.json")}));
        rig.peer.command(emitCommand("transcriptionReceived", QJsonArray{sessionData("transcription_received.json")}));
        flushEvents(rig.peer, console);
        QCOMPARE(rig.summary.summaryHistory().size(), 1);
        QCOMPARE(rig.summary.summaryText(), "Pricing call with Acme about the enterprise plan.");

        const QJsonObject response{{"success", true}, {"content", "Sure"}};
        // Only the object response fires the signal; the bare string that follows does not, so the
        // count is one.
        rig.peer.command(emitCommand("chatResponse", QJsonArray{response}));
        rig.peer.command(emitCommand("chatResponse", QJsonArray{"Sure"}));
        // Two message objects are accepted as a history.
        rig.peer.command(emitCommand("chatHistory", QJsonArray{QJsonObject{{"messages", QJsonArray{QJsonObject{{"message", "a"}}, QJsonObject{{"message", "b"}}}}}}));
        // A list holding a non-object is rejected whole, and so is an object with no "messages";
        // the history count stays at one.
        rig.peer.command(emitCommand("chatHistory", QJsonArray{QJsonObject{{"messages", QJsonArray{QJsonObject(), 3}}}}));
        rig.peer.command(emitCommand("chatHistory", QJsonArray{QJsonObject()}));
        rig.peer.command(emitCommand("chatCleared"));
        rig.peer.command(emitCommand("chatError", QJsonArray{QJsonObject{{"message", "boom"}}}));
        rig.peer.command(emitCommand("agentSuggestions", QJsonArray{QJsonObject{{"suggestions", QJsonArray()}}}));
        // "analysis" is only logged, as compact JSON.
        rig.peer.command(emitCommand("analysis", QJsonArray{QJsonObject{{"a", 1}}}));
        // "ack" and an unknown event leave the session ready, as the last check shows.
        rig.peer.command(emitCommand("ack"));
        rig.peer.command(emitCommand("somethingElse", QJsonArray{QJsonObject{{"a", 1}}}));
        flushEvents(rig.peer, console);

        QCOMPARE(chat.count(), 1);
        QCOMPARE(chat.first().first().toJsonObject(), response);
        QCOMPARE(history.count(), 1);
        QCOMPARE(history.first().first().toJsonArray().size(), 2);
        QVERIFY(console.contains("📚 Received chat history: 2 messages"));
        QCOMPARE(cleared.count(), 1);
        QVERIFY(console.contains("🧹 Chat history cleared"));
        QVERIFY(console.contains("💬❌ Chat error: boom"));
        QCOMPARE(suggestions.count(), 1);
        QVERIFY(console.contains(R"(Received analysis: {"a":1})"));
        // The logged response is compact JSON with its keys in sorted order.
        QVERIFY(console.contains(R"(📬 Received chat response: {"content":"Sure","success":true})"));
        QVERIFY(socket->sessionReady());
    }

    // The session hands over only the fields it owns: a pause or chat made
    // after the connection survives every later hand-over.
    void recordHandOverKeepsCallFields()
    {
        // Checks that call-owned fields set after connecting survive later hand-overs from the
        // session.
        SessionRig rig;
        QVERIFY(rig.startPeer());
        // The double reports agent mode on, so the call starts with it enabled.
        rig.peer.command(QJsonObject{{"cmd", "agentMode"}, {"enabled", true}});
        rig.create();
        QVERIFY(rig.startReadyCall());
        // Pause and chat activity are call fields, set by the controller after the session is up.
        rig.controller->togglePause();
        rig.controller->updateChatActivity();
        ConsoleCapture console;

        // A status answer and a new confirmation each hand the record over again.
        rig.peer.command(emitCommand("agentModeStatus", QJsonArray{QJsonObject{{"success", true}, {"enabled", true}}}));
        rig.peer.command(emitCommand("sessionInitialized", QJsonArray{QJsonObject{{"zudiId", "z-9"}}}));
        flushEvents(rig.peer, console);
        // The server-side disconnect is the last hand-over; the wait is for its log line.
        rig.peer.command(QJsonObject{{"cmd", "disconnect"}});
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("📱 Updated ZudiController with disconnection state"), peerWaitMs);

        const ZudiModel &model = rig.controller->zudiModel();
        QVERIFY(model.isAudioPaused);
        QVERIFY(model.hasActiveChat);
        // Agent mode stays on, since both the status answer and the double's setting say so.
        QVERIFY(model.isAgentModeEnabled);
        // The id from the later confirmation is kept after the disconnect.
        QCOMPARE(model.wsConnectionId, std::optional<QString>("z-9"));
        QVERIFY(!model.wsIsConnected);
    }

    // A quick stop and start ends connected.
    void quickStopAndStart()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(rig.startReadyCall());
        // Stop and start with no wait between them.
        rig.controller->setIsLive(false);
        rig.controller->setIsLive(true);
        QTRY_VERIFY_WITH_TIMEOUT(rig.socket()->sessionReady(), peerWaitMs);
        // Time for a late teardown from the stop to undo the new session; it must still be ready
        // afterwards.
        QTest::qWait(300);
        QVERIFY(rig.socket()->sessionReady());
        QVERIFY(rig.controller->zudiModel().wsIsConnected);
        // One connection per start.
        QCOMPARE(rig.peer.eventsOf("connection").size(), 2);
    }

    // A token that arrives late belongs to an earlier request: it neither
    // replaces the newer connection nor revives an ended call.
    void lateTokens()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        // Token requests stay pending until the test releases them by index with a token.
        rig.account.holdTokens = true;
        rig.create();
        SocketController *socket = rig.socket();

        // connect, disconnect, connect: two requests are left pending, indices 0 and 1.
        socket->connect(rig.controller->zudiModel());
        socket->disconnect();
        socket->connect(rig.controller->zudiModel());
        QCOMPARE(rig.account.pending.size(), size_t(2));
        // The newer request, index 1, is answered first and connects.
        rig.account.release(1, QStringLiteral("tok-valid"));
        QTRY_VERIFY_WITH_TIMEOUT(socket->sessionReady(), peerWaitMs);
        // The older request's token arrives after it; it must be ignored.
        rig.account.release(0, QStringLiteral("tok-old"));
        QTest::qWait(500);
        QVERIFY(socket->sessionReady());
        // Still a single connection: the late token opened none.
        QCOMPARE(rig.peer.eventsOf("connection").size(), 1);

        // A third request, index 2, is left pending when the call ends.
        socket->disconnect();
        socket->connect(rig.controller->zudiModel());
        socket->disconnect();
        // Releasing it after the disconnect must not start a connection.
        rig.account.release(2, QStringLiteral("tok-valid"));
        QTest::qWait(500);
        QVERIFY(!socket->isConnected());
        // Still only the first connection.
        QCOMPARE(rig.peer.eventsOf("connection").size(), 1);
    }

    // A session may end while its token is still being fetched; the token
    // that comes afterwards, or the failure, finds nothing to connect.
    void tokenAfterTheControllerIsGone_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("token") << false;
        QTest::newRow("failure") << true;
    }
    void tokenAfterTheControllerIsGone()
    {
        QFETCH(bool, fails);
        TestAccount account;
        account.holdTokens = true;
        // Built directly, with a URL the held token request keeps it from ever reaching.
        auto socket = std::make_unique<SocketController>(QUrl("http://127.0.0.1:9"), "user-42", std::nullopt);
        socket->setAccount(account.account());
        socket->connect(callRecord());
        // One pending request, started by connect.
        QCOMPARE(account.pending.size(), size_t(1));
        // The controller is destroyed while its token request is still pending.
        socket.reset();

        ConsoleCapture console;
        // The pending request's promise, which the test completes by hand.
        QPromise<std::optional<QString>> &promise = *account.pending.front();
        // The request fails with an exception in one row and yields a token in the other.
        if (fails)
            promise.setException(std::make_exception_ptr(std::runtime_error("keychain locked")));
        else
            promise.addResult(std::optional<QString>(QStringLiteral("tok-valid")));
        // finish() completes the request, so any continuation waiting on it can run.
        promise.finish();
        // Runs queued continuations; with the controller gone they must do nothing.
        QCoreApplication::processEvents();
        // Nothing is logged; on failure the captured lines are printed.
        QVERIFY2(console.lines().isEmpty(), qPrintable(console.lines().join('\n')));
    }

    void disconnectState()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectReady(rig));
        SocketController *socket = rig.socket();
        // Tools and connection id are saved so the disconnect can be shown to keep them.
        const QStringList tools = socket->enabledTools();
        const auto connectionId = socket->zudiModel()->wsConnectionId;
        ConsoleCapture console;

        // A manual disconnect from a ready session.
        socket->disconnect();
        QVERIFY(!socket->isConnected());
        QVERIFY(!socket->sessionReady());
        // Both the socket's record and the controller's are no longer live.
        QVERIFY(!socket->zudiModel()->isLive);
        QVERIFY(!socket->zudiModel()->wsIsConnected);
        // Tools and connection id survive the disconnect.
        QCOMPARE(socket->enabledTools(), tools);
        QCOMPARE(socket->zudiModel()->wsConnectionId, connectionId);
        QVERIFY(!rig.controller->zudiModel().isLive);
        // All three log lines appear.
        for (const char *line : {"🔌 Disconnecting socket...", "❌ Socket disconnected",
                                 "📱 Updated ZudiController with manual disconnect state"})
            QVERIFY2(console.contains(line), line);
        const QJsonObject gone = rig.peer.waitForEvent("disconnect", {}, peerWaitMs);
        // The reason the double gives when the client itself leaves the namespace.
        QCOMPARE(gone.value("reason").toString(), "client namespace disconnect");
    }

    void connectWhileConnected()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectReady(rig));
        // The record held while connected, compared after the second connect.
        const ZudiModel copy = *rig.socket()->zudiModel();
        ZudiModel other = copy;
        other.userId = QStringLiteral("someone-else");
        ConsoleCapture console;
        // A second connect while connected, carrying a different user id.
        rig.socket()->connect(other);
        // The record is unchanged, so the second connect was ignored.
        QCOMPARE(*rig.socket()->zudiModel(), copy);
        QVERIFY(!console.contains("🔌 SocketController.connect() called"));
        // No second token request was made.
        QCOMPARE(rig.account.tokenRequests, 1);
    }

    void sessionErrorBeforeConnect()
    {
        // Never connected, so there is no record yet.
        SocketController socket(QUrl("http://127.0.0.1:9"), "user-42", std::nullopt);
        QSignalSpy status(&socket, &SocketController::connectStatusChanged);
        ConsoleCapture console;
        // A session error before any connect still reports the status change.
        socket.handleSessionError(QStringLiteral("early"));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toBool(), false);
        // The error did not create a record.
        QVERIFY(!socket.zudiModel());
        QVERIFY(console.contains("❌ Session error: early"));
    }

    // The live analysis model's periodic request over a ready session.
    void periodicSummary()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        // The double is told to echo with summary "none"; the transcript echo it still sends is
        // what ends processing below.
        rig.peer.command(QJsonObject{{"cmd", "echo"}, {"summary", "none"}});
        rig.create();
        QVERIFY(connectReady(rig));
        // An empty status means the summary model sees the session as connected.
        QTRY_COMPARE_WITH_TIMEOUT(rig.summary.connectionStatus(), QString(), peerWaitMs);
        // The automatic status request arrives during this wait and is then cleared.
        QTest::qWait(700);
        rig.peer.clearEvents();

        // Taken before the send, in seconds since the reference date, so the sent stamp can be
        // compared within 5 s.
        const double now = SessionFormat::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc());
        rig.summary.sendTranscriptionSummary(SummaryModel::periodicSummaryText);
        // Processing is set as soon as the request goes out.
        QVERIFY(rig.summary.isProcessing());
        const QJsonObject sent =
            argsOf(rig.peer.waitForEvent("received", QJsonObject{{"event", "transcriptionSummary"}}, peerWaitMs)).first().toObject();
        QCOMPARE(sortedKeys(sent), QStringList({"summary", "timestamp", "transcriptionText"}));
        // The periodic text goes out as transcriptionText.
        QCOMPARE(sent.value("transcriptionText").toString(), "Periodic summary update");
        // No summary has been received yet, so the "summary" field is empty.
        QCOMPARE(sent.value("summary").toString(), QString());
        QVERIFY(std::fabs(sent.value("timestamp").toDouble() - now) < 5.0);
        // The same send also emits a transcription line with the "system" speaker.
        const QJsonObject line =
            argsOf(rig.peer.waitForEvent("received", QJsonObject{{"event", "clientTranscription"}}, peerWaitMs)).first().toObject();
        QCOMPARE(line.value("text").toString(), "Periodic summary update");
        QCOMPARE(line.value("speaker").toString(), "system");
        QCOMPARE(line.value("confidence").toDouble(), 0.95);
        QCOMPARE(line.value("isPartial").toBool(true), false);
        // The double's transcript echo ends the processing state.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.summary.isProcessing(), peerWaitMs);

        // The nested fixture gives two summary points.
        rig.peer.command(emitCommand("transcriptionSummary", QJsonArray{sessionData("summary_nested.json")}));
        QTRY_COMPARE_WITH_TIMEOUT(rig.summary.summaryPoints().size(), 2, peerWaitMs);
        rig.peer.clearEvents();
        rig.summary.sendTranscriptionSummary(SummaryModel::periodicSummaryText);
        const QJsonObject second =
            argsOf(rig.peer.waitForEvent("received", QJsonObject{{"event", "transcriptionSummary"}}, peerWaitMs)).first().toObject();
        // The next request carries the current points joined by " • ".
        QCOMPARE(second.value("summary").toString(), "Renewal due in March • Discount requested");
    }

    // Connected, but the backend has not confirmed the session: nothing goes
    // out, so the model must not wait for a summary that cannot come.
    void periodicSummaryBeforeTheSessionIsReady()
    {
        // Connected with the confirmation held back.
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(connectPending(rig));
        // Events from the connection are cleared, so only sends from the summary model could be
        // found below.
        rig.peer.clearEvents();

        rig.summary.sendTranscriptionSummary(SummaryModel::periodicSummaryText);
        // Nothing can be sent, so processing is not entered and no error is set.
        QVERIFY(!rig.summary.isProcessing());
        QVERIFY(!rig.summary.errorMessage());
        // A short wait for any emit that might still arrive.
        QTest::qWait(300);
        QVERIFY(received(rig.peer, "transcriptionSummary").isEmpty());
        QVERIFY(received(rig.peer, "clientTranscription").isEmpty());
    }
};

// Runs the slots under QCoreApplication, without a GUI; the event loop it provides drives the
// sockets and every QTRY wait. The moc include is needed because the Q_OBJECT class is declared in
// this file.
QTEST_GUILESS_MAIN(SocketControllerTest)
#include "tst_socketcontroller.moc"
