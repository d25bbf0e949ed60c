// The call controller's side of the backend session, over the capture
// doubles and the Socket.IO double: the link made at creation, a call that
// connects and ends its session, the tool configuration on every ready
// session and on configuration changes, agent mode, chat activity, the chat
// reset, the usage limit and the upload of each transcribed chunk.
#include "agent/localtoolmanager.h"
#include "session/sessionformat.h"
#include "sessionfixture.h"

namespace {
// A sine wave with a step of 0.05 radians per sample, so every sample carries signal at the chosen
// amplitude.
std::vector<float> tone(size_t samples, float amplitude)
{
    std::vector<float> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = amplitude * std::sin(float(i) * 0.05f);
    return out;
}

// Cuts one chunk of speech-sized audio through the controller's buffers.
void feedChunk(SessionRig &rig)
{
    // Clearing first means the chunk holds only these 60000 samples, with 3000 ms of fake time
    // between the louder half and the quieter half.
    rig.controller->clearBuffers();
    rig.controller->appendSamples(tone(30000, 0.4f), false);
    rig.clock->advance(3000);
    // The second append passes true where the first passed false.
    rig.controller->appendSamples(tone(30000, 0.2f), true);
}

// Returns the first argument of the n-th "update_local_tools" event the double received, or an
// empty string while fewer have arrived, so QTRY polling never reads past the list.
QString toolsSent(PeerProcess &peer, int index)
{
    const QList<QJsonObject> sent = received(peer, "update_local_tools");
    return sent.size() > index ? sent.at(index).value("args").toArray().first().toString() : QString();
}
} // namespace

class CallSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves QStandardPaths to test locations, the names scope QSettings to this test,
    // and clearing them removes settings left by earlier runs.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("LumenquayTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_callsession"));
        QSettings().clear();
    }

    // Checks the link made at creation: the socket controller carries the user id passed to the
    // controller, the double's URL and the summary model, the two models point at each other, and
    // no connection is opened yet.
    void linkedAtCreation()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        // Console capture starts before create so the listener setup line is caught.
        ConsoleCapture console;
        rig.create();
        SocketController *socket = rig.socket();
        QVERIFY(socket);
        QCOMPARE(socket->zudiId(), "user-42");
        QCOMPARE(socket->serverURL(), rig.peer.url());
        QCOMPARE(socket->summaryModel(), &rig.summary);
        QCOMPARE(rig.summary.socketController(), socket);
        QCOMPARE(rig.summary.connectionStatus(), QString());
        // The configuration sent first equals the one regenerated now and is not empty.
        QCOMPARE(socket->initialConfigJson(), rig.controller->regenerateToolConfiguration());
        QVERIFY(socket->initialConfigJson());
        QVERIFY(console.contains("🔧 Setting up summary model socket listeners"));
        QVERIFY(!socket->isConnected());
        QVERIFY(rig.peer.eventsOf("middleware").isEmpty()); // no connection before a call

        // The session reaches this call controller and its transcript through its signals.
        ZudiModel record = rig.controller->zudiModel();
        record.wsConnectionId = QStringLiteral("conn-7");
        record.isAudioPaused = !record.isAudioPaused; // not the session's field: stays
        // The signals are emitted directly, without the double, to test only the controller's
        // slots.
        Q_EMIT socket->sessionStateChanged(record, SocketController::SessionField::ConnectionId);
        QCOMPARE(rig.controller->zudiModel().wsConnectionId, std::optional<QString>(QStringLiteral("conn-7")));
        QCOMPARE(rig.controller->zudiModel().isAudioPaused, !record.isAudioPaused);
        Q_EMIT socket->transcriptionArrived(QVariantMap{
            {QStringLiteral("isPartial"), false},
            {QStringLiteral("segments"),
             QVariantList{QVariantMap{{QStringLiteral("speaker"), QStringLiteral("Dana")},
                                      {QStringLiteral("text"), QStringLiteral("Hello")}}}}});
        // QTRY because delivery may be queued; one final segment must produce one speaker segment.
        QTRY_COMPARE(rig.transcript.speakerSegments().size(), 1);
        Q_EMIT socket->usageLimitExceeded(QStringLiteral("Limit reached"));
        QTRY_COMPARE(rig.controller->usageLimitMessage(), QStringLiteral("Limit reached"));
    }

    void unusableBackendAddress_data()
    {
        // Addresses the controller must refuse: no scheme, no host, and a host containing a space.
        QTest::addColumn<QUrl>("url");
        QTest::newRow("no scheme") << QUrl("api.example.com");
        QTest::newRow("no host") << QUrl("http://");
        QTest::newRow("invalid") << QUrl("http://exa mple.com");
    }

    // The call stays on the device.
    void unusableBackendAddress()
    {
        QFETCH(QUrl, url);
        SessionRig rig;
        rig.create(url);
        // No socket controller is made at all, and the summary model reports "Disconnected" rather
        // than the empty status of a linked but idle session.
        QVERIFY(!rig.socket());
        QCOMPARE(rig.summary.connectionStatus(), "Disconnected");
        rig.controller->setIsLive(true);
        rig.settle();
        // Capture still starts and stops, and agent mode still toggles locally, without a backend.
        QVERIFY(rig.source->running);
        rig.controller->toggleAgentMode();
        QVERIFY(rig.controller->zudiModel().isAgentModeEnabled);
        rig.controller->setIsLive(false);
        rig.settle();
        QVERIFY(!rig.source->running);
    }

    void callStartsAndEndsTheSession()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        // The spy is attached before the call starts, so it counts one chat reset for the start
        // and another for the end.
        QSignalSpy chatResets(rig.controller.get(), &ZudiController::chatResetRequested);
        QVERIFY(rig.startReadyCall());
        QCOMPARE(chatResets.count(), 1);
        QVERIFY(rig.controller->zudiModel().wsIsConnected);
        QVERIFY(rig.controller->zudiModel().isLive);
        QVERIFY(rig.controller->zudiModel().wsConnectionId);

        // The session gets the current tools once ready, and again after a reconnection.
        const QString tools = *rig.controller->regenerateToolConfiguration();
        QTRY_COMPARE_WITH_TIMEOUT(toolsSent(rig.peer, 0), tools, peerWaitMs);
        // The double drops the connection, and the client's reconnection must bring a second tool
        // update.
        rig.peer.command(QJsonObject{{"cmd", "drop"}});
        QTRY_VERIFY_WITH_TIMEOUT(received(rig.peer, "update_local_tools").size() == 2, peerWaitMs);

        // A transcript line and chat activity are set up before the end so the test can check that
        // ending clears them.
        rig.transcript.appendLocalTranscription(QStringLiteral("said before the end"));
        rig.controller->updateChatActivity();
        // The fake clock has not moved since the call started, so advancing it by 42000 ms makes
        // the recorded duration exactly 42.0 seconds.
        rig.clock->advance(42000);
        rig.controller->setIsLive(false);
        // The disconnection shows at once after setIsLive(false), before any event processing.
        QVERIFY(!rig.socket()->isConnected());
        rig.settle();
        // The test treats an empty result from waitForEvent as the event not arriving in time.
        QVERIFY(!rig.peer.waitForEvent("disconnect", {}, peerWaitMs).isEmpty());
        QCOMPARE(chatResets.count(), 2);
        QVERIFY(!rig.source->running);
        QVERIFY(rig.transcript.transcriptionText().isEmpty());
        const ZudiModel &model = rig.controller->zudiModel();
        QVERIFY(!model.isLive && !model.wsIsConnected && !model.hasActiveChat && !model.lastChatActivity);
        QVERIFY(!model.startTime);
        QCOMPARE(model.duration, 42.0);
    }

    void agentMode()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        // Not connected: the flag flips and nothing is sent.
        rig.controller->toggleAgentMode();
        QVERIFY(rig.controller->zudiModel().isAgentModeEnabled);
        // Syncing while unconnected must send nothing; the check after the call starts finds no
        // "updateAgentMode" at the double.
        rig.controller->syncAgentMode();

        // Capture starts before the call so the log line for the backend's status answer is
        // caught.
        ConsoleCapture console;
        QVERIFY(rig.startReadyCall());
        // The backend's status answer replaces the local setting.
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("📱 Updated ZudiController with agent mode state from backend"), peerWaitMs);
        // The double reports agent mode off with a 30000 ms interval, which overrides the local
        // setting switched on before the call.
        QVERIFY(!rig.controller->zudiModel().isAgentModeEnabled);
        QCOMPARE(rig.controller->zudiModel().agentSuggestionIntervalMs, 30000);
        QVERIFY(received(rig.peer, "updateAgentMode").isEmpty());

        // Once connected, a toggle sends the new state and interval to the double, and the
        // double's answer is logged as printed JSON.
        QSignalSpy changes(rig.controller.get(), &ZudiController::zudiModelChanged);
        rig.controller->toggleAgentMode();
        QVERIFY(changes.count() >= 1);
        const QJsonObject update = rig.peer.waitForEvent("received", QJsonObject{{"event", "updateAgentMode"}}, peerWaitMs);
        const QJsonObject payload = update.value("args").toArray().first().toObject();
        QCOMPARE(payload.value("enabled").toBool(), true);
        QCOMPARE(payload.value("suggestionIntervalMs").toInteger(), 30000);
        const QString answer = "🤖 Agent mode update response: " + SessionFormat::printed(QJsonObject{
            {"success", true}, {"enabled", true}, {"suggestionIntervalMs", 30000}, {"message", "Agent mode updated"}});
        QTRY_VERIFY_WITH_TIMEOUT(console.contains(answer), peerWaitMs);
        QVERIFY(rig.controller->zudiModel().isAgentModeEnabled);
    }

    void chatActivity()
    {
        SessionRig rig;
        // An address with no scheme leaves the controller without a socket, so only the local chat
        // state is tested; the activity time comes from the fake clock, and ending the call clears
        // both fields.
        rig.create(QUrl("unusable"));
        rig.controller->setIsLive(true);
        rig.controller->updateChatActivity();
        QVERIFY(rig.controller->zudiModel().hasActiveChat);
        QCOMPARE(rig.controller->zudiModel().lastChatActivity, std::optional(rig.clock->now()));
        rig.controller->setIsLive(false);
        QVERIFY(!rig.controller->zudiModel().hasActiveChat);
        QVERIFY(!rig.controller->zudiModel().lastChatActivity);
    }

    void usageLimitEndsTheCallAndRefusesTheNext()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(rig.startReadyCall());
        // The double emits the limit event, which must end the call, close the connection and stop
        // capture.
        rig.peer.command(emitCommand("usageLimitExceeded", QJsonArray{QJsonObject{{"message", "Limit reached"}}}));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.controller->isLive(), peerWaitMs);
        QVERIFY(rig.controller->usageLimitExceeded());
        QCOMPARE(rig.controller->usageLimitMessage(), "Limit reached");
        QVERIFY(!rig.socket()->isConnected());
        QVERIFY(!rig.peer.waitForEvent("disconnect", {}, peerWaitMs).isEmpty());
        rig.settle();
        QVERIFY(!rig.source->running);

        // A new call must be refused: the token count stays at the one request of the first call
        // and the double sees no second connection, with a 300 ms wait to give a wrongly started
        // call time to show.
        rig.controller->toggleZudi();
        rig.settle();
        QTest::qWait(300);
        QVERIFY(!rig.controller->isLive());
        QCOMPARE(rig.account.tokenRequests, 1);
        QCOMPARE(rig.peer.eventsOf("connection").size(), 1);

        // A later limit message replaces the stored one while the limit flag stays set.
        rig.controller->handleUsageLimitExceeded(QStringLiteral("Still over the limit"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller->usageLimitMessage(), "Still over the limit", peerWaitMs);
        QVERIFY(rig.controller->usageLimitExceeded());
    }

    // Changes of the enabled integrations and of the tool configuration reach
    // a ready session; before that they are refused, and a controller that is
    // gone is no longer called.
    void toolConfigurationChanges()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        ConfigurationManager &configuration = *rig.configuration;
        // Picks the Firecrawl entry from the integration catalogue, and stops the test run if the
        // catalogue lacks it.
        const auto firecrawl = [&] {
            for (const IntegrationItem &item : configuration.integrationsConfig().integrations)
                if (item.name == QStringLiteral("Firecrawl"))
                    return item;
            qFatal("no Firecrawl in the catalogue");
        }();

        ConsoleCapture console;
        // Saving before a call is refused with a log line, because there is no ready session to
        // update.
        configuration.saveConfiguration();
        QVERIFY(console.contains("⚠️ Cannot update WebSocket configuration: Session not ready"));

        QVERIFY(rig.startReadyCall());
        QTRY_COMPARE_WITH_TIMEOUT(received(rig.peer, "update_local_tools").size(), 1, peerWaitMs);
        // Storing a Firecrawl key must push a second update that names firecrawl, which the first
        // update lacked.
        QVERIFY(configuration.setAPIKey(QStringLiteral("fc-test-key"), firecrawl));
        QTRY_COMPARE_WITH_TIMEOUT(received(rig.peer, "update_local_tools").size(), 2, peerWaitMs);
        const QString afterKey = toolsSent(rig.peer, 1);
        QCOMPARE(afterKey, *rig.controller->regenerateToolConfiguration());
        QVERIFY(afterKey.contains("firecrawl"));
        QVERIFY(!toolsSent(rig.peer, 0).contains("firecrawl"));

        LocalToolManager registry(rig.keychain);
        configuration.setLocalToolManager(&registry);
        QSignalSpy toolConfig(&configuration, &ConfigurationManager::toolConfigChanged);
        // Refreshing emits toolConfigChanged once, and the third update must carry the very string
        // that signal carried.
        configuration.refreshToolConfiguration();
        QCOMPARE(toolConfig.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(received(rig.peer, "update_local_tools").size(), 3, peerWaitMs);
        QCOMPARE(toolsSent(rig.peer, 2), toolConfig.first().first().toString());

        // After the controller is destroyed, these calls must not reach it.
        rig.controller.reset();
        configuration.saveConfiguration();
        configuration.refreshToolConfiguration();
        // The registry is destroyed before the rig, so it is detached from the configuration
        // first.
        configuration.setLocalToolManager(nullptr);
    }

    // Each cleaned chunk text goes to the transcript and, while connected, to
    // the backend; the double's answers come back into both models.
    void chunkUpload()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(rig.startReadyCall());
        rig.settle();
        feedChunk(rig);
        const QJsonObject sent = rig.peer.waitForEvent("received", QJsonObject{{"event", "clientTranscription"}}, peerWaitMs);
        QVERIFY(!sent.isEmpty());
        const QJsonObject payload = sent.value("args").toArray().first().toObject();
        // QJsonObject keeps its keys sorted, so this checks that the payload has exactly these
        // four members.
        QStringList keys = payload.keys();
        QCOMPARE(keys, QStringList({"confidence", "isPartial", "text", "timestamp"}));
        QCOMPARE(payload.value("text").toString(), "hello from the call");
        QCOMPARE(payload.value("confidence").toDouble(), 0.95);
        // The default of true makes a missing isPartial fail the check.
        QCOMPARE(payload.value("isPartial").toBool(true), false);

        // The test expects the double's answer to produce a summary built from the sent text and a
        // "Remote" segment after the local one.
        QTRY_VERIFY_WITH_TIMEOUT(rig.summary.currentSummary(), peerWaitMs);
        QCOMPARE(rig.summary.summaryText(), "Discussed: hello from the call");
        QCOMPARE(rig.summary.recentTranscriptions(), QStringList{"hello from the call"});
        QCOMPARE(rig.transcript.speakerSegments().first(), (TranscriptionSegment{"local", "hello from the call"}));
        QCOMPARE(rig.transcript.speakerSegments().last(), (TranscriptionSegment{"Remote", "hello from the call"}));
    }

    // A call whose session cannot start (the user has no session any more)
    // keeps its text on the device, sends nothing and says why it paused.
    void chunkStaysLocalWithoutSession()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        // No token and signed out tell TestAccount that the session has ended, so the connection
        // is aborted with the signed-out notice.
        rig.account.token.reset();
        rig.account.signedIn = false;
        rig.create();
        ConsoleCapture console;
        rig.controller->setIsLive(true);
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("❌ No valid access token available - connection aborted"), peerWaitMs);
        QCOMPARE(rig.controller->sessionNotice(), SocketController::lossMessage(SocketController::SessionLoss::SignedOut));
        rig.settle();
        feedChunk(rig);
        // The text still reaches the transcript, while the double receives nothing and no send is
        // even attempted, so no "not ready" warning is logged.
        QTRY_COMPARE_WITH_TIMEOUT(rig.transcript.transcriptionText(), "hello from the call", peerWaitMs);
        QTest::qWait(300);
        QVERIFY(rig.peer.eventsOf("received").isEmpty());
        QVERIFY(!console.contains("⚠️ Cannot send transcription - session not ready"));
        rig.controller->setIsLive(false);
        // Ending the call clears the notice.
        QVERIFY(rig.controller->sessionNotice().isEmpty());
    }

    // Text recognised while the backend restarts is kept and sent, in order,
    // once the session is back.
    void textsAcrossABackendRestart()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(rig.startReadyCall());
        rig.settle();
        // Stopping the double takes the session down; the test waits until both the socket and the
        // model see it gone.
        QVERIFY(rig.peer.command(QJsonObject{{"cmd", "stop"}}));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.socket()->sessionReady() && !rig.controller->zudiModel().wsIsConnected, peerWaitMs);
        ConsoleCapture console;

        const QStringList texts{"first words", "second words", "third words", "fourth words"};
        // Each text waits until it is queued before the next chunk is fed, so the queue order is
        // known.
        for (const QString &text : texts) {
            rig.context->answer = text;
            feedChunk(rig);
            QTRY_VERIFY_WITH_TIMEOUT(rig.socket()->unsentTranscriptions().contains(text), peerWaitMs);
        }
        // Unlike a session the server ends, a backend restart leaves the call live and without a
        // notice.
        QVERIFY(rig.controller->isLive());
        QVERIFY(rig.controller->sessionNotice().isEmpty());

        QVERIFY(rig.peer.command(QJsonObject{{"cmd", "start"}}));
        // The timeout is doubled because the client must first reconnect and then send all four
        // texts.
        QTRY_COMPARE_WITH_TIMEOUT(received(rig.peer, "clientTranscription").size(), 4, 2 * peerWaitMs);
        QStringList sent;
        for (const QJsonObject &event : received(rig.peer, "clientTranscription"))
            sent.append(event.value("args").toArray().first().toObject().value("text").toString());
        QCOMPARE(sent, texts);
        QVERIFY(console.contains("📤 Sending 4 transcriptions kept while the session was down"));
        QVERIFY(!console.contains("⚠️ Cannot send transcription - session not ready"));
        rig.controller->setIsLive(false);
    }

    // The server ends the session: the call pauses with a message instead of
    // capturing into nowhere; resuming brings the session back and sends what
    // was recognised meanwhile.
    void serverEndingTheSessionPausesTheCall()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(rig.startReadyCall());
        rig.settle();
        ConsoleCapture console;
        // The double ends the session itself, which pauses the audio and sets the EndedByServer
        // notice while the call stays live.
        QVERIFY(rig.peer.command(QJsonObject{{"cmd", "disconnect"}}));
        const QString message = SocketController::lossMessage(SocketController::SessionLoss::EndedByServer);
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller->sessionNotice(), message, peerWaitMs);
        QVERIFY(rig.controller->isLive());
        QVERIFY(rig.controller->zudiModel().isAudioPaused);
        QVERIFY(console.contains("⏸️ [ZudiController] Call paused: " + message));

        // A chunk cut before the pause still brings its text.
        rig.context->answer = "words from before the pause";
        feedChunk(rig);
        QTRY_COMPARE_WITH_TIMEOUT(rig.socket()->unsentTranscriptions(), QStringList{"words from before the pause"}, peerWaitMs);

        // Resuming clears the notice at once, reconnects (the double counts a second connection)
        // and sends the one queued text.
        rig.controller->togglePause();
        QVERIFY(!rig.controller->zudiModel().isAudioPaused);
        QVERIFY(rig.controller->sessionNotice().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rig.socket()->sessionReady(), peerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(received(rig.peer, "clientTranscription").size(), 1, peerWaitMs);
        QCOMPARE(received(rig.peer, "clientTranscription").first().value("args").toArray().first().toObject().value("text"),
                 "words from before the pause");
        QCOMPARE(rig.peer.eventsOf("connection").size(), 2);
        rig.controller->setIsLive(false);
    }

    // Text recognised after the usage limit ended the call is dropped, and
    // the log says so.
    void textAfterTheUsageLimitIsCounted()
    {
        SessionRig rig;
        QVERIFY(rig.startPeer());
        rig.create();
        QVERIFY(rig.startReadyCall());
        rig.settle();
        // runGate makes recognition wait on the gate, and entered is signalled when a run begins,
        // so the test knows the run started before it ends the call.
        QSemaphore gate;
        rig.context->runGate = &gate;
        // Past the engine's last look at the stop flag: the end of the call
        // cannot stop the run, whichever comes first.
        rig.context->ignoresStop = true;
        feedChunk(rig);
        QVERIFY(rig.context->entered.tryAcquire(1, peerWaitMs));
        ConsoleCapture console;

        // The call is ended by the limit while recognition is held, and the gate is released only
        // afterwards, so the text arrives after its call ended.
        rig.peer.command(emitCommand("usageLimitExceeded", QJsonArray{QJsonObject{{"message", "Limit reached"}}}));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.controller->isLive(), peerWaitMs);
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("⚠️ Dropped a transcription recognised after its call ended"), peerWaitMs);
        // The gate is cleared before settling so later recognition runs do not block on it.
        rig.context->runGate = nullptr;
        rig.settle();
        QVERIFY(received(rig.peer, "clientTranscription").isEmpty());
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(CallSessionTest)
#include "tst_callsession.moc"
