// A whole call end to end: a signed-in session (tokens in the test Secret
// Service, profile from the HTTP fake), a call started through the call
// controller, speech from espeak-ng played into the PulseAudio null sink,
// captured, transcribed by our speech engine, uploaded to the backend double,
// whose transcript and analysis come back into the models; ending the call
// disconnects, clears and stops capture.
//
// A random-weight engine test model stands in for the real one, so the text
// is not English: what matters is that what the engine produced for a chunk
// is what reaches the backend.
#include <QtTest>

#include "../capture/capturefakes.h"
#include "account/authenticationservice.h"
#include "account/keychainmanager.h"
#include "capture/audiodevicemanager.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/whispercontext.h"
#include "capture/zudicontroller.h"
#include "httpfake.h"
#include "peerprocess.h"
#include "platform/pulseaudiodevicelist.h"
#include "session/socketcontroller.h"
#include "session/summarymodel.h"
#include "requirement.h"
#include "testpaths.h"

namespace {
// Recognition runs at about real time on an idle machine but can take a
// minute per chunk on a loaded one; waits on the engine allow for that.
constexpr int engineWaitMs = 180000;

// Every text the engine produced, whichever context a call loaded.
struct EngineLog {
    QMutex lock;
    QStringList outputs;

    QStringList snapshot()
    {
        QMutexLocker locker(&lock);
        return outputs;
    }
};

// The real speech context, with its outputs written down.
class RecordingEngine final : public SpeechContext
{
public:
    RecordingEngine(std::shared_ptr<SpeechContext> engine, std::shared_ptr<EngineLog> log)
        : m_engine(std::move(engine)), m_log(std::move(log))
    {
    }

protected:
    bool fullTranscribe(const std::vector<float> &samples, const StopFlag *stop) override
    {
        const std::optional<QString> text = m_engine->transcribe(samples, stop);
        if (!text)
            return false;
        m_text = *text;
        QMutexLocker locker(&m_log->lock);
        m_log->outputs.append(*text);
        return true;
    }
    QString transcribedText() override { return m_text; }

private:
    std::shared_ptr<SpeechContext> m_engine;
    std::shared_ptr<EngineLog> m_log;
    QString m_text;
};

QByteArray accountFixture(const QString &name)
{
    QFile file(TestPaths::data(QStringLiteral("account/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return file.readAll();
}

// Recording streams our process holds on the sound server.
int recordingStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    pactl.waitForFinished();
    const QList<QByteArray> lines = pactl.readAllStandardOutput().split('\n');
    return int(std::count_if(lines.begin(), lines.end(), [](const QByteArray &line) { return !line.trimmed().isEmpty(); }));
}
} // namespace

class LiveCallTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("LumenquayTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_livecall"));
        QSettings().clear();
    }

    void wholeCall()
    {
        const QString fixtures = TestPaths::whisperFixtures();
        const QString model = fixtures + QStringLiteral("/models/rand-s64-beam-q8_0.bin");
        LQ_REQUIRE(!fixtures.isEmpty() && QFile::exists(model),
                   "the whisper fixtures (models/rand-s64-beam-q8_0.bin) are absent (build the whisper_fixtures target)");
        for (const char *tool : {"espeak-ng", "paplay", "pactl"})
            LQ_REQUIRE(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                       QByteArray(tool) + " is not installed");
        QVERIFY2(WhisperContext::createContext(model), "the speech engine cannot load the test model");
        QTemporaryDir dir;
        const QString speech = dir.filePath(QStringLiteral("speech.wav"));
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"),
                                   {"-v", "en", "-s", "140", "-w", speech,
                                    "Thanks for joining the call today. Let us go through the pricing of the "
                                    "enterprise plan, the onboarding timeline and the next steps for your team."}),
                 0);

        // The signed-in session: tokens in the Secret Service, the profile from the backend.
        HttpFake backend;
        QVERIFY(backend.listen());
        backend.route("GET", "/auth/user", HttpFake::Reply::json(accountFixture("profile_camel.json")));
        qputenv("LUMENQUAY_BACKEND_URL", backend.url().toString().toUtf8());
        QVERIFY(KeychainManager::shared().deleteAllAPIKeys());
        QVERIFY(KeychainManager::shared().saveAPIKey("tok-valid", AuthenticationService::accessTokenKeychainKey));
        QVERIFY(KeychainManager::shared().saveAPIKey("ref-valid", AuthenticationService::refreshTokenKeychainKey));
        AuthenticationService &account = AuthenticationService::shared();
        QTRY_VERIFY_WITH_TIMEOUT(account.isAuthenticated() && account.currentUser(), 10000);

        PeerProcess peer;
        QVERIFY(peer.start(QStringLiteral("socketio-session.js")));
        peer.command(QJsonObject{{"cmd", "echo"}, {"summary", "alternate"}, {"received", true}});

        auto engineLog = std::make_shared<EngineLog>();
        auto models = std::make_shared<FakeModels>();
        models->path = model;
        AudioDeviceManager devices(std::make_unique<PulseAudioDeviceList>());
        TranscriptionViewModel transcript;
        SummaryModel summary;
        ZudiController::Environment env;
        env.models = models;
        env.createSpeechContext = [engineLog](const QString &path) -> std::shared_ptr<SpeechContext> {
            auto engine = WhisperContext::createContext(path);
            return engine ? std::make_shared<RecordingEngine>(engine, engineLog) : nullptr;
        };
        env.audioDevices = &devices;
        env.debugAudioDirectory = dir.path();
        env.backendUrl = peer.url();
        ZudiController controller(account.currentUser()->id, &transcript, &summary, env);
        SocketController *socket = controller.socketController();
        QVERIFY(socket);
        QTRY_VERIFY_WITH_TIMEOUT(controller.whisperContext(), 15000);
        QTRY_VERIFY(controller.hasRequiredPermissions());

        const int streamsBefore = recordingStreams();
        controller.setIsLive(true);
        QTRY_VERIFY_WITH_TIMEOUT(socket->sessionReady(), 10000);
        // Texts recognised before the session was ready stayed on the device.
        const qsizetype outputsBeforeReady = engineLog->snapshot().size();
        // The session went up with the stored token, validated against the backend.
        const QJsonObject connection = peer.waitForEvent(QStringLiteral("connection"));
        QCOMPARE(connection.value("query").toObject().value("token").toString(), "tok-valid");
        QVERIFY(!backend.requestsTo("/auth/user").isEmpty());
        QCOMPARE(backend.requestsTo("/auth/user").last().header("Authorization"), QByteArray("Bearer tok-valid"));
        QCOMPARE(socket->zudiId(), "user-42");

        // An idle null sink wakes up for a recording only at the end of its
        // block: wait until both streams deliver, then play.
        QTRY_VERIFY_WITH_TIMEOUT(controller.bufferedSamples(false) > 0 && controller.bufferedSamples(true) > 0, 8000);
        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("lq_speakers"), speech});

        const QJsonObject upload =
            peer.waitForEvent(QStringLiteral("received"), QJsonObject{{"event", "clientTranscription"}}, engineWaitMs);
        QVERIFY2(!upload.isEmpty(), "no transcript reached the backend");
        const QJsonObject payload = upload.value("args").toArray().first().toObject();
        QCOMPARE(payload.value("isPartial").toBool(true), false);
        QCOMPARE(payload.value("confidence").toDouble(), 0.95);
        QVERIFY(!payload.contains("speaker") && !payload.contains("segments"));
        const QString uploaded = payload.value("text").toString();

        // The engine's first text that survived cleaning is the one uploaded.
        std::optional<QString> firstCleaned;
        for (const QString &output : engineLog->snapshot().mid(outputsBeforeReady)) {
            firstCleaned = ZudiController::cleanTranscription(output);
            if (firstCleaned)
                break;
        }
        QVERIFY(firstCleaned);
        QCOMPARE(uploaded, *firstCleaned);

        // The double's answers: transcript and analysis.
        QTRY_VERIFY_WITH_TIMEOUT(summary.currentSummary(), 5000);
        QCOMPARE(summary.summaryText(), "Discussed: " + uploaded);
        QVERIFY(summary.recentTranscriptions().contains(uploaded));
        QTRY_VERIFY(!summary.summaryHistory().isEmpty());
        QTRY_VERIFY(transcript.speakerSegments().contains(TranscriptionSegment{"Remote", uploaded}));
        QCOMPARE(transcript.speakerSegments().first().speaker, "local");
        QVERIFY(transcript.speakerSegments().first().text.contains(uploaded));

        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 20000);
        QCOMPARE(player.exitCode(), 0);
        QVERIFY(recordingStreams() > streamsBefore);

        // Every text the engine produced while the session was up went out,
        // unchanged but for the cleaning, in the order it was recognised.
        const auto uploads = [&] {
            QStringList texts;
            for (const QJsonObject &e : peer.eventsOf(QStringLiteral("received"))) {
                if (e.value("event").toString() == QStringLiteral("clientTranscription"))
                    texts << e.value("args").toArray().first().toObject().value("text").toString();
            }
            return texts;
        };
        QTRY_VERIFY_WITH_TIMEOUT(uploads().size() >= 2, engineWaitMs);
        const QStringList sent = uploads(); // before the engine's list, which then holds all it sent
        QStringList cleanedOutputs;
        for (const QString &output : engineLog->snapshot().mid(outputsBeforeReady)) {
            if (const auto cleaned = ZudiController::cleanTranscription(output))
                cleanedOutputs << *cleaned;
        }
        QCOMPARE(sent, cleanedOutputs.mid(0, sent.size()));

        controller.setIsLive(false);
        QVERIFY(!socket->isConnected());
        QVERIFY(!peer.waitForEvent(QStringLiteral("disconnect")).isEmpty());
        QTRY_VERIFY(transcript.speakerSegments().isEmpty() && transcript.transcriptionText().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(), streamsBefore, 5000);
        QCOMPARE(controller.bufferedSamples(false) + controller.bufferedSamples(true), 0);
        QTest::qWait(300);
        QCOMPARE(controller.bufferedSamples(false) + controller.bufferedSamples(true), 0);
        QVERIFY(!controller.zudiModel().wsIsConnected);

        KeychainManager::shared().deleteAllAPIKeys();
    }
};

QTEST_GUILESS_MAIN(LiveCallTest)
#include "tst_livecall.moc"
