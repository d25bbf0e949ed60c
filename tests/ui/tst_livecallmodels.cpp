// The live call page's behaviour: the call control card over the call
// controller, the Zudi Insights card and its tabs over the live analysis,
// the periodic summary request, the copy feedback, the documents of the
// Topics tab and the chat's hook-up to the call.
#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "theme/designtokens.h"
#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "agent/chatcontroller.h"
#include "agent/localtoolmanager.h"
#include "analyticsrecorder.h"
#include "faketools.h"
#include "livecallrig.h"
#include "platform/appnotifications.h"
#include "ui/livecall/actionstabmodel.h"
#include "ui/livecall/insightstabmodel.h"
#include "ui/livecall/livecallscreen.h"
#include "ui/livecall/speechmodelnotice.h"
#include "ui/livecall/summarytabmodel.h"
#include "ui/livecall/tabsettingscardmodel.h"
#include "ui/livecall/topicstabmodel.h"
#include "ui/livecall/transcripttabmodel.h"
#include "ui/livecall/zudicontrolcardmodel.h"

namespace {
using Events = QList<QPair<QString, QJsonObject>>;
using Tone = StatusColors::Tone;
using MainTab = TabSettingsCardModel::MainTab;

// Dereferences what create returns when called without QML engines. Every expected colour in these
// tests is read through this accessor too.
StatusColors &colors()
{
    return *StatusColors::create(nullptr, nullptr);
}
Theme &theme()
{
    return *Theme::create(nullptr, nullptr);
}

// The events with only the keys the page sets, not those the analytics client adds.
Events own(const Events &events)
{
    // Only these keys are kept from each event's properties. Any other keys the analytics client
    // adds are dropped before comparing.
    static const QStringList keys{"zudi_type", "duration_seconds", "source", "tab_name", "screen_name"};
    Events result;
    for (const auto &event : events) {
        QJsonObject properties;
        for (const QString &key : keys) {
            if (event.second.contains(key))
                properties.insert(key, event.second.value(key));
        }
        // An event that has none of the kept keys is still appended, with empty properties. This
        // keeps the count and order of events under comparison.
        result.append({event.first, properties});
    }
    return result;
}

// Looks up a catalogue entry by exact name. qFatal aborts the whole run if the name is missing, so
// a renamed catalogue item shows up at once.
IntegrationItem itemNamed(const ConfigurationManager &configuration, const QString &name)
{
    for (const IntegrationItem &item : configuration.integrationsConfig().integrations) {
        if (item.name == name)
            return item;
    }
    qFatal("no catalogue item %s", qPrintable(name));
}

// The tests rely on tile positions: 0 for heard audio, 1 for the server, 2 for tools and 3 for the
// clock or duration.
QVariantMap tile(const ZudiControlCardModel &card, int index)
{
    return card.tiles().at(index).toMap();
}

// Builds documents from braced UUID strings. Each gets a name made from the first four characters
// of its id (brace included), type "pdf" and a size of 2048.
QList<Document> documents(const QStringList &ids)
{
    QList<Document> list;
    for (const QString &id : ids) {
        Document document;
        document.id = QUuid::fromString(id);
        document.name = QStringLiteral("Doc ") + id.left(4);
        document.type = QStringLiteral("pdf");
        document.size = 2048;
        list.append(document);
    }
    return list;
}

// The ids are in braced form, which QUuid::toString gives by default. This lets documentRemoval
// compare remaining ids as plain strings.
const QString idA = QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}");
const QString idB = QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}");
const QString idC = QStringLiteral("{cccccccc-0000-0000-0000-000000000003}");
const QString idD = QStringLiteral("{dddddddd-0000-0000-0000-000000000004}");
} // namespace

class LiveCallModelsTest : public QObject
{
    Q_OBJECT

    AnalyticsRecorder *analytics = nullptr;

    // Every card shares the suite's analytics service and uses the rig's configuration and clock.
    // Each test declares its card after its rig, so the card is destroyed first while the
    // controller still exists.
    std::unique_ptr<ZudiControlCardModel> card(LiveCallRig &rig)
    {
        auto model =
            std::make_unique<ZudiControlCardModel>(analytics->service, rig.configuration, colors(), rig.clock);
        model->setController(rig.controller.get());
        return model;
    }

private Q_SLOTS:
    // Test mode sends settings and standard paths to test locations, and console output is
    // silenced. One analytics recorder serves the whole run, so init drains it before each test.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
        analytics = new AnalyticsRecorder;
    }
    void cleanupTestCase() { delete analytics; }
    // Each test starts with cleared settings, a fresh silent console sink and no leftover
    // analytics events.
    void init()
    {
        Console::setSink([](const QString &) {});
        QSettings().clear();
        analytics->take();
    }

    // ---- the call control card ----

    void startPauseResumeThroughTheCard()
    {
        LiveCallRig rig;
        auto model = card(rig);
        QCOMPARE(model->callButtonText(), QStringLiteral("Start Zudi"));
        QCOMPARE(model->callButtonColor(), colors().statusGreen());

        // When no call is running, the button starts one directly with no confirmation.
        model->toggleZudiAction();
        rig.settle();
        QVERIFY(rig.controller->isLive());
        QVERIFY(!model->showingEndZudiConfirmation());
        QCOMPARE(model->callButtonText(), QStringLiteral("End Zudi"));
        QCOMPARE(model->callButtonSymbol(), QStringLiteral("phone.down.fill"));
        QCOMPARE(model->callButtonColor(), colors().statusRed());
        QVERIFY(model->showsPauseButton());
        QVERIFY(model->showsAudioLevel());

        QCOMPARE(model->liveStatusText(), QStringLiteral("Live"));
        QCOMPARE(model->liveStatusColor(), colors().statusGreen());
        // While paused, the pause button, the status text and the status colour all switch
        // together.
        model->togglePause();
        QVERIFY(rig.controller->zudiModel().isAudioPaused);
        QCOMPARE(model->pauseButtonText(), QStringLiteral("Resume Audio"));
        QCOMPARE(model->pauseButtonSymbol(), QStringLiteral("play.fill"));
        QCOMPARE(model->pauseButtonColor(), colors().statusGreen());
        // A paused call says so in the card's status too, not only on its button.
        QCOMPARE(model->liveStatusText(), QStringLiteral("Paused"));
        QCOMPARE(model->liveStatusColor(), colors().statusOrange());
        model->togglePause();
        QVERIFY(!rig.controller->zudiModel().isAudioPaused);
        QCOMPARE(model->pauseButtonText(), QStringLiteral("Pause Audio"));
        QCOMPARE(model->pauseButtonColor(), colors().statusOrange());
        QCOMPARE(model->liveStatusText(), QStringLiteral("Live"));

        // Ending asks first and does nothing else.
        model->toggleZudiAction();
        // While live, the same button only raises the confirmation, and the call keeps running.
        QVERIFY(model->showingEndZudiConfirmation());
        QVERIFY(rig.controller->isLive());

        // Exactly three events arrive: the start, the pause and the resume, each pause or resume
        // tagged with the card as its source. There is no end event because the call is still
        // live.
        QCOMPARE(own(analytics->take()),
                 Events({{"Zudi Started", QJsonObject{{"zudi_type", "Standard"}}},
                         {"Audio Paused", QJsonObject{{"source", "zudi_control_card"}}},
                         {"Audio Resumed", QJsonObject{{"source", "zudi_control_card"}}}}));
    }

    // A session that cannot come back pauses the call, and the card says
    // why in place of "offline"; resuming clears it and tries the session again.
    void lostSessionPausesTheCallVisibly()
    {
        LiveCallRig rig;
        auto model = card(rig);
        model->toggleZudiAction();
        rig.settle();
        // A live call with no socket connection shows the offline banner before anything is lost.
        QVERIFY(model->showsServerOfflineBanner());
        QVERIFY(!model->showsSessionNotice());
        QSignalSpy changed(model.get(), &ZudiControlCardModel::changed);

        const QString message = SocketController::lossMessage(SocketController::SessionLoss::EndedByServer);
        // The signal is emitted as the socket controller would emit it, with the message from
        // lossMessage.
        Q_EMIT rig.controller->socketController()->sessionLost(SocketController::SessionLoss::EndedByServer, message);
        QVERIFY(changed.count() > 0);
        QVERIFY(model->showsSessionNotice());
        QCOMPARE(model->sessionNotice(), message);
        QVERIFY(!model->showsServerOfflineBanner());
        // The loss pauses the audio, so the button offers to resume, but the call stays live.
        QCOMPARE(model->pauseButtonText(), QStringLiteral("Resume Audio"));
        QVERIFY(rig.controller->isLive());

        // Resuming clears the notice. The offline banner comes back because the rig still has no
        // connection.
        model->togglePause();
        QVERIFY(!model->showsSessionNotice());
        QVERIFY(model->showsServerOfflineBanner());
        QCOMPARE(model->pauseButtonText(), QStringLiteral("Pause Audio"));

        // Ending the call ends its notice too.
        Q_EMIT rig.controller->socketController()->sessionLost(SocketController::SessionLoss::Refused, message);
        QVERIFY(model->showsSessionNotice());
        // The call is ended through the controller, not the card. Both the card's notice and the
        // controller's notice are cleared.
        rig.controller->setIsLive(false);
        rig.settle();
        QVERIFY(!model->showsSessionNotice());
        QVERIFY(rig.controller->sessionNotice().isEmpty());
    }

    // The confirmation's three buttons.
    void endCallConfirmation_data()
    {
        // Each row names the button pressed, whether the call was paused first, the events
        // expected afterwards, and the live and paused states that result.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("pausedBefore");
        QTest::addColumn<Events>("events");
        QTest::addColumn<bool>("liveAfter");
        QTest::addColumn<bool>("pausedAfter");
        // duration_seconds is 125.5 because the test advances the clock by 125 500 ms before
        // asking to end.
        QTest::newRow("End Zudi") << "end" << false
                                  << Events{{"Zudi Ended", QJsonObject{{"duration_seconds", 125.5},
                                                                       {"zudi_type", "Standard"}}}}
                                  << false << false;
        QTest::newRow("Pause Instead") << "pause" << false
                                       << Events{{"Audio Paused", QJsonObject{{"source", "end_zudi_dialog"}}}} << true
                                       << true;
        // "Pause Instead" on a call that is already paused keeps it paused and reports nothing.
        QTest::newRow("Pause Instead while paused") << "pause" << true << Events{} << true << true;
        QTest::newRow("Cancel") << "cancel" << false << Events{} << true << false;
    }
    void endCallConfirmation()
    {
        QFETCH(QString, button);
        QFETCH(bool, pausedBefore);
        QFETCH(Events, events);
        QFETCH(bool, liveAfter);
        QFETCH(bool, pausedAfter);
        LiveCallRig rig;
        auto model = card(rig);
        // The call is started on the controller rather than through the card, and any events from
        // the setup are dropped before the button is pressed.
        rig.controller->setIsLive(true);
        rig.settle();
        if (pausedBefore)
            rig.controller->togglePause();
        rig.clock->advance(125500);
        model->toggleZudiAction();
        QVERIFY(model->showingEndZudiConfirmation());
        analytics->take();

        if (button == QLatin1String("end"))
            model->endZudiConfirmed();
        else if (button == QLatin1String("pause"))
            model->pauseInstead();
        else
            model->dismissEndZudiConfirmation();
        rig.settle();

        // Whichever button is pressed, the confirmation closes.
        QVERIFY(!model->showingEndZudiConfirmation());
        QCOMPARE(rig.controller->isLive(), liveAfter);
        QCOMPARE(rig.controller->zudiModel().isAudioPaused, pausedAfter);
        QCOMPARE(own(analytics->take()), events);
    }

    // A call that ends by itself closes the question; a late "End Zudi" must
    // not start a new call.
    void confirmationOfACallThatEnded()
    {
        LiveCallRig rig;
        auto model = card(rig);
        rig.controller->setIsLive(true);
        rig.settle();
        model->toggleZudiAction();
        QVERIFY(model->showingEndZudiConfirmation());

        // The call ends from the controller's side while the question is still open, and the
        // question closes with it.
        rig.controller->setIsLive(false);
        rig.settle();
        QVERIFY(!model->showingEndZudiConfirmation());
        analytics->take();
        // Confirming afterwards must not start a new call, and reports no event.
        model->endZudiConfirmed();
        rig.settle();
        QVERIFY(!rig.controller->isLive());
        QVERIFY(analytics->take().isEmpty());
    }

    // What the card shows for the states of the call controller.
    void cardStates_data()
    {
        // The inputs are whether permissions are granted, whether the call is live, whether the
        // usage limit was hit and whether the socket is connected. The rest are what the card is
        // expected to show.
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("limit");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("permissionBlock");
        QTest::addColumn<QString>("button");
        QTest::addColumn<Tone>("buttonTone");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<bool>("usageBanner");
        QTest::addColumn<bool>("offlineBanner");
        QTest::addColumn<bool>("pauseButton");
        QTest::addColumn<QString>("clockTitle");
        QTest::addColumn<QString>("serverValue");
        QTest::newRow("ready") << true << false << false << false << false << "Start Zudi" << Tone::Green << true
                               << false << false << false << "Ready" << "Offline";
        // The usage limit greys out and disables the start button and shows the banner with the
        // controller's message.
        QTest::newRow("usage limit") << true << false << true << false << false << "Start Zudi" << Tone::Gray << false
                                     << true << false << false << "Ready" << "Offline";
        QTest::newRow("live, connected") << true << true << false << true << false << "End Zudi" << Tone::Red << true
                                         << false << false << true << "Duration" << "Connected";
        // The offline banner appears only during a call. The ready row also reads "Offline" in the
        // server tile, yet shows no banner.
        QTest::newRow("live, server offline") << true << true << false << false << false << "End Zudi" << Tone::Red
                                              << true << false << true << true << "Duration" << "Offline";
        // Missing permissions show the block, but the call button underneath keeps its ready state
        // and stays enabled.
        QTest::newRow("permissions missing") << false << false << false << false << true << "Start Zudi"
                                             << Tone::Green << true << false << false << false << "Ready"
                                             << "Offline";
        // The block replaces the call button; the rest still follows the call.
        QTest::newRow("permissions missing during a call") << false << true << false << false << true << "End Zudi"
                                                           << Tone::Red << true << false << true << true
                                                           << "Duration" << "Offline";
    }
    void cardStates()
    {
        QFETCH(bool, permitted);
        QFETCH(bool, live);
        QFETCH(bool, limit);
        QFETCH(bool, connected);
        QFETCH(bool, permissionBlock);
        QFETCH(QString, button);
        QFETCH(Tone, buttonTone);
        QFETCH(bool, buttonEnabled);
        QFETCH(bool, usageBanner);
        QFETCH(bool, offlineBanner);
        QFETCH(bool, pauseButton);
        QFETCH(QString, clockTitle);
        QFETCH(QString, serverValue);
        LiveCallRig rig;
        auto model = card(rig);
        // The states are applied in a fixed order: live, usage limit, connection, permissions.
        // Each one that goes through the controller is settled before the next.
        if (live) {
            rig.controller->setIsLive(true);
            rig.settle();
        }
        if (limit) {
            rig.controller->handleUsageLimitExceeded(QStringLiteral("You have used this month's minutes."));
            rig.settle();
        }
        if (connected) {
            // The record is copied, changed and written back whole with setZudiModel.
            ZudiModel record = rig.controller->zudiModel();
            record.wsIsConnected = true;
            rig.controller->setZudiModel(record);
        }
        if (!permitted) {
            rig.permissions->systemAudio = false;
            rig.controller->recheckPermissions();
            rig.settle();
        }

        QCOMPARE(model->isLive(), live);
        QCOMPARE(model->showsPermissionBlock(), permissionBlock);
        QCOMPARE(model->callButtonText(), button);
        QCOMPARE(model->callButtonColor(), colors().tone(buttonTone));
        QCOMPARE(model->callButtonEnabled(), buttonEnabled);
        QCOMPARE(model->showsUsageLimitBanner(), usageBanner);
        if (usageBanner)
            QCOMPARE(model->usageLimitMessage(), QStringLiteral("You have used this month's minutes."));
        QCOMPARE(model->showsServerOfflineBanner(), offlineBanner);
        QCOMPARE(model->showsPauseButton(), pauseButton);
        QCOMPARE(model->showsAudioLevel(), live);
        QCOMPARE(tile(*model, 3).value("title").toString(), clockTitle);
        QCOMPARE(tile(*model, 1).value("value").toString(), serverValue);
        QCOMPARE(tile(*model, 1).value("isPositive").toBool(), connected);

        // Audio heard: "Active" during a call; the level a call left behind
        // does not make a stopped card look active.
        ZudiModel heard = rig.controller->zudiModel();
        // Audio is marked as capturing even on a stopped card. Tile 0 must still read "Silent"
        // there, because it follows the live state.
        heard.isAudioCapturing = true;
        rig.controller->setZudiModel(heard);
        QCOMPARE(tile(*model, 0).value("value").toString(), live ? QStringLiteral("Active") : QStringLiteral("Silent"));
        QCOMPARE(tile(*model, 0).value("isPositive").toBool(), live);

        // A refused start: the disabled button does nothing.
        analytics->take();
        // Only the usage-limit row has a disabled button. Pressing it must start nothing and
        // report nothing.
        if (!buttonEnabled) {
            model->toggleZudiAction();
            rig.settle();
            QVERIFY(!rig.controller->isLive());
            QVERIFY(analytics->take().isEmpty());
        }
    }

    // Recognition falling behind the call shows on the card until it has
    // caught up, with the audio waiting and the audio skipped.
    void transcriptionBehindBanner()
    {
        LiveCallRig rig;
        auto model = card(rig);
        rig.controller->setIsLive(true);
        rig.settle();
        // The rig's speech context is a recording double whose runs can be held back with a
        // semaphore, so the cast must succeed.
        auto context = std::dynamic_pointer_cast<RecordingSpeechContext>(rig.controller->whisperContext());
        QVERIFY(context);
        QSemaphore gate;
        // Each recognition run waits on this semaphore until permits are released.
        context->runGate = &gate;
        QSignalSpy changed(model.get(), &ZudiControlCardModel::changed);
        // 160 000 samples are 10 s of audio at 16 kHz.
        const std::vector<float> tenSeconds(160000, 0.1f);
        rig.controller->processAudioBuffers(tenSeconds, {});
        // The first chunk is now held inside recognition, so the next one has to wait in the
        // backlog.
        QVERIFY(context->entered.tryAcquire(1, 5000));
        rig.controller->processAudioBuffers(tenSeconds, {});
        QTRY_COMPARE(rig.controller->transcriptionBacklogSeconds(), 10.0);
        // 10 s of waiting audio is not enough to show the banner.
        QVERIFY(!model->showsTranscriptionBehindBanner());

        // After 13 more chunks, 14 chunks (140 s) would be waiting. The cap keeps 120 s and skips
        // the oldest 20 s, which matches the message.
        for (int i = 0; i < 13; ++i)
            rig.controller->processAudioBuffers(tenSeconds, {});
        QTRY_VERIFY(model->showsTranscriptionBehindBanner());
        QTRY_COMPARE(model->transcriptionBehindMessage(),
                     QStringLiteral("Transcription is behind: 120 s of audio waiting, 20 s skipped"));
        QVERIFY(changed.count() > 0);

        // 100 permits let every remaining run go through. Once settled, the backlog is gone and so
        // is the banner.
        gate.release(100);
        rig.settle();
        QVERIFY(!model->showsTranscriptionBehindBanner());
        // The gate is a local that dies before the rig's context does, so the pointer is cleared
        // first.
        context->runGate = nullptr;
    }

    // Audio that never got transcribed is told on the card once the call is
    // over, until the next call starts: only audio that held speech counts,
    // and the notice names the cause, skipped while recognition was behind or
    // cut off by the end of the call. Chunks of 10 s; the first one goes into
    // recognition and holds it until `recognised` runs are let through, the
    // rest wait (the oldest beyond 120 s are skipped).
    void untranscribedAudioNotice_data()
    {
        QTest::addColumn<QString>("heard");   // a chunk each: 'S' a word on the microphone, 'O' from the other side, '.' quiet
        QTest::addColumn<int>("recognised");  // runs that end before the end of the call
        QTest::addColumn<QString>("uncut");   // in the buffers at the end, a second each: a word in them ('S') or not
        QTest::addColumn<QString>("notice");
        // Twelve quiet chunks, used to push the backlog past its cap in the skip rows.
        const QString quiet12(12, QLatin1Char('.'));
        QTest::newRow("all transcribed") << "SSS" << 3 << "" << "";
        // An ordinary call: speech, then quiet until End; the last
        // chunk, quiet, was in recognition when the call ended.
        QTest::newRow("last chunk quiet, in recognition at the end") << "SS." << 2 << "" << "";
        // The first chunk is recognised. The second, quiet, is in recognition at the end, and two
        // quiet chunks are waiting, so nothing that held speech is lost.
        QTest::newRow("quiet waiting at the end") << "S..." << 1 << "" << "";
        QTest::newRow("quiet skipped while behind") << "S.." + quiet12 << 13 << "" << "";
        // Of 15 chunks, one is in recognition and 14 are waiting. The cap skips the two oldest
        // waiting, "O" and ".", and only "O" held speech, so 10 s is reported. The remaining 13
        // runs all finish.
        QTest::newRow("speech skipped while behind") << "SO." + quiet12 << 13 << ""
                                                     << "10 s of the last call's audio was not transcribed: "
                                                        "recognition could not keep up";
        // The first chunk is recognised and the quiet second one is in recognition. The waiting
        // "S" and "O" held speech, giving 20 s cut off at the end.
        QTest::newRow("speech waiting at the end") << "S.SO" << 1 << ""
                                                   << "The call ended before the last 20 s were transcribed";
        QTest::newRow("speech in recognition at the end") << "SS.." << 1 << ""
                                                          << "The call ended before the last 10 s were transcribed";
        // Nothing is recognised. One chunk is in recognition and 14 wait, of which the cap skips
        // 20 s. The other 13 chunks, 130 s, are cut off, for 150 s in all.
        QTest::newRow("skipped and waiting at the end")
            << QString(15, QLatin1Char('S')) << 0 << ""
            << "150 s of the last call's audio was not transcribed: 20 s skipped while recognition could not keep "
               "up, and the call ended before the last 130 s were transcribed";
        // Two seconds of buffered audio with a word in it were never cut into a chunk, and they
        // count as the last 2 s.
        QTest::newRow("a word not yet cut at the end") << "S" << 1 << "SS"
                                                       << "The call ended before the last 2 s were transcribed";
        // A single second takes the singular "was".
        QTest::newRow("one second not yet cut") << "S" << 1 << "S"
                                                << "The call ended before the last 1 s was transcribed";
        QTest::newRow("quiet not yet cut at the end") << "S" << 1 << ".." << "";
    }
    void untranscribedAudioNotice()
    {
        QFETCH(QString, heard);
        QFETCH(int, recognised);
        QFETCH(QString, uncut);
        QFETCH(QString, notice);
        // A quiet room, or the same room with a word in it (0.3 s).
        auto audio = [](qsizetype samples, bool word) {
            std::vector<float> out(size_t(samples), 0.0f);
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = 0.003f * std::sin(float(i) * 0.37f);
            for (size_t i = out.size() / 2; word && i < out.size() / 2 + 4800; ++i)
                out[i] = 0.08f * std::sin(float(i) * 0.11f);
            return out;
        };
        LiveCallRig rig;
        auto model = card(rig);
        rig.controller->setIsLive(true);
        rig.settle();
        auto context = std::dynamic_pointer_cast<RecordingSpeechContext>(rig.controller->whisperContext());
        QVERIFY(context);
        // In numbered mode each run's text ends in "chunk n" and its run number, so the test can
        // wait for a given run to finish.
        context->numbered = true;
        QSemaphore gate;
        context->runGate = &gate;
        for (qsizetype i = 0; i < heard.size(); ++i) {
            const QChar who = heard.at(i);
            // The microphone buffer carries the 'S' word and the other side's buffer carries the
            // 'O' word.
            rig.controller->processAudioBuffers(audio(160000, who == QLatin1Char('S')),
                                                audio(160000, who == QLatin1Char('O')));
            // Waiting for the first chunk to enter recognition makes the later chunks queue behind
            // it in order.
            if (i == 0)
                QVERIFY(context->entered.tryAcquire(1, 5000));
        }
        const auto chunks = int(heard.size());
        // runs is how many chunks will ever enter recognition: all of them except the waiting ones
        // past the cap. With a 120 s cap, 15 chunks give 15 - (15 - 1 - 12) = 13.
        const int runs = chunks - std::max(0, chunks - 1 - int(ZudiController::maxBacklogSeconds / 10));
        gate.release(recognised);
        // The first chunk has already entered, so one is subtracted. The min stops the wait from
        // expecting more runs than can happen: "SSS" with 3 recognised waits for 2 more, and
        // "S..." with 1 waits for 1.
        QVERIFY(context->entered.tryAcquire(std::min(recognised + 1, runs) - 1, 5000));
        if (recognised > 0)
            QTRY_VERIFY(rig.transcript.transcriptionText().endsWith(QStringLiteral("chunk n%1").arg(recognised)));
        // At 16 000 samples per second, the uncut audio goes straight into the buffers without
        // forming a chunk.
        if (!uncut.isEmpty())
            rig.controller->appendSamples(audio(16000 * uncut.size(), uncut.contains(QLatin1Char('S'))), false);
        QVERIFY(!model->showsUntranscribedNotice());

        ConsoleCapture console;
        // The call ends while runs are still held. Only then is the gate opened, so the notice
        // reflects what was pending at the end.
        rig.controller->setIsLive(false);
        gate.release(100);
        rig.settle();
        QCOMPARE(model->untranscribedNotice(), notice);
        QCOMPARE(model->showsUntranscribedNotice(), !notice.isEmpty());
        // The log tells no more than the card.
        if (notice.isEmpty()) {
            // When there is nothing to report, no "Call ended" line is logged either.
            QVERIFY2(console.lines().filter(QStringLiteral("⏹️ Call ended")).isEmpty(),
                     qPrintable(console.lines().join(QLatin1Char('\n'))));
        }

        // The next call starts afresh, and ends with nothing to tell.
        context->runGate = nullptr;
        // Starting the next call clears the notice, and that call ends with nothing untranscribed.
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(!model->showsUntranscribedNotice());
        rig.controller->setIsLive(false);
        rig.settle();
        QVERIFY(!model->showsUntranscribedNotice());
    }

    void permissionBlock()
    {
        LiveCallRig rig;
        // The permission state is set before the card is made, so the card reads the block at
        // creation.
        rig.permissions->systemAudio = false;
        rig.controller->recheckPermissions();
        rig.settle();
        auto model = card(rig);
        QVERIFY(model->showsPermissionBlock());

        // "Open Settings" opens the sound settings through the controller.
        model->openSystemSettings();
        // The fake counts how many times the privacy settings were opened.
        QCOMPARE(rig.permissions->privacyOpened.load(), 1);

        // "Refresh Status": checking, then the result; the block goes once granted.
        rig.permissions->systemAudio = true;
        QSignalSpy checking(rig.controller.get(), &ZudiController::isCheckingPermissionsChanged);
        model->refreshPermissions();
        QVERIFY(model->isCheckingPermissions());
        model->refreshPermissions(); // disabled while a check runs
        rig.settle();
        // The checking flag changed twice, on and then off, so the second refresh started no check
        // of its own.
        QCOMPARE(checking.size(), 2);
        QVERIFY(!model->isCheckingPermissions());
        QVERIFY(!model->showsPermissionBlock());
        // None of the block's actions is reported.
        QVERIFY(analytics->take().isEmpty());
    }

    // The block says what is missing on this system and what its button opens.
    void permissionMessages_data()
    {
        // The server flag, the system-audio flag, the microphone value and the settings name are
        // handed to the fake permissions as they stand.
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("systemAudio");
        QTest::addColumn<int>("microphone");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        // With no sound server, only the server message shows, even though system audio is also
        // missing.
        QTest::newRow("no sound server")
            << false << false << 2 << "Volume Control"
            << "No sound server answers: Lumenquay records calls through PulseAudio or PipeWire. Start it, then refresh."
            << "Open Volume Control";
        QTest::newRow("no monitor")
            << true << false << 3 << "Volume Control"
            << "The default output has no monitor to record from, so the other side of the call cannot be recorded."
            << "Open Volume Control";
        QTest::newRow("no microphone")
            << true << true << 2 << "Volume Control"
            << "No microphone was found: connect one or enable it in the sound settings." << "Open Volume Control";
        // With no settings to open, the button text is empty. The monitor and microphone messages
        // are joined by one space.
        QTest::newRow("neither, nothing to open")
            << true << false << 2 << ""
            << "The default output has no monitor to record from, so the other side of the call cannot be recorded. "
               "No microphone was found: connect one or enable it in the sound settings."
            << "";
    }
    void permissionMessages()
    {
        QFETCH(bool, server);
        QFETCH(bool, systemAudio);
        QFETCH(int, microphone);
        QFETCH(QString, settings);
        QFETCH(QString, message);
        QFETCH(QString, button);
        LiveCallRig rig;
        rig.permissions->serverUp = server;
        rig.permissions->systemAudio = systemAudio;
        rig.permissions->microphone = microphone;
        rig.permissions->settings = settings;
        // The fake's refusal text opens the no-monitor message, and a clause about the other side
        // of the call is added after it.
        rig.permissions->refusal = QStringLiteral("The default output has no monitor to record from");
        auto model = card(rig);
        QSignalSpy changes(model.get(), &ZudiControlCardModel::changed);
        rig.controller->recheckPermissions();
        rig.settle();
        QVERIFY(model->showsPermissionBlock());
        QVERIFY(!changes.isEmpty());
        QCOMPARE(model->permissionMessage(), message);
        QCOMPARE(model->settingsButtonText(), button);
    }

    // What the call card says about the speech model, in and out of a call.
    void speechModelNotice_data()
    {
        using S = ZudiController::SpeechModelState;
        // bar -1 means no progress bar. Only downloading shows one, carrying its progress value.
        QTest::addColumn<S>("state");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("problem");
        QTest::addColumn<double>("bar");
        QTest::addColumn<bool>("retry");
        QTest::newRow("ready") << S::Ready << 1.0 << "" << true << false << "" << false << -1.0 << false;
        QTest::newRow("checking") << S::Checking << 0.0 << "" << false << false << "" << false << -1.0 << false;
        // 0.429 shows as 42%: the percent is cut, not rounded.
        QTest::newRow("downloading")
            << S::Downloading << 0.429 << "" << false << true
            << "Downloading the speech model (42%). Calls are transcribed once it is ready." << false << 0.429 << false;
        QTest::newRow("downloading during a call")
            << S::Downloading << 0.0 << "" << true << true
            << "Downloading the speech model (0%): this call is not transcribed until it is ready." << false << 0.0
            << false;
        QTest::newRow("loading") << S::Loading << 0.0 << "" << false << true << "Loading the speech model..." << false
                                 << -1.0 << false;
        QTest::newRow("loading during a call")
            << S::Loading << 0.0 << "" << true << true
            << "Loading the speech model: this call is transcribed once it is ready." << false << -1.0 << false;
        // The error is placed between a fixed opening and closing. It already ends with a period,
        // and no second one is added.
        QTest::newRow("download failed")
            << S::Unavailable << 0.0 << "Failed to download small.en: The model could not be downloaded." << false
            << true
            << "Speech model unavailable. Failed to download small.en: The model could not be downloaded. Calls are "
               "not transcribed until it is ready."
            << true << -1.0 << true;
        // This error has no final period, so the message adds one after "could not be loaded".
        QTest::newRow("broken file during a call")
            << S::Unavailable << 0.0 << "The speech model file small.en could not be loaded" << true << true
            << "This call is not transcribed: the speech model is unavailable. The speech model file small.en could "
               "not be loaded."
            << true << -1.0 << true;
        // With no reason given, only the sentence about the call remains.
        QTest::newRow("no reason") << S::Unavailable << 0.0 << "" << true << true
                                   << "This call is not transcribed: the speech model is unavailable." << true << -1.0
                                   << true;
    }
    void speechModelNotice()
    {
        using S = ZudiController::SpeechModelState;
        QFETCH(S, state);
        QFETCH(double, progress);
        QFETCH(QString, error);
        QFETCH(bool, live);
        QFETCH(bool, shown);
        QFETCH(QString, message);
        QFETCH(bool, problem);
        QFETCH(double, bar);
        QFETCH(bool, retry);
        // describe maps the state, progress, error and live flag straight to the text, with no
        // controller involved.
        const SpeechModelNotice::Text text = SpeechModelNotice::describe(state, progress, error, live);
        QCOMPARE(text.shown, shown);
        QCOMPARE(text.message, message);
        QCOMPARE(text.isProblem, problem);
        QCOMPARE(text.progress, bar);
        QCOMPARE(text.showsRetry, retry);
    }

    // A call without a model looks like one: the card says so, and its retry
    // brings the model.
    void callWithoutASpeechModel()
    {
        LiveCallRig rig;
        SpeechModelNotice notice;
        notice.setController(rig.controller.get());
        QVERIFY(!notice.shown());

        // The first call still has the start-up's model in memory; the next one
        // finds the file gone.
        rig.models->path.clear();
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(!notice.shown());
        // The call is ended without settling, and the spy is set up before the next start.
        rig.controller->setIsLive(false);
        QSignalSpy changes(&notice, &SpeechModelNotice::changed);
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(!changes.isEmpty());
        QVERIFY(notice.shown());
        QVERIFY(notice.isProblem());
        QVERIFY(notice.showsRetry());
        QCOMPARE(notice.message(), QStringLiteral("This call is not transcribed: the speech model is unavailable. The "
                                                  "speech model small.en is not on this computer."));
        rig.controller->setIsLive(false);
        rig.settle();
        QCOMPARE(notice.message(), QStringLiteral("Speech model unavailable. The speech model small.en is not on this "
                                                  "computer. Calls are not transcribed until it is ready."));

        // Restoring the path lets retry load the model. The notice goes away and a speech context
        // exists again.
        rig.models->path = QStringLiteral("/models/ggml-small.en.bin");
        notice.retry();
        rig.settle();
        QVERIFY(!notice.shown());
        QVERIFY(rig.controller->whisperContext());
    }

    void grantPermissionsStartsLikeTheCallButtonWithoutAnEvent()
    {
        LiveCallRig rig;
        auto model = card(rig);
        // This starts the call just as the call button does, but reports no start event.
        model->grantPermissionsAction();
        rig.settle();
        QVERIFY(rig.controller->isLive());
        QVERIFY(analytics->take().isEmpty());
    }

    void durationTile_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<qint64>("tickMs");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("value");
        // With no call, the tile stands at "Ready" and "00:00" whatever the tick says.
        QTest::newRow("no call") << false << qint64(90000) << "Ready" << "00:00";
        // 125 400 ms is 2 min 5.4 s, cut to "02:05".
        QTest::newRow("live, two minutes") << true << qint64(125400) << "Duration" << "02:05";
        QTest::newRow("live, over an hour") << true << qint64((62 * 60 + 3) * 1000) << "Duration" << "62:03";
        QTest::newRow("live, tick older than the start") << true << qint64(-800) << "Duration" << "00:00";
    }
    void durationTile()
    {
        QFETCH(bool, live);
        QFETCH(qint64, tickMs);
        QFETCH(QString, title);
        QFETCH(QString, value);
        LiveCallRig rig;
        auto model = card(rig);
        if (live) {
            rig.controller->setIsLive(true);
            rig.settle();
        }
        QSignalSpy tiles(model.get(), &ZudiControlCardModel::tilesChanged);
        // The tick is measured against the rig clock's current time, and the call's start was
        // taken from that same clock.
        model->updateTimerTick(rig.clock->now().addMSecs(tickMs));
        QCOMPARE(tile(*model, 3).value("title").toString(), title);
        QCOMPARE(tile(*model, 3).value("value").toString(), value);
        QCOMPARE(tile(*model, 3).value("isPositive").toBool(), true);
        // The card redraws only when the text moves on.
        model->updateTimerTick(rig.clock->now().addMSecs(tickMs + 100));
        // 100 ms later the text is unchanged, so only the first tick could have redrawn. For
        // "00:00" rows even the first tick changed nothing, so the count is 0.
        QCOMPARE(tiles.size(), value == QLatin1String("00:00") ? 0 : 1);
    }

    // The clock ticks while the duration tile counts a call, and only then:
    // without a call the tile stands at "00:00", and a clock ticking anyway
    // wakes the idle window every second for nothing.
    void clockTicksOnlyDuringACall()
    {
        LiveCallRig rig;
        auto idle = card(rig);
        QVERIFY(!idle->isClockRunning());

        // 40 s pass before the call starts. A clock counting from that earlier reading would show
        // "00:40".
        rig.clock->advance(40000);
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(idle->isClockRunning());
        // Counted from the call's start, not from a tick before the clock waited.
        QCOMPARE(tile(*idle, 3).value("value").toString(), QStringLiteral("00:00"));
        // 65 s into the call the tile shows "01:05".
        rig.clock->advance(65000);
        idle->updateTimerTick(rig.clock->now());
        QCOMPARE(tile(*idle, 3).value("value").toString(), QStringLiteral("01:05"));

        // A card made during the call (the page shown again) ticks at once.
        auto shownAgain = card(rig);
        QVERIFY(shownAgain->isClockRunning());
        QCOMPARE(tile(*shownAgain, 3).value("value").toString(), QStringLiteral("01:05"));

        // Ending the call stops both cards' clocks and resets their tiles to "00:00".
        rig.controller->setIsLive(false);
        rig.settle();
        QVERIFY(!idle->isClockRunning());
        QVERIFY(!shownAgain->isClockRunning());
        QCOMPARE(tile(*idle, 3).value("value").toString(), QStringLiteral("00:00"));
    }

    // Enabled integrations that can run and the registry's remote tools.
    void toolsCount_data()
    {
        // The count adds integrations given an API key to registry tools whose identifiers begin
        // with "mcp_".
        QTest::addColumn<QStringList>("integrations");
        QTest::addColumn<QStringList>("extraTools");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("positive");
        QTest::newRow("nothing") << QStringList() << QStringList() << "0 Active" << false;
        QTest::newRow("two integrations and a remote tool")
            << QStringList{"Brave Search", "Notion"} << QStringList{"mcp_linear_create_issue"} << "3 Active" << true;
        // "brave_mcp_search" has "mcp_" inside its name, not at the start, so only
        // "mcp_linear_list" counts.
        QTest::newRow("mcp_ later in the name does not count")
            << QStringList() << QStringList{"brave_mcp_search", "mcp_linear_list"} << "1 Active" << true;
    }
    void toolsCount()
    {
        QFETCH(QStringList, integrations);
        QFETCH(QStringList, extraTools);
        QFETCH(QString, value);
        QFETCH(bool, positive);
        LiveCallRig rig;
        LocalToolManager registry(rig.keychain);
        for (const QString &identifier : extraTools)
            registry.registerTool(std::make_shared<StubTool>(identifier));
        // The configuration is given the local registry, and it is taken away at the end before
        // the registry is destroyed.
        rig.configuration.setLocalToolManager(&registry);
        auto model = card(rig);
        model->setLocalToolManager(&registry);
        QSignalSpy tiles(model.get(), &ZudiControlCardModel::tilesChanged);
        // The count follows the configuration as it changes, without a clock tick.
        for (const QString &name : integrations)
            QVERIFY(rig.configuration.setAPIKey(QStringLiteral("key-") + name, itemNamed(rig.configuration, name)));
        // tilesChanged fires exactly when the configuration changed, with no clock tick involved.
        QCOMPARE(tiles.isEmpty(), integrations.isEmpty());
        QCOMPARE(tile(*model, 2).value("value").toString(), value);
        QCOMPARE(tile(*model, 2).value("isPositive").toBool(), positive);
        rig.configuration.setLocalToolManager(nullptr);
    }

    void microphoneRow()
    {
        LiveCallRig rig;
        auto model = card(rig);
        QVERIFY(!model->showsMicrophoneRow());
        AudioDevice device;
        device.id = QStringLiteral("alsa_input.usb");
        device.name = QStringLiteral("Yeti Stereo Microphone");
        device.manufacturer = QStringLiteral("Blue");
        device.isDefault = true;
        // The device arrives through the app-wide notification, wrapped in a QVariant.
        Q_EMIT AppNotifications::instance().audioDeviceChanged(QVariant::fromValue(device));
        rig.settle();
        QVERIFY(model->showsMicrophoneRow());
        // The manufacturer and the device name are joined with a space.
        QCOMPARE(model->microphoneName(), QStringLiteral("Blue Yeti Stereo Microphone"));
        QVERIFY(model->microphoneIsDefault());
    }

    // ---- the Zudi Insights card ----

    void mainTabs_data()
    {
        // Raw values are parsed with exact case. Any other string gives no tab, and the remaining
        // columns are ignored for those rows.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("known");
        QTest::addColumn<MainTab>("tab");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("Summary") << "Summary" << true << MainTab::Summary << "doc.text" << Tone::Blue;
        QTest::newRow("Transcript") << "Transcript" << true << MainTab::Transcript << "text.quote" << Tone::Green;
        QTest::newRow("Actions") << "Actions" << true << MainTab::Actions << "checklist" << Tone::Orange;
        QTest::newRow("Comments") << "Comments" << true << MainTab::Comments << "bubble.left" << Tone::Purple;
        QTest::newRow("Topics") << "Topics" << true << MainTab::Topics << "tag" << Tone::Indigo;
        QTest::newRow("Insights") << "Insights" << true << MainTab::Insights << "chart.bar" << Tone::Pink;
        QTest::newRow("lower case") << "summary" << false << MainTab::Summary << "" << Tone::Blue;
        QTest::newRow("another word") << "Overview" << false << MainTab::Summary << "" << Tone::Blue;
    }
    void mainTabs()
    {
        QFETCH(QString, raw);
        QFETCH(bool, known);
        QFETCH(MainTab, tab);
        QFETCH(QString, icon);
        QFETCH(Tone, tone);
        const std::optional<MainTab> parsed = TabSettingsCardModel::fromRawValue(raw);
        QCOMPARE(parsed.has_value(), known);
        if (!known)
            return;
        QCOMPARE(*parsed, tab);
        QCOMPARE(TabSettingsCardModel::rawValue(tab), raw);
        QCOMPARE(TabSettingsCardModel::icon(tab), icon);
        QCOMPARE(TabSettingsCardModel::tone(tab), tone);
    }

    void selectingTabs()
    {
        LiveCallRig rig;
        TabSettingsCardModel model(analytics->service, theme(), colors());
        model.setController(rig.controller.get());
        QCOMPARE(model.selectedTab(), MainTab::Summary);
        const QVariantList tabs = model.tabs();
        // Six tabs, in the order of the data rows above: Summary at 0 and Topics at 4.
        QCOMPARE(tabs.size(), 6);
        const QVariantMap summary = tabs.at(0).toMap();
        // The selected tab carries its white label on its own tone.
        QCOMPARE(summary.value("fill").value<QColor>(), DesignTokens::fillUnderWhite(colors().tone(Tone::Blue)));
        QCOMPARE(summary.value("iconColor").value<QColor>(), QColor(Qt::white));
        QCOMPARE(summary.value("titleColor").value<QColor>(), QColor(Qt::white));
        // Its edge in its tone as text draws it, which stands out from the card.
        QCOMPARE(summary.value("outline").value<QColor>(), colors().tone(Tone::Blue));
        const QVariantMap topics = tabs.at(4).toMap();
        // An unselected tab has a transparent fill and outline. Only its icon keeps the tab's
        // tone.
        QCOMPARE(topics.value("fill").value<QColor>().alpha(), 0);
        QCOMPARE(topics.value("outline").value<QColor>().alpha(), 0);
        QCOMPARE(topics.value("iconColor").value<QColor>(), colors().tone(Tone::Indigo));
        QCOMPARE(topics.value("titleColor").value<QColor>(), theme().glass().secondaryText);

        QSignalSpy selected(&model, &TabSettingsCardModel::selectedTabChanged);
        model.selectTab(MainTab::Topics);
        // Selecting the same tab twice changes the selection once, yet both presses are reported.
        model.selectTab(MainTab::Topics);
        QCOMPARE(model.selectedTab(), MainTab::Topics);
        QCOMPARE(selected.size(), 1);
        QVERIFY(model.tabs().at(4).toMap().value("isSelected").toBool());
        QCOMPARE(own(analytics->take()), Events({{"Insight Tab Selected", QJsonObject{{"tab_name", "Topics"}}},
                                                 {"Insight Tab Selected", QJsonObject{{"tab_name", "Topics"}}}}));
    }

    void liveBadge()
    {
        LiveCallRig rig;
        TabSettingsCardModel model(analytics->service, theme(), colors());
        model.setController(rig.controller.get());
        QCOMPARE(model.badgeText(), QStringLiteral("Ready"));
        QCOMPARE(model.badgeColor(), colors().tone(Tone::Gray));
        rig.controller->setIsLive(true);
        rig.settle();
        QCOMPARE(model.badgeText(), QStringLiteral("Live"));
        QCOMPARE(model.badgeColor(), colors().statusGreen());

        // A paused call says so in the header as on the call card, and the
        // header follows the pause without another change of the call.
        QSignalSpy changed(&model, &TabSettingsCardModel::badgeChanged);
        // The pause is toggled on the controller, and the badge follows with its own change
        // signal.
        rig.controller->togglePause();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(model.badgeText(), QStringLiteral("Paused"));
        QCOMPARE(model.badgeColor(), colors().statusOrange());
        rig.controller->togglePause();
        QCOMPARE(model.badgeText(), QStringLiteral("Live"));
        rig.controller->setIsLive(false);
        rig.settle();
        QCOMPARE(model.badgeText(), QStringLiteral("Ready"));
    }

    // ---- the Summary tab ----

    void liveSummary()
    {
        LiveCallRig rig;
        SummaryTabModel tab;
        tab.setController(rig.controller.get());
        QVERIFY(!tab.isLive());
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(tab.isLive());
        QVERIFY(tab.hasSummaryModel());
        // Before the first analysis: the waiting note and the placeholders.
        QVERIFY(!tab.hasSummary());
        QVERIFY(!tab.showsOverview());
        QVERIFY(!tab.copyFeedback()->isEnabled());
        QCOMPARE(tab.waitingText(), QStringLiteral("Waiting for call data..."));
        QVERIFY(!tab.showsKeyPoints());
        QVERIFY(!tab.showsRecentActivity());
        QCOMPARE(tab.durationText(), QStringLiteral("Unknown"));
        QCOMPARE(tab.confidenceText(), QStringLiteral("N/A"));
        QVERIFY(!tab.showsStatus());

        // The fixture supplies the key points, duration, confidence and status shown below.
        rig.analyse(LiveCallRig::json("analysis_renewal.json"));
        // Of ten heard lines, Recent Activity shows only the last two.
        for (int i = 1; i <= 10; ++i)
            rig.hear(QStringLiteral("Line %1").arg(i));
        QVERIFY(tab.hasSummary());
        QVERIFY(tab.copyFeedback()->isEnabled());
        QCOMPARE(tab.keyPoints().size(), 3);
        QVERIFY(tab.showsKeyPoints());
        QVERIFY(tab.showsRecentActivity());
        QCOMPARE(tab.recentActivity(), QStringList({"Line 9", "Line 10"}));
        // The backend hands the periodic request's marker back as a transcription.
        rig.hear(QStringLiteral("Periodic summary update"));
        QCOMPARE(tab.recentActivity(), QStringList({"Line 9", "Line 10"}));
        QCOMPARE(tab.durationText(), QStringLiteral("14 min"));
        QCOMPARE(tab.confidenceText(), QStringLiteral("90.0%"));
        QVERIFY(tab.showsStatus());

        // The placeholder overview counts as no summary.
        rig.analyse(LiveCallRig::json("analysis_placeholder_overview.json"));
        QVERIFY(!tab.hasSummary());
        QVERIFY(!tab.copyFeedback()->isEnabled());
    }

    // One request timer per live summary on screen; none without a call.
    void periodicSummaryRequests()
    {
        // Every request fails in the rig, which has no socket connection, so each one logs this
        // line. Counting the lines counts the requests.
        const QString failure =
            QStringLiteral("❌ Error sending transcription summary via websocket: Websocket is not connected.");
        LiveCallRig rig;
        SummaryTabModel tab;
        tab.setSendInterval(std::chrono::milliseconds(200));
        tab.setController(rig.controller.get());
        ConsoleCapture console;

        // With no call running, starting does nothing.
        tab.startPeriodicUpdates();
        QVERIFY(!tab.isSendingPeriodically());

        rig.controller->setIsLive(true);
        rig.settle();
        // Starting twice during the call still leaves a single timer.
        tab.startPeriodicUpdates();
        // The live summary comes on screen again without having left it.
        tab.startPeriodicUpdates();
        QVERIFY(tab.isSendingPeriodically());
        // At 200 ms per request, 1100 ms gives about five requests. The 3 to 6 range allows for
        // timer jitter, while a second timer would roughly double the count.
        QTest::qWait(1100);
        // Each request reaches the session's analysis model (which reports
        // that it is not connected); a second timer would double them.
        const qsizetype sent = console.lines().count(failure);
        QVERIFY2(sent >= 3 && sent <= 6, qPrintable(QString::number(sent)));
        QCOMPARE(rig.summary.errorMessage(), std::optional<QString>(QStringLiteral("Websocket is not connected.")));

        // Off screen: no more requests.
        tab.stopPeriodicUpdates();
        console.clear();
        // 450 ms covers more than two intervals, enough for a timer that was still running to log.
        QTest::qWait(450);
        QCOMPARE(console.lines().count(failure), 0);

        // The call ends while the live summary is on screen.
        tab.startPeriodicUpdates();
        // The call ends while the summary is still on screen, and the timer stops with it.
        rig.controller->setIsLive(false);
        rig.settle();
        QVERIFY(!tab.isSendingPeriodically());
        console.clear();
        QTest::qWait(450);
        QCOMPARE(console.lines().count(failure), 0);
    }

    void copyFeedback_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        const GlassPalette glass = theme().glass();
        // When disabled, the secondary text and inset colours are drawn at lower alpha.
        QTest::newRow("disabled") << false << false << "Copy" << "doc.on.clipboard"
                                  << Theme::alpha(glass.secondaryText, 0.4) << Theme::alpha(glass.inset, 0.3);
        QTest::newRow("enabled") << true << false << "Copy" << "doc.on.clipboard" << glass.secondaryText
                                 << Theme::alpha(glass.inset, 0.8);
        // A copy switches to the status green, with a faint green background.
        QTest::newRow("copied") << true << true << "Copied!" << "checkmark" << colors().statusGreen()
                                << Theme::alpha(colors().statusGreen(), 0.2);
    }
    void copyFeedback()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, copied);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        CopyFeedback feedback(theme(), colors());
        feedback.setEnabled(enabled);
        if (copied)
            feedback.copy(QStringLiteral("# Document\n"));
        QCOMPARE(feedback.text(), text);
        QCOMPARE(feedback.symbol(), symbol);
        QCOMPARE(feedback.foreground(), foreground);
        QCOMPARE(feedback.background(), background);
    }

    // Each copy schedules its own return to "Copy": after two quick copies the
    // label returns when the first one's time is up.
    void copyFeedbackEndsAfterTheFirstCopy()
    {
        CopyFeedback feedback(theme(), colors());
        feedback.setEnabled(true);
        // Each copy holds the feedback for 400 ms.
        feedback.setFeedbackDuration(std::chrono::milliseconds(400));
        QElapsedTimer clock;
        clock.start();
        feedback.copy(QStringLiteral("first"));
        QTest::qWait(200);
        // The second copy comes at about 200 ms and replaces the clipboard text.
        feedback.copy(QStringLiteral("second"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("second"));
        QVERIFY(feedback.showCopyFeedback());
        QTRY_VERIFY_WITH_TIMEOUT(!feedback.showCopyFeedback(), 2000);
        // Feedback ends about 400 ms after the first copy. Had the second copy restarted the time,
        // it would have lasted until about 600 ms, past the 580 ms limit.
        QVERIFY2(clock.elapsed() < 580, qPrintable(QString::number(clock.elapsed())));
    }

    // ---- the Transcript tab ----

    void transcriptCards()
    {
        LiveCallRig rig;
        TranscriptTabModel tab;
        tab.setViewModel(&rig.transcript);
        QVERIFY(!tab.hasSegments());
        const QStringList speakers{"YOU", "unknown", "Assistant", "Dana", ""};
        for (int i = 1; i <= 25; ++i) {
            rig.transcript.handleTranscription(QVariantMap{
                {"isPartial", false},
                {"segments", QVariantList{QVariantMap{{"speaker", speakers.at((i - 1) % speakers.size())},
                                                      {"text", QStringLiteral("Line %1").arg(i)}}}}});
        }
        rig.settle();
        const QVariantList cards = tab.segments();
        QCOMPARE(cards.size(), 10);
        QCOMPARE(cards.first().toMap().value("text").toString(), QStringLiteral("Line 16"));
        QCOMPARE(cards.last().toMap().value("text").toString(), QStringLiteral("Line 25"));
        // Line 16: "YOU" keeps its letters and is blue; line 17: "unknown" is
        // unnamed; line 18: "Assistant" is green.
        QCOMPARE(cards.at(0).toMap().value("speaker").toString(), QStringLiteral("YOU"));
        QVERIFY(cards.at(0).toMap().value("showsSpeaker").toBool());
        QCOMPARE(cards.at(0).toMap().value("dotColor").value<QColor>(), colors().tone(Tone::Blue));
        QVERIFY(!cards.at(1).toMap().value("showsSpeaker").toBool());
        QCOMPARE(cards.at(1).toMap().value("dotColor").value<QColor>(), colors().tone(Tone::Purple));
        QCOMPARE(cards.at(2).toMap().value("dotColor").value<QColor>(), colors().tone(Tone::Green));
        QVERIFY(tab.copyFeedback()->isEnabled());

        // The call ends: the transcript is cleared and the tab is empty again.
        rig.controller->setIsLive(true);
        rig.settle();
        rig.controller->setIsLive(false);
        rig.settle();
        QVERIFY(!tab.hasSegments());
        QVERIFY(!tab.copyFeedback()->isEnabled());
    }

    // ---- the Actions tab ----

    void actionCards()
    {
        LiveCallRig rig;
        ActionsTabModel tab;
        tab.setController(rig.controller.get());
        QVERIFY(!tab.hasActionItems());
        rig.analyse(LiveCallRig::json("analysis_renewal.json"));
        const QVariantList cards = tab.cards();
        // The fixture has four action items, and the cards keep its order.
        QCOMPARE(cards.size(), 4);
        const QVariantMap low = cards.at(0).toMap();
        QCOMPARE(low.value("priorityLabel").toString(), QStringLiteral("Low"));
        QCOMPARE(low.value("priorityColor").value<QColor>(), colors().tone(Tone::Green));
        QVERIFY(!low.value("hasAssignee").toBool());
        QVERIFY(!low.value("hasDeadline").toBool());
        const QVariantMap high = cards.at(1).toMap();
        QCOMPARE(high.value("priorityMarker").toString(), QStringLiteral("🔴"));
        QCOMPARE(high.value("assignee").toString(), QStringLiteral("Lee"));
        QCOMPARE(high.value("deadline").toString(), QStringLiteral("Friday"));
        QCOMPARE(cards.at(2).toMap().value("priorityColor").value<QColor>(), colors().tone(Tone::Orange));
        // A new analysis brings new items with new identities.
        const QString firstId = low.value("id").toString();
        // Analysing the same fixture again still gives the first card a new id.
        rig.analyse(LiveCallRig::json("analysis_renewal.json"));
        QVERIFY(tab.cards().at(0).toMap().value("id").toString() != firstId);
    }

    // ---- the Topics tab ----

    void documentRemoval_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("keeps the order of the rest") << QStringList{idA, idB, idC} << idB << QStringList{idA, idC};
        QTest::newRow("the last one") << QStringList{idA} << idA << QStringList();
        QTest::newRow("an id no longer there") << QStringList{idA, idC} << idD << QStringList{idA, idC};
        // Every document with the given id is removed, not just the first, and the others keep
        // their order.
        QTest::newRow("every document with the id") << QStringList{idB, idA, idB, idC} << idB
                                                    << QStringList{idA, idC};
        QTest::newRow("from an empty list") << QStringList() << idA << QStringList();
    }
    void documentRemoval()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, removed);
        QFETCH(QStringList, after);
        TopicsModel model;
        QVERIFY(model.topics().isEmpty());
        model.setTopics(documents(before));
        QSignalSpy changed(&model, &TopicsModel::topicsChanged);
        model.removeDocument(QUuid::fromString(removed));
        // The change is announced even when nothing had the id.
        QCOMPARE(changed.size(), 1);
        QStringList remaining;
        // toString yields the same braced form as the id constants, so the strings compare equal.
        for (const Document &document : model.topics())
            remaining << document.id.toString();
        QCOMPARE(remaining, after);
    }

    void topicsTab()
    {
        LiveCallRig rig;
        TopicsTabModel tab;
        tab.setController(rig.controller.get());
        QVERIFY(tab.showsEmptyState());

        ConsoleCapture console;
        // Showing the picker only logs a line and adds no documents.
        tab.showTopicPicker();
        QCOMPARE(console.lines(), QStringList{QStringLiteral("Show topic picker")});
        QVERIFY(tab.topicsModel()->topics().isEmpty());

        rig.analyse(LiveCallRig::json("analysis_renewal.json"));
        QVERIFY(!tab.showsEmptyState());
        const QVariantList topics = tab.aiTopics();
        QCOMPARE(topics.size(), 5);
        QStringList order;
        for (const QVariant &topic : topics)
            order << topic.toMap().value("topic").toString();
        QCOMPARE(order, QStringList({"Renewal pricing", "Two-year term", "Data processing terms",
                                     "Berlin onboarding", "Analytics add-on"}));
        const QVariantMap first = topics.first().toMap();
        // The first topic's 0.9 importance gives "90", and its tone is red because 0.9 is above
        // 0.7.
        QCOMPARE(first.value("percent").toString(), QStringLiteral("90"));
        QCOMPARE(first.value("importanceText").toString(), QStringLiteral("90% importance"));
        QCOMPARE(first.value("color").value<QColor>(), colors().tone(Tone::Red));
        QCOMPARE(topics.at(1).toMap().value("color").value<QColor>(), colors().tone(Tone::Orange)); // 0.7
        QCOMPARE(topics.at(3).toMap().value("color").value<QColor>(), colors().tone(Tone::Green));  // 0.4
        QCOMPARE(topics.last().toMap().value("mentionsText").toString(), QStringLiteral("1 mention"));

        Document pdf;
        pdf.name = QStringLiteral("Quote.pdf");
        // The type "Pdf" is shown upper-cased as "PDF" and gets the pdf icon. 1 534 000 bytes
        // reads "1.5 MB", as in the format tests.
        pdf.type = QStringLiteral("Pdf");
        pdf.size = 1534000;
        tab.topicsModel()->setTopics({pdf});
        const QVariantMap card = tab.documents().first().toMap();
        QCOMPARE(card.value("icon").toString(), QStringLiteral("doc.fill"));
        QCOMPARE(card.value("typeText").toString(), QStringLiteral("PDF"));
        QCOMPARE(card.value("sizeText").toString(), QStringLiteral("1.5 MB"));
    }

    void lastDocumentGoneWithoutTopicsShowsTheEmptyState()
    {
        LiveCallRig rig;
        TopicsTabModel tab;
        tab.setController(rig.controller.get());
        Document only;
        only.name = QStringLiteral("Notes.txt");
        only.type = QStringLiteral("txt");
        tab.topicsModel()->setTopics({only});
        QVERIFY(!tab.showsEmptyState());
        // Removal takes the id as text. With no AI topics either, removing the only document
        // brings back the empty state.
        tab.removeDocument(only.idText());
        QVERIFY(tab.documents().isEmpty());
        QVERIFY(tab.showsEmptyState());
    }

    // ---- the Insights tab ----

    void insights()
    {
        LiveCallRig rig;
        InsightsTabModel tab;
        tab.setController(rig.controller.get());
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(tab.showsCards());
        QVERIFY(!tab.showsPlaceholder());
        QVERIFY(!tab.showsSentiment());
        QVERIFY(!tab.showsSpeakers());
        // Before an analysis there are three metrics with placeholder values, and no Status entry.
        QCOMPARE(tab.metrics(), QVariantList({QVariantMap{{"label", "Duration"}, {"value", "Unknown"}},
                                              QVariantMap{{"label", "Confidence"}, {"value", "N/A"}},
                                              QVariantMap{{"label", "Key Points"}, {"value", "0"}}}));

        rig.analyse(LiveCallRig::json("analysis_renewal.json"));
        QVERIFY(tab.showsSentiment());
        QVERIFY(tab.showsSpeakers());
        QCOMPARE(tab.sentimentSymbol(), QStringLiteral("😞"));
        QCOMPARE(tab.sentimentLabel(), QStringLiteral("Negative"));
        QCOMPARE(tab.scoreText(), QStringLiteral("Score: 46%"));
        // Five speakers: the first three; a speaker without a role shows the name alone.
        QCOMPARE(tab.speakers(), QVariantList({QVariantMap{{"name", "Dana"}, {"role", "Head of Operations"},
                                                           {"hasRole", true}},
                                               QVariantMap{{"name", "Lee"}, {"role", "Account Executive"},
                                                           {"hasRole", true}},
                                               QVariantMap{{"name", "Priya"}, {"role", ""}, {"hasRole", false}}}));
        // After the analysis a fourth metric, Status, is added.
        QCOMPARE(tab.metrics(), QVariantList({QVariantMap{{"label", "Duration"}, {"value", "14 min"}},
                                              QVariantMap{{"label", "Confidence"}, {"value", "90.0%"}},
                                              QVariantMap{{"label", "Key Points"}, {"value", "3"}},
                                              QVariantMap{{"label", "Status"}, {"value", "Live Analysis"}}}));

        // After the call the placeholder returns, though the analysis is still held.
        rig.controller->setIsLive(false);
        rig.settle();
        QVERIFY(tab.showsPlaceholder());
        QVERIFY(!tab.showsCards());
    }

    // A call controller whose session has no analysis model: the tab waits.
    void insightsWithoutAnAnalysisModel()
    {
        LiveCallRig rig;
        InsightsTabModel tab;
        tab.setController(rig.controller.get());
        // The summary model is removed. Detaching and reattaching the tab makes it read the
        // controller again without the model.
        rig.controller->socketController()->setSummaryModel(nullptr);
        tab.setController(nullptr);
        tab.setController(rig.controller.get());
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(!tab.hasSummaryModel());
        QVERIFY(tab.showsInitializing());
        QVERIFY(!tab.showsCards());
        // With no analysis model, the tab shows its initialising state and offers no metrics.
        QVERIFY(tab.metrics().isEmpty());
    }

    // ---- the chat's hook-up ----

    void theSharedChatIsTiedToTheCall()
    {
        LiveCallRig rig;
        ChatController shared;
        LocalToolManager registry(rig.keychain);
        LiveCallScreen screen(analytics->service);
        screen.setExternalChatController(&shared);
        screen.setLocalToolManager(&registry);
        screen.setZudiController(rig.controller.get());
        QCOMPARE(shared.socketController(), nullptr); // not before the page appears

        screen.handleAppear();
        QCOMPARE(screen.activeChatController(), &shared);
        QVERIFY(!screen.hasInternalChatController());
        QCOMPARE(shared.socketController(), rig.controller->socketController());
        QCOMPARE(shared.zudiController(), rig.controller.get());
        QCOMPARE(shared.chatModel()->zudiController(), rig.controller.get());

        // A second appearance reports a second screen view but makes no new hook-up.
        screen.handleAppear();
        QCOMPARE(own(analytics->take()), Events({{"Screen Viewed", QJsonObject{{"screen_name", "Zudi Control View"}}},
                                                 {"Screen Viewed", QJsonObject{{"screen_name", "Zudi Control View"}}}}));

        // The call controller resets the chat it is tied to when a call starts.
        QSignalSpy reset(rig.controller.get(), &ZudiController::chatResetRequested);
        // The notification is set before the call starts, so clearing it shows the reset reached
        // the shared chat.
        shared.setShowingNoToolsNotification(true);
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(!reset.isEmpty());
        QVERIFY(!shared.showingNoToolsNotification());
    }

    void withoutASessionOnlyTheToolsAreHandedOn()
    {
        LiveCallRig rig;
        // A call controller without a backend address has no session.
        ZudiController::Environment env;
        env.clock = rig.clock;
        env.audioSource = rig.source;
        env.permissions = rig.permissions;
        env.models = rig.models;
        // The speech context factory hands out the same recording double the rig uses.
        env.createSpeechContext = [](const QString &) { return std::make_shared<RecordingSpeechContext>(); };
        env.audioDevices = &rig.devices;
        env.debugAudioDirectory = rig.debugDir.path();
        // This URL is not a backend address, so the controller gets no socket controller and hence
        // no session.
        env.backendUrl = QUrl(QStringLiteral("not a backend"));
        env.configuration = &rig.configuration;
        ZudiController offline(QStringLiteral("user-42"), &rig.transcript, nullptr, env);
        QCOMPARE(offline.socketController(), nullptr);

        LiveCallScreen screen(analytics->service);
        screen.setZudiController(&offline);
        screen.handleAppear();
        // No window chat: the page makes one of its own, once.
        QVERIFY(screen.hasInternalChatController());
        ChatController *chat = screen.activeChatController();
        // Asking again returns the same chat, so the page makes its own chat only once.
        QCOMPARE(screen.activeChatController(), chat);
        QCOMPARE(chat->socketController(), nullptr);
        QCOMPARE(chat->zudiController(), nullptr);
        analytics->take();

        // A session arrives later: the hook-up is made without another screen event.
        screen.setZudiController(rig.controller.get());
        QCOMPARE(chat->socketController(), rig.controller->socketController());
        QCOMPARE(chat->zudiController(), rig.controller.get());
        QVERIFY(analytics->take().isEmpty());
        // The offline controller's background work is finished before the test's locals are
        // destroyed.
        offline.waitForBackgroundWork();
    }
};

// This suite reads the clipboard, so it runs with a full GUI application.
QTEST_MAIN(LiveCallModelsTest)
#include "tst_livecallmodels.moc"
