// The call controller over doubles of the platform: calls, pause, the usage
// limit, permissions, the speech-model start-up, buffers, chunks and the meter.
#include <QtTest>

#include "capture/audiodevicemanager.h"
#include "capture/zudicontroller.h"
#include "capturefakes.h"
#include "platform/appnotifications.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <thread>

namespace {
SampleBuffer floatBuffer(const std::vector<float> &interleaved, int channels, double rate = 48000.0)
{
    SampleBuffer buffer;
    buffer.data = interleaved.data();
    buffer.byteLength = static_cast<int64_t>(interleaved.size() * sizeof(float));
    buffer.channels = channels;
    buffer.sampleRate = rate;
    return buffer;
}

AudioDevice device(const QString &id, const QString &name, bool isDefault = false)
{
    AudioDevice d;
    d.id = id;
    d.name = name;
    d.isDefault = isDefault;
    return d;
}
} // namespace

// One controller with its doubles.
struct Rig {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeAudioSource> source = std::make_shared<FakeAudioSource>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
    std::shared_ptr<RecordingSpeechContext> context = std::make_shared<RecordingSpeechContext>();
    QStringList loadedPaths;
    bool loadFails = false;
    // Every load gives a context of its own (kept in `loaded`), not `context`.
    bool freshContexts = false;
    QList<std::shared_ptr<RecordingSpeechContext>> loaded;
    QSemaphore *loadGate = nullptr; // when set, a load waits on it
    QSemaphore loadEntered;
    FakeDeviceList *deviceList = new FakeDeviceList;
    AudioDeviceManager devices{std::unique_ptr<AudioDeviceList>(deviceList)};
    QTemporaryDir debugDir;
    TranscriptionViewModel transcript;
    std::unique_ptr<ZudiController> controller;

    void create()
    {
        ZudiController::Environment env;
        env.clock = clock;
        env.audioSource = source;
        env.permissions = permissions;
        env.models = models;
        env.createSpeechContext = [this](const QString &path) -> std::shared_ptr<SpeechContext> {
            loadEntered.release();
            if (loadGate)
                loadGate->acquire();
            loadedPaths << path;
            if (loadFails)
                return nullptr;
            if (!freshContexts)
                return context;
            auto fresh = std::make_shared<RecordingSpeechContext>();
            fresh->numbered = true;
            loaded << fresh;
            return fresh;
        };
        env.audioDevices = &devices;
        env.debugAudioDirectory = debugDir.path();
        controller = std::make_unique<ZudiController>(QStringLiteral("user-42"), &transcript, nullptr, env);
    }
    // Lets queued main-thread work and background tasks run.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            controller->waitForBackgroundWork();
        }
        QCoreApplication::processEvents();
    }
    void ready()
    {
        create();
        settle();
    }
    ~Rig()
    {
        // The loads run on a pool of their own and call back into this rig.
        if (controller)
            controller->waitForBackgroundWork();
    }
};

class ZudiControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("LumenquayTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_zudicontroller"));
        QSettings().clear();
    }

    void freshController()
    {
        Rig rig;
        rig.create();
        const ZudiController &c = *rig.controller;
        QVERIFY(c.isInitializingModels());
        QCOMPARE(c.initializationStatus(), QStringLiteral("Setting up app..."));
        QCOMPARE(c.initializationProgress(), 0.0);
        QVERIFY(!c.hasRequiredPermissions());
        QVERIFY(!c.isLive());
        QVERIFY(!c.usageLimitExceeded());
        QVERIFY(c.usageLimitMessage().isEmpty());
        QVERIFY(!c.selectedAudioDevice());
        ZudiModel expected;
        expected.userId = QStringLiteral("user-42");
        QCOMPARE(c.zudiModel(), expected);
        QCOMPARE(c.zudiModel().agentSuggestionIntervalMs, qint64(10000));
        QVERIFY(c.isPermissionCheckTimerActive());

        rig.settle();
        QVERIFY(!c.isInitializingModels());
        QCOMPARE(c.initializationStatus(), QStringLiteral("Ready!"));
        QCOMPARE(c.initializationProgress(), 1.0);
        QVERIFY(!c.initializationFailed());
        QCOMPARE(rig.models->requested, QStringList{"small.en"});
        QCOMPARE(rig.loadedPaths, QStringList{rig.models->path});
        QVERIFY(c.whisperContext());
        QVERIFY(c.hasRequiredPermissions());
    }

    void startUpPanel()
    {
        Rig rig;
        rig.models->holdDownload = true;
        rig.create();
        QSignalSpy statuses(rig.controller.get(), &ZudiController::initializationStatusChanged);
        rig.settle();
        QCOMPARE(rig.controller->initializationStatus(), QStringLiteral("Checking for small.en model..."));
        QCOMPARE(rig.controller->initializationProgress(), 0.0);
        QVERIFY(rig.controller->isInitializingModels());

        // No model on disk after the download: the panel shows why, not "Ready!".
        rig.models->path.clear();
        rig.models->error = QStringLiteral("The download failed (HTTP 404)");
        rig.models->pendingDone();
        QCOMPARE(rig.controller->initializationStatus(), QStringLiteral("Initializing Model..."));
        QCOMPARE(rig.controller->initializationProgress(), 0.8);
        rig.settle();
        QCOMPARE(rig.controller->initializationStatus(),
                 QStringLiteral("❌ The speech model small.en is not available: The download failed (HTTP 404)"));
        QVERIFY(rig.controller->initializationFailed());
        QVERIFY(!rig.controller->isInitializingModels());
        QVERIFY(!rig.controller->whisperContext());
        QVERIFY(rig.loadedPaths.isEmpty());
        QCOMPARE(statuses.count(), 4); // checking, downloader's text, initializing, the failure
    }

    // The first start waits for its models: the panel follows every download
    // under way (names, bytes, time left), not the moment the wait began.
    void startUpPanelFollowsTheDownloads()
    {
        Rig rig;
        rig.models->holdDownload = true;
        rig.models->path.clear();
        rig.models->status = QStringLiteral("Now downloading model: base.en-q8...");
        rig.create();
        rig.settle();
        QCOMPARE(rig.controller->initializationStatus(), QStringLiteral("Now downloading model: base.en-q8..."));

        rig.models->status = QStringLiteral("Now downloading models: base.en-q8 and small.en...");
        rig.models->overallProgress = 0.35;
        rig.models->detail = QStringLiteral("199.5 MB of 570.0 MB, about 2 min left");
        QSignalSpy progress(rig.controller.get(), &ZudiController::initializationProgressChanged);
        rig.models->reportProgress(0.3);
        QCOMPARE(rig.controller->initializationStatus(), rig.models->status);
        QCOMPARE(rig.controller->initializationProgress(), 0.35);
        QCOMPARE(rig.controller->initializationDetail(), rig.models->detail);
        QCOMPARE(progress.count(), 1);

        // Once the call's model is in, the panel moves on and the bytes go.
        rig.models->path = QStringLiteral("/models/ggml-small.en.bin");
        rig.models->pendingDone();
        QCOMPARE(rig.controller->initializationStatus(), QStringLiteral("Initializing Model..."));
        QVERIFY(rig.controller->initializationDetail().isEmpty());
        rig.models->reportProgress(0.9);
        QCOMPARE(rig.controller->initializationStatus(), QStringLiteral("Initializing Model..."));
        rig.settle();
        QCOMPARE(rig.controller->initializationStatus(), QStringLiteral("Ready!"));
    }

    void startUpWithUnloadableModel()
    {
        Rig rig;
        rig.loadFails = true;
        rig.ready();
        QCOMPARE(rig.controller->initializationStatus(), QStringLiteral("❌ The speech model small.en could not be loaded"));
        QVERIFY(rig.controller->initializationFailed());
        QVERIFY(!rig.controller->isInitializingModels());
        QVERIFY(!rig.controller->whisperContext());
    }

    // ---- the speech model as the call card follows it ----

    void speechModelDownloadedDuringACall()
    {
        using S = ZudiController::SpeechModelState;
        ConsoleCapture console;
        Rig rig;
        rig.models->holdDownload = true;
        rig.models->path.clear();
        rig.create();
        rig.settle();
        ZudiController &c = *rig.controller;
        QCOMPARE(c.speechModelState(), S::Downloading);
        QCOMPARE(c.speechModelProgress(), 0.0);
        rig.models->reportProgress(0.42);
        QCOMPARE(c.speechModelProgress(), 0.42);

        // A call started meanwhile is not transcribed, and the console says so;
        // the download under way keeps telling its own state.
        c.setIsLive(true);
        rig.settle();
        QVERIFY(c.isLive());
        QCOMPARE(c.speechModelState(), S::Downloading);
        QVERIFY(console.contains(QStringLiteral(
            "⚠️ [ZudiController] No speech model: the call is not transcribed until small.en is ready")));

        rig.models->path = QStringLiteral("/models/ggml-small.en.bin");
        rig.models->progress = -1.0;
        rig.models->pendingDone();
        QCOMPARE(c.speechModelState(), S::Loading);
        rig.settle();
        QCOMPARE(c.speechModelState(), S::Ready);
        QVERIFY(c.speechModelError().isEmpty());
        // The call in progress is transcribed from here on.
        QVERIFY(c.whisperContext());
    }

    void speechModelUnavailable_data()
    {
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<bool>("loadFails");
        QTest::addColumn<QString>("downloadError");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("fetchedAgain");
        QTest::newRow("download failed") << false << false << "❌ Failed to download small.en: The model could not be downloaded."
                                         << "Failed to download small.en: The model could not be downloaded."
                                         << QStringList();
        QTest::newRow("missing, no reason") << false << false << "" << "The speech model small.en is not on this computer"
                                            << QStringList();
        // A file that does not load is fetched anew on a retry.
        QTest::newRow("broken file") << true << true << "" << "The speech model file small.en could not be loaded"
                                     << QStringList{"small.en"};
    }
    void speechModelUnavailable()
    {
        using S = ZudiController::SpeechModelState;
        QFETCH(bool, onDisk);
        QFETCH(bool, loadFails);
        QFETCH(QString, downloadError);
        QFETCH(QString, reason);
        QFETCH(QStringList, fetchedAgain);
        Rig rig;
        if (!onDisk)
            rig.models->path.clear();
        rig.models->error = downloadError;
        rig.loadFails = loadFails;
        rig.ready();
        ZudiController &c = *rig.controller;
        QCOMPARE(c.speechModelState(), S::Unavailable);
        QCOMPARE(c.speechModelError(), reason);

        // A call start finds the same: the reason stays.
        c.setIsLive(true);
        rig.settle();
        QCOMPARE(c.speechModelState(), S::Unavailable);
        QCOMPARE(c.speechModelError(), reason);

        // Retry: the model is fetched, loads, and the call is transcribed.
        rig.models->holdDownload = true;
        c.retrySpeechModel();
        rig.settle();
        QCOMPARE(c.speechModelState(), S::Downloading);
        c.retrySpeechModel(); // one fetch at a time
        rig.models->path = QStringLiteral("/models/ggml-small.en.bin");
        rig.models->error.clear();
        rig.loadFails = false;
        rig.models->pendingDone();
        rig.settle();
        QCOMPARE(rig.models->requestedAgain, fetchedAgain);
        QCOMPARE(rig.models->requested.size(), fetchedAgain.isEmpty() ? 2 : 1);
        QCOMPARE(c.speechModelState(), S::Ready);
        QVERIFY(c.speechModelError().isEmpty());
        QVERIFY(c.whisperContext());
        // The start-up panel is not shown again.
        QVERIFY(!c.isInitializingModels());

        // Retrying a model that is ready fetches nothing.
        c.retrySpeechModel();
        rig.settle();
        QCOMPARE(rig.models->requested.size() + rig.models->requestedAgain.size(), 2);
    }

    // A model that worked at start-up but is gone when a later call starts
    // (the first call still has the start-up's model in memory).
    void speechModelGoneAtACallStart()
    {
        using S = ZudiController::SpeechModelState;
        Rig rig;
        rig.ready();
        QCOMPARE(rig.controller->speechModelState(), S::Ready);
        rig.models->path.clear();
        rig.controller->setIsLive(true);
        rig.settle();
        QCOMPARE(rig.controller->speechModelState(), S::Ready);
        QVERIFY(rig.controller->whisperContext());
        rig.controller->setIsLive(false);
        rig.controller->setIsLive(true);
        rig.settle();
        QCOMPARE(rig.controller->speechModelState(), S::Unavailable);
        QCOMPARE(rig.controller->speechModelError(), QStringLiteral("The speech model small.en is not on this computer"));
        QVERIFY(!rig.controller->whisperContext());
    }

    void callLifecycle()
    {
        Rig rig;
        rig.ready();
        ZudiController &c = *rig.controller;
        c.toggleZudi();
        rig.settle();
        QVERIFY(c.isLive());
        QVERIFY(rig.source->running);
        QCOMPARE(c.zudiModel().startTime, std::optional(rig.clock->now()));
        // The start-up's model serves the first call: a second copy would
        // only double the memory while it loads.
        QCOMPARE(rig.loadedPaths.size(), 1);

        rig.clock->advance(5500);
        c.toggleZudi();
        rig.settle();
        QVERIFY(!c.isLive());
        QVERIFY(!rig.source->running);
        QCOMPARE(c.zudiModel().duration, 5.5);
        QVERIFY(!c.zudiModel().startTime);
        QVERIFY(!c.whisperContext());
        QCOMPARE(rig.context.use_count(), 1); // nothing of the ended call keeps the model in memory

        // Ending a call that has no start time adds nothing.
        c.stopZudi();
        QCOMPARE(c.zudiModel().duration, 5.5);

        // Assigning true while live starts again; the model the end dropped
        // is loaded again once.
        c.setIsLive(true);
        rig.settle();
        QCOMPARE(rig.loadedPaths.size(), 2);
        QVERIFY(c.whisperContext());
        c.setIsLive(true);
        rig.settle();
        QCOMPARE(rig.loadedPaths.size(), 2);
        QCOMPARE(rig.source->starts.load(), 3);
        QVERIFY(rig.source->running);
    }

    void usageLimit()
    {
        Rig rig;
        rig.ready();
        ZudiController &c = *rig.controller;
        c.toggleZudi();
        rig.settle();
        c.handleUsageLimitExceeded(QStringLiteral("You have used all your minutes."));
        QVERIFY(c.isLive()); // applied later, on the main thread
        rig.settle();
        QVERIFY(!c.isLive());
        QVERIFY(c.usageLimitExceeded());
        QCOMPARE(c.usageLimitMessage(), QStringLiteral("You have used all your minutes."));

        c.toggleZudi();
        rig.settle();
        QVERIFY(!c.isLive());
        c.handleUsageLimitExceeded(QStringLiteral("Upgrade to continue."));
        rig.settle();
        QVERIFY(c.usageLimitExceeded());
        QCOMPARE(c.usageLimitMessage(), QStringLiteral("Upgrade to continue."));
    }

    // A stop that comes while the sound server is still starting the capture
    // leaves nothing recording.
    void stopRacingStart()
    {
        Rig rig;
        rig.ready();
        QSemaphore gate;
        rig.source->startGate = &gate;
        rig.controller->startZudi();
        QVERIFY(rig.source->startEntered.tryAcquire(1, 5000)); // inside the sound server
        rig.controller->stopZudi();
        gate.release();
        rig.settle();
        QCOMPARE(rig.source->starts.load(), 1);
        QVERIFY(!rig.source->running);
        rig.source->startGate = nullptr;

        // A stop right behind the start: the capture never begins.
        rig.controller->startZudi();
        rig.controller->stopZudi();
        rig.settle();
        QCOMPARE(rig.source->starts.load(), 1);
        QVERIFY(!rig.source->running);
    }

    void captureFailureEndsCall()
    {
        ConsoleCapture console;
        Rig rig;
        rig.source->failStart = true;
        rig.ready();
        QSignalSpy errors(rig.controller.get(), &ZudiController::captureErrorChanged);
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(!rig.controller->isLive());
        QCOMPARE(rig.controller->captureError(),
                 QStringLiteral("Audio capture failed: The sound server is not reachable"));
        QVERIFY(console.contains(
            QStringLiteral("❌ [ZudiController] Audio capture failed: The sound server is not reachable")));

        // A stream that dies during a call ends it the same way.
        rig.source->failStart = false;
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(rig.controller->isLive());
        QVERIFY(rig.controller->captureError().isEmpty());
        rig.source->fail(QStringLiteral("The microphone stream stopped delivering audio"));
        rig.settle();
        QVERIFY(!rig.controller->isLive());
        QVERIFY(!rig.source->running);
        QCOMPARE(rig.controller->captureError(),
                 QStringLiteral("Audio capture failed: The microphone stream stopped delivering audio"));
        QVERIFY(errors.count() >= 3);
    }

    // What the screens are told is missing for capture.
    void whatIsMissing_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("systemAudio");
        QTest::addColumn<int>("microphone");
        QTest::addColumn<bool>("soundServerFound");
        QTest::addColumn<bool>("systemAudioFound");
        QTest::addColumn<bool>("microphoneFound");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("everything there") << true << true << 3 << true << true << true << "";
        QTest::newRow("no monitor") << true << false << 3 << true << false << true
                                    << "The default output has no monitor to record from";
        QTest::newRow("no microphone") << true << true << 2 << true << true << false << "";
        QTest::newRow("no sound server") << false << false << 2 << false << false << false
                                         << "The sound server is not reachable";
    }
    void whatIsMissing()
    {
        QFETCH(bool, server);
        QFETCH(bool, systemAudio);
        QFETCH(int, microphone);
        QFETCH(bool, soundServerFound);
        QFETCH(bool, systemAudioFound);
        QFETCH(bool, microphoneFound);
        QFETCH(QString, refusal);
        Rig rig;
        rig.permissions->serverUp = server;
        rig.permissions->systemAudio = systemAudio;
        rig.permissions->microphone = microphone;
        if (!refusal.isEmpty())
            rig.permissions->refusal = refusal;
        rig.ready();
        const CaptureAccess access = rig.controller->captureAccess();
        QCOMPARE(access.soundServer, soundServerFound);
        QCOMPARE(access.systemAudio, systemAudioFound);
        QCOMPARE(access.microphone, microphoneFound);
        QCOMPARE(access.systemAudioRefusal, refusal);
        QCOMPARE(rig.controller->privacySettingsName(), QStringLiteral("Volume Control"));
    }

    void permissionDecisions_data()
    {
        QTest::addColumn<bool>("systemAudio");
        QTest::addColumn<int>("microphone");
        QTest::addColumn<bool>("request");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("privacyOpened");
        QTest::addColumn<QString>("line");
        QTest::newRow("both granted") << true << 3 << false << true << false
                                      << "🔐 Final permission status - Screen: true, Mic: true, Combined: true";
        QTest::newRow("microphone undecided, not asking")
            << true << 0 << false << false << false << "🔐 Microphone permission: NOT DETERMINED (not requesting)";
        QTest::newRow("microphone undecided, asking")
            << true << 0 << true << false << false << "🔐 Microphone permission request result: false";
        QTest::newRow("microphone denied") << true << 2 << false << false << false
                                           << "🔐 Microphone permission: DENIED/RESTRICTED";
        QTest::newRow("microphone restricted") << true << 1 << true << false << false
                                               << "🔐 Microphone permission: DENIED/RESTRICTED";
        QTest::newRow("unknown status") << true << 7 << false << false << false
                                        << "🔐 Microphone permission: UNKNOWN";
        QTest::newRow("system audio refused, asking opens the settings")
            << false << 3 << true << false << true
            << "🔐 Screen recording permission needed - opening privacy settings";
        QTest::newRow("system audio refused, not asking")
            << false << 3 << false << false << false
            << "🔐 Screen recording permission: DENIED - The sound server is not reachable";
    }
    void permissionDecisions()
    {
        QFETCH(bool, systemAudio);
        QFETCH(int, microphone);
        QFETCH(bool, request);
        QFETCH(bool, granted);
        QFETCH(bool, privacyOpened);
        QFETCH(QString, line);
        Rig rig;
        rig.ready();
        rig.permissions->systemAudio = systemAudio;
        rig.permissions->microphone = microphone;
        rig.permissions->privacyOpened = 0;
        ConsoleCapture console;
        QCOMPARE(rig.controller->checkPermissions(request), granted);
        rig.settle();
        QCOMPARE(rig.controller->hasRequiredPermissions(), granted);
        QCOMPARE(rig.permissions->privacyOpened.load() > 0, privacyOpened);
        QVERIFY2(console.contains(line), qPrintable(console.lines().join('\n')));
    }

    void missingPermissionsEndTheCall()
    {
        Rig rig;
        rig.permissions->systemAudio = false;
        rig.ready();
        rig.controller->setIsLive(true);
        rig.settle();
        QVERIFY(!rig.controller->isLive());
        QCOMPARE(rig.source->starts.load(), 0);
        QCOMPARE(rig.permissions->privacyOpened.load(), 1);
    }

    void permissionTimer()
    {
        ConsoleCapture console;
        Rig rig;
        rig.ready();
        QVERIFY(rig.controller->hasRequiredPermissions());
        QVERIFY(rig.controller->isPermissionCheckTimerActive());
        rig.controller->permissionCheckTick();
        rig.settle();
        QVERIFY(!rig.controller->isPermissionCheckTimerActive());
        QVERIFY(console.contains(QStringLiteral("🔐 Permissions granted, stopping timer")));

        // Granted: a re-check only refreshes the flags.
        rig.controller->recheckPermissions();
        rig.settle();
        QVERIFY(!rig.controller->isPermissionCheckTimerActive());

        // Missing: a re-check starts the timer again, and ticks keep it running.
        rig.permissions->microphone = CapturePermissions::Denied;
        rig.controller->recheckPermissions();
        rig.settle();
        QVERIFY(!rig.controller->hasRequiredPermissions());
        QVERIFY(rig.controller->isPermissionCheckTimerActive());
        rig.controller->permissionCheckTick();
        rig.settle();
        QVERIFY(rig.controller->isPermissionCheckTimerActive());
        QVERIFY(!rig.controller->isCheckingPermissions());
    }

    // ---- buffers and chunks ----

    void chunkRule()
    {
        Rig rig;
        rig.ready();
        ZudiController &c = *rig.controller;
        c.clearBuffers();
        std::vector<float> microphone(20000), system(30000);
        for (size_t i = 0; i < system.size(); ++i) {
            system[i] = 0.6f * std::sin(float(i) * 0.01f);
            if (i < microphone.size())
                microphone[i] = 0.5f * std::cos(float(i) * 0.03f);
        }
        c.appendSamples(microphone, false);
        rig.clock->advance(2999);
        c.appendSamples(system, true);
        rig.settle();
        QVERIFY(rig.context->received().isEmpty());
        QCOMPARE(c.bufferedSamples(false), 20000);
        QCOMPARE(c.bufferedSamples(true), 30000);

        rig.clock->advance(1);
        const std::vector<float> last{0.05f};
        c.appendSamples(last, false);
        rig.settle();
        QCOMPARE(c.bufferedSamples(false), 0);
        QCOMPARE(c.bufferedSamples(true), 0);
        QCOMPARE(rig.context->received().size(), 1);

        std::vector<float> expectedMicrophone = microphone;
        expectedMicrophone.push_back(0.05f);
        const std::vector<float> expected =
            ZudiController::normalizeAudio(ZudiController::mixAudio(expectedMicrophone, system));
        const std::vector<float> chunk = rig.context->received().first();
        QCOMPARE(chunk.size(), size_t(30000));
        for (size_t i = 0; i < chunk.size(); ++i)
            QCOMPARE(chunk[i], expected[i]);
        float peak = 0;
        for (float s : chunk)
            peak = std::max(peak, std::fabs(s));
        QVERIFY(std::fabs(peak - 0.5f) < 1e-5f);

        // The debug file holds the chunk; the transcript the cleaned text.
        QFile wav(rig.debugDir.filePath("whisper_input.wav"));
        QVERIFY(wav.open(QIODevice::ReadOnly));
        QCOMPARE(wav.readAll(), ZudiController::debugAudioBytes(chunk));
        QCOMPARE(rig.transcript.transcriptionText(), QStringLiteral("hello from the call"));

        // The next chunk waits for another 3 s from the cut.
        c.appendSamples(std::vector<float>(60000, 0.1f), true);
        rig.settle();
        QCOMPARE(rig.context->received().size(), 1);
    }

    void shortChunksAreNotTranscribed_data()
    {
        QTest::addColumn<int>("microphone");
        QTest::addColumn<int>("system");
        QTest::addColumn<int>("transcribed");
        QTest::newRow("one sample short of 1 s") << 15999 << 0 << 0;
        QTest::newRow("exactly 1 s") << 16000 << 0 << 1;
        QTest::newRow("the longer source decides") << 100 << 16000 << 1;
        QTest::newRow("nothing at all") << 0 << 0 << 0;
    }
    void shortChunksAreNotTranscribed()
    {
        QFETCH(int, microphone);
        QFETCH(int, system);
        QFETCH(int, transcribed);
        Rig rig;
        rig.ready();
        rig.controller->processAudioBuffers(std::vector<float>(size_t(microphone), 0.1f),
                                            std::vector<float>(size_t(system), 0.1f));
        rig.settle();
        QCOMPARE(rig.context->received().size(), transcribed);
        // The debug file is written for every chunk that has samples.
        QCOMPARE(QFile::exists(rig.debugDir.filePath("whisper_input.wav")), microphone + system > 0);
    }

    void bufferCap()
    {
        Rig rig;
        rig.ready();
        ZudiController &c = *rig.controller;
        c.clearBuffers();
        std::vector<float> full(160000);
        for (size_t i = 0; i < full.size(); ++i)
            full[i] = float(i);
        c.appendSamples(full, true);
        c.appendSamples(std::vector<float>(5000, -1.0f), true);
        QCOMPARE(c.bufferedSamples(true), 160000);
        rig.clock->advance(3000);
        c.appendSamples({0.0f}, false);
        rig.settle();
        // The cut chunk starts with the sample that was 5000th oldest.
        const auto received = rig.context->received();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().size(), size_t(160000));
    }

    void bufferLine_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("line");
        QTest::newRow("2 s") << 32000 << "🎚️ Buffers: Total=2.0s";
        QTest::newRow("one sample more") << 32001 << "";
        QTest::newRow("1 s") << 16000 << "🎚️ Buffers: Total=1.0s";
        QTest::newRow("3 s, printed before the cut") << 48000 << "🎚️ Buffers: Total=3.0s";
    }
    void bufferLine()
    {
        QFETCH(int, total);
        QFETCH(QString, line);
        Rig rig;
        rig.ready();
        rig.controller->clearBuffers();
        rig.clock->advance(3000);
        ConsoleCapture console;
        rig.controller->appendSamples(std::vector<float>(size_t(total), 0.0f), false);
        const QStringList lines = console.lines().filter(QStringLiteral("Buffers"));
        QCOMPARE(lines, line.isEmpty() ? QStringList() : QStringList{line});
    }

    // A chunk whose recognition ends just as the call ends (past the
    // engine's last look at the stop flag) does not refill the transcript
    // that the end cleared.
    void lateChunkAfterClear()
    {
        Rig rig;
        rig.ready();
        QSemaphore gate;
        rig.context->runGate = &gate;
        rig.context->ignoresStop = true;
        rig.controller->setIsLive(true);
        rig.settle();
        rig.clock->advance(3000);
        rig.controller->appendSamples(std::vector<float>(48000, 0.2f), false);
        QVERIFY(rig.context->entered.tryAcquire(1, 5000)); // the chunk is inside recognition
        rig.controller->setIsLive(false);
        QCoreApplication::processEvents();
        gate.release();
        rig.settle();
        QCOMPARE(rig.context->received().size(), 1);
        QVERIFY(rig.transcript.transcriptionText().isEmpty());
        QVERIFY(rig.transcript.speakerSegments().isEmpty());
        rig.context->runGate = nullptr;
    }

    // A chunk whose text comes back only after the call ended is lost to
    // the call: it counts with the audio the end cut off, once, whether the
    // end found it still in recognition or its text already on the way.
    void textAfterTheEndCountsOnce_data()
    {
        QTest::addColumn<bool>("inRecognitionAtTheEnd");
        QTest::newRow("in recognition, past the stop flag") << true;
        QTest::newRow("recognised, its text not yet taken") << false;
    }
    void textAfterTheEndCountsOnce()
    {
        QFETCH(bool, inRecognitionAtTheEnd);
        Rig rig;
        rig.ready();
        QSemaphore gate;
        if (inRecognitionAtTheEnd) {
            rig.context->runGate = &gate;
            rig.context->ignoresStop = true;
        }
        rig.controller->setIsLive(true);
        rig.settle();
        rig.controller->processAudioBuffers(std::vector<float>(48000, 0.2f), {});
        if (inRecognitionAtTheEnd)
            QVERIFY(rig.context->entered.tryAcquire(1, 5000));
        else
            rig.controller->waitForBackgroundWork(); // the text waits for this thread
        rig.controller->setIsLive(false);
        gate.release();
        rig.settle();
        QCOMPARE(rig.context->received().size(), 1);
        QVERIFY(rig.transcript.transcriptionText().isEmpty());
        QCOMPARE(rig.controller->untranscribedAtEndSeconds(), 3.0);
        QCOMPARE(rig.controller->untranscribedSkippedSeconds(), 0.0);
        rig.context->runGate = nullptr;
    }

    // The chunks of an ended call are dropped, the one in recognition stops
    // on the engine's stop flag, and none of them runs on the next call's
    // model or in front of its chunks; the log counts them.
    void endedCallChunksStayInTheirCall()
    {
        Rig rig;
        rig.freshContexts = true;
        rig.ready();
        ZudiController &c = *rig.controller;
        QCOMPARE(rig.loaded.size(), 1);
        const auto first = rig.loaded.first();
        QSemaphore gate;
        first->runGate = &gate;
        c.setIsLive(true);
        rig.settle();
        for (int i = 0; i < 4; ++i)
            c.processAudioBuffers(std::vector<float>(16000, 0.1f * float(i + 1)), {});
        QVERIFY(first->entered.tryAcquire(1, 5000));

        ConsoleCapture console;
        c.setIsLive(false);
        QVERIFY(first->stopped.tryAcquire(1, 5000)); // the run in progress saw the stop
        QVERIFY(console.contains(QStringLiteral("⏹️ Call ended: 4 chunks not transcribed")));

        c.setIsLive(true);
        rig.settle();
        QCOMPARE(rig.loaded.size(), 2);
        const auto second = rig.loaded.last();
        c.processAudioBuffers(std::vector<float>(16000, 0.5f), {});
        rig.settle();
        QCOMPARE(second->received().size(), 1);
        QCOMPARE(second->received().first().front(), 0.5f);
        QCOMPARE(first->entered.available(), 0); // nothing after the first chunk ran on the ended call's model
        QVERIFY(first->received().isEmpty());
        QCOMPARE(rig.transcript.transcriptionText(), QStringLiteral("chunk n1"));
        first->runGate = nullptr;
    }

    // One worker per call: the texts reach the transcript in the order the
    // chunks were cut, also when they pile up behind a slow one.
    void textsKeepTheCutOrder()
    {
        Rig rig;
        rig.ready();
        rig.context->numbered = true;
        QSemaphore gate;
        rig.context->runGate = &gate;
        ZudiController &c = *rig.controller;
        c.setIsLive(true);
        rig.settle();
        constexpr int chunks = 12;
        for (int i = 0; i < chunks; ++i)
            c.processAudioBuffers(std::vector<float>(16000, 0.01f * float(i + 1)), {});
        QVERIFY(rig.context->entered.tryAcquire(1, 5000));
        gate.release(chunks);
        rig.settle();
        const auto received = rig.context->received();
        QCOMPARE(received.size(), chunks);
        QStringList expected;
        for (int i = 0; i < chunks; ++i) {
            const float cut = ZudiController::normalizeAudio(std::vector<float>(16000, 0.01f * float(i + 1))).front();
            QCOMPARE(received[i].front(), cut);
            expected << QStringLiteral("chunk n%1").arg(i + 1);
        }
        QCOMPARE(rig.transcript.transcriptionText(), expected.join(QLatin1Char(' ')));
        rig.context->runGate = nullptr;
    }

    // Waiting audio is bounded (the oldest waiting chunk makes way) and the
    // user learns that recognition is behind until it has caught up.
    void backlogIsBoundedAndShown()
    {
        Rig rig;
        rig.ready();
        QSemaphore gate;
        rig.context->runGate = &gate;
        ZudiController &c = *rig.controller;
        QSignalSpy changes(&c, &ZudiController::transcriptionBacklogChanged);
        c.setIsLive(true);
        rig.settle();
        // Chunks of 10 s, each marked by its first sample.
        auto chunk = [](int index) {
            std::vector<float> samples(160000, 0.1f);
            samples[0] = 0.001f * float(index);
            return samples;
        };
        c.processAudioBuffers(chunk(1), {});
        QVERIFY(rig.context->entered.tryAcquire(1, 5000)); // in recognition, not waiting
        c.processAudioBuffers(chunk(2), {});
        QTRY_COMPARE(c.transcriptionBacklogSeconds(), 10.0);
        QVERIFY(!c.isTranscriptionBehind());

        c.processAudioBuffers(chunk(3), {});
        QTRY_COMPARE(c.transcriptionBacklogSeconds(), 20.0);
        QVERIFY(c.isTranscriptionBehind());
        QVERIFY(changes.count() > 0);

        ConsoleCapture console;
        for (int i = 4; i <= 15; ++i)
            c.processAudioBuffers(chunk(i), {});
        QTRY_COMPARE(c.skippedAudioSeconds(), 20.0);
        QCOMPARE(c.transcriptionBacklogSeconds(), ZudiController::maxBacklogSeconds);
        QCOMPARE(console.lines().count(QStringLiteral("⚠️ Transcription is behind: skipping the oldest waiting audio")), 1);

        gate.release(100);
        rig.settle();
        QCOMPARE(c.transcriptionBacklogSeconds(), 0.0);
        QVERIFY(!c.isTranscriptionBehind());
        QVERIFY(console.contains(QStringLiteral("✅ Transcription caught up (20.0 s of audio skipped in this call)")));
        // The two oldest waiting chunks made way; the rest ran in order
        // (normalising doubled each mark).
        QList<int> ran;
        for (const auto &samples : rig.context->received())
            ran << qRound(samples.front() / 0.002f);
        QCOMPARE(rig.context->received().size(), 13);
        QList<int> expected{1};
        for (int i = 4; i <= 15; ++i)
            expected << i;
        QCOMPARE(ran, expected);

        // The next call starts with nothing behind it.
        c.setIsLive(false);
        rig.settle();
        QCOMPARE(c.skippedAudioSeconds(), 0.0);
        rig.context->runGate = nullptr;
    }

    // Destroying the controller (sign-out, quit) while a long chunk is in
    // recognition and more wait: the run stops on the stop flag, the waiting
    // chunks never start, and the destructor does not wait for them.
    void destructionStopsRecognition()
    {
        Rig rig;
        rig.ready();
        QSemaphore gate;
        rig.context->runGate = &gate;
        rig.controller->setIsLive(true);
        rig.settle();
        for (int i = 0; i < 5; ++i)
            rig.controller->processAudioBuffers(std::vector<float>(160000, 0.1f), {});
        QVERIFY(rig.context->entered.tryAcquire(1, 5000));

        // Were the destructor to wait for the run, this would open the gate
        // after a while, and the run would end with a text, not on the flag.
        QSemaphore destroyed;
        std::thread watchdog([&] {
            if (!destroyed.tryAcquire(1, 30000))
                gate.release(100);
        });
        ConsoleCapture console;
        rig.controller.reset();
        destroyed.release();
        watchdog.join();
        rig.context->runGate = nullptr;
        QVERIFY(rig.context->stopped.tryAcquire(1, 0));
        QCOMPARE(rig.context->entered.available(), 0);
        QVERIFY(rig.context->received().isEmpty());
        QVERIFY(console.contains(QStringLiteral("⏹️ Call ended: 5 chunks not transcribed")));
    }

    // A model load does not hold up the destruction either: it finishes on
    // its own and its model is dropped.
    void destructionDuringModelLoad()
    {
        Rig rig;
        QSemaphore gate;
        rig.loadGate = &gate;
        rig.create();
        QCoreApplication::processEvents(); // the start-up begins the load
        QVERIFY(rig.loadEntered.tryAcquire(1, 5000));
        QSemaphore destroyed;
        std::thread watchdog([&] {
            if (!destroyed.tryAcquire(1, 30000))
                gate.release();
        });
        rig.controller.reset();
        destroyed.release();
        watchdog.join();
        QVERIFY(rig.loadedPaths.isEmpty()); // the destructor did not wait for the load
        gate.release();
        ZudiController::waitForSpeechModelLoads();
        QCOMPARE(rig.loadedPaths.size(), 1);
        QCOMPARE(rig.context.use_count(), 1); // the loaded model went with its task
    }

    void debugAudioIsOwnerOnly_data()
    {
        QTest::addColumn<bool>("replacesReadableFile");
        QTest::newRow("new file") << false;
        QTest::newRow("replacing a world-readable file") << true;
    }
    // The debug file holds the call's audio: owner-only, whatever the umask.
    void debugAudioIsOwnerOnly()
    {
        QFETCH(bool, replacesReadableFile);
        Rig rig;
        rig.ready();
        const QString path = rig.debugDir.filePath(QStringLiteral("whisper_input.wav"));
        if (replacesReadableFile) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                    | QFileDevice::ReadOther));
        }
        const mode_t previous = umask(022);
        rig.controller->saveDebugAudio(std::vector<float>(1600, 0.25f), ZudiController::debugAudioName);
        umask(previous);
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), ZudiController::debugAudioBytes(std::vector<float>(1600, 0.25f)));
    }

    // Each source converts with its own converter: interleaving blocks of the
    // two sources gives each the same samples as converting it alone.
    void ownConverterPerSource()
    {
        Rig rig;
        rig.ready();
        auto block = [](double frequency, double rate, int channels, int frames, int index) {
            std::vector<float> out(size_t(frames * channels));
            for (int f = 0; f < frames; ++f)
                for (int ch = 0; ch < channels; ++ch)
                    out[size_t(f * channels + ch)] =
                        0.4f * float(std::sin(2 * M_PI * frequency * (index * frames + f) / rate));
            return out;
        };
        ZudiController alone(QStringLiteral("other"), nullptr, nullptr, [&] {
            ZudiController::Environment env;
            env.clock = rig.clock;
            env.audioSource = std::make_shared<FakeAudioSource>();
            env.permissions = rig.permissions;
            env.models = rig.models;
            env.createSpeechContext = [](const QString &) { return nullptr; };
            env.audioDevices = &rig.devices;
            env.debugAudioDirectory = rig.debugDir.path();
            return env;
        }());
        for (int i = 0; i < 20; ++i) {
            const auto system = block(440, 48000, 2, 480, i);
            const auto microphone = block(300, 44100, 1, 441, i);
            const auto mixedOrder = rig.controller->convertToTargetFormat(floatBuffer(system, 2), true);
            rig.controller->convertToTargetFormat(floatBuffer(microphone, 1, 44100), false);
            const auto reference = alone.convertToTargetFormat(floatBuffer(system, 2), true);
            QCOMPARE(mixedOrder.has_value(), reference.has_value());
            if (mixedOrder)
                QCOMPARE(*mixedOrder, *reference);
        }
    }

    void unusableBuffers_data()
    {
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("bytes");
        QTest::newRow("16-bit integer") << false << 16 << 1920;
        QTest::newRow("64-bit float") << true << 64 << 1920;
        QTest::newRow("less than one frame") << true << 32 << 7;
    }
    void unusableBuffers()
    {
        QFETCH(bool, isFloat);
        QFETCH(int, bits);
        QFETCH(int, bytes);
        Rig rig;
        rig.ready();
        std::vector<float> data(480 * 2, 0.3f);
        SampleBuffer buffer = floatBuffer(data, 2);
        buffer.isFloat = isFloat;
        buffer.bitsPerChannel = bits;
        buffer.byteLength = bytes;
        QVERIFY(!rig.controller->convertToTargetFormat(buffer, false));
    }

    // ---- the meter and pause ----

    void levelMeter()
    {
        Rig rig;
        rig.ready();
        ZudiController &c = *rig.controller;
        c.updateAudioLevel(1.0f); // 0.7, not yet 0.1 s since creation
        rig.settle();
        QCOMPARE(c.zudiModel().audioLevel, 0.0f);
        rig.clock->advance(100);
        c.updateAudioLevel(1.0f); // 0.91, published
        rig.settle();
        QVERIFY(std::fabs(c.zudiModel().audioLevel - 0.91f) < 1e-6f);
        QVERIFY(c.zudiModel().isAudioCapturing);
        rig.clock->advance(50);
        c.updateAudioLevel(0.0f); // 0.273, within 0.1 s: not published
        rig.settle();
        QVERIFY(std::fabs(c.zudiModel().audioLevel - 0.91f) < 1e-6f);

        // Paused, every microphone block moves the level to 0.3 of itself.
        c.togglePause();
        std::vector<float> loud(960, 0.8f);
        float expected = 0.273f;
        while (expected > 0.01f) {
            rig.clock->advance(100);
            c.handleMicrophoneBuffer(floatBuffer(loud, 2));
            expected *= 0.3f;
            rig.settle();
            QVERIFY(std::fabs(c.zudiModel().audioLevel - expected) < 1e-5f);
            QCOMPARE(c.zudiModel().isAudioCapturing, expected > 0.01f);
        }
        QVERIFY(!c.zudiModel().isAudioCapturing);
        QCOMPARE(c.bufferedSamples(false), 0);
    }

    // The meter shows what is recorded: the louder of the two sources, a
    // source that stopped sending counting as silent.
    void levelOfBothSources_data()
    {
        QTest::addColumn<float>("microphone");
        QTest::addColumn<int>("microphoneAgeMs");
        QTest::addColumn<float>("system");
        QTest::addColumn<int>("systemAgeMs");
        QTest::addColumn<float>("level");
        const float none = -2.0f; // no block from that source
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("microphone only") << 0.02f << 0 << none << 0 << 0.02f;
        QTest::newRow("system audio only") << none << 0 << 0.05f << 0 << 0.05f;
        QTest::newRow("system audio louder") << 0.01f << 0 << 0.05f << 0 << 0.05f;
        QTest::newRow("microphone louder") << 0.3f << 0 << 0.05f << 10 << 0.3f;
        QTest::newRow("system audio just in time") << 0.0f << 0 << 0.5f << 500 << 0.5f;
        QTest::newRow("system audio stopped") << 0.01f << 0 << 0.5f << 501 << 0.01f;
        QTest::newRow("both stopped") << 0.2f << 600 << 0.5f << 700 << 0.0f;
        QTest::newRow("a broken block") << nan << 0 << -1.0f << 0 << 0.0f;
    }
    void levelOfBothSources()
    {
        QFETCH(float, microphone);
        QFETCH(int, microphoneAgeMs);
        QFETCH(float, system);
        QFETCH(int, systemAgeMs);
        QFETCH(float, level);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        AudioLevelMeter meter;
        if (microphone > -2.0f || std::isnan(microphone))
            meter.record(AudioLevelMeter::Source::Microphone, microphone, now.addMSecs(-microphoneAgeMs));
        if (system > -2.0f)
            meter.record(AudioLevelMeter::Source::SystemAudio, system, now.addMSecs(-systemAgeMs));
        QCOMPARE(meter.level(now), level);
        meter.reset();
        QCOMPARE(meter.level(now), 0.0f);
    }

    // Audio played on the computer moves the meter with a silent microphone.
    void systemAudioMovesTheMeter()
    {
        Rig rig;
        rig.ready();
        ZudiController &c = *rig.controller;
        const std::vector<float> loud(960, 0.5f);
        const std::vector<float> silent(960, 0.0f);
        for (int i = 0; i < 10; ++i) { // the converter needs a few blocks to fill
            rig.clock->advance(20);
            c.handleSystemAudioBuffer(floatBuffer(loud, 2));
        }
        rig.settle();
        QVERIFY(c.bufferedSamples(true) > 0);
        QVERIFY(c.zudiModel().audioLevel > ZudiController::audioCaptureThreshold);
        QVERIFY(c.zudiModel().isAudioCapturing);

        rig.clock->advance(100);
        c.handleMicrophoneBuffer(floatBuffer(silent, 2));
        rig.settle();
        QVERIFY(c.zudiModel().isAudioCapturing);

        // Once the system audio stops coming, the level falls to the microphone's.
        rig.clock->advance(600);
        for (int i = 0; i < 10 && c.zudiModel().isAudioCapturing; ++i) {
            rig.clock->advance(100);
            c.handleMicrophoneBuffer(floatBuffer(silent, 2));
            rig.settle();
        }
        QVERIFY(!c.zudiModel().isAudioCapturing);
    }

    void pause()
    {
        Rig rig;
        rig.ready();
        ZudiController &c = *rig.controller;
        c.appendSamples(std::vector<float>(1000, 0.1f), false);
        c.appendSamples(std::vector<float>(1000, 0.1f), true);
        c.togglePause();
        QVERIFY(c.zudiModel().isAudioPaused);
        QCOMPARE(c.bufferedSamples(false), 0);
        QCOMPARE(c.bufferedSamples(true), 0);
        std::vector<float> block(960, 0.5f);
        c.handleSystemAudioBuffer(floatBuffer(block, 2));
        c.handleMicrophoneBuffer(floatBuffer(block, 2));
        QCOMPARE(c.bufferedSamples(false) + c.bufferedSamples(true), 0);

        c.togglePause();
        QVERIFY(!c.zudiModel().isAudioPaused);
        QCOMPARE(c.bufferedSamples(false), 0);
        for (int i = 0; i < 10; ++i)
            c.handleSystemAudioBuffer(floatBuffer(block, 2));
        QVERIFY(c.bufferedSamples(true) > 0);

        // A call ended while paused leaves the next one paused.
        c.setIsLive(true);
        c.togglePause();
        c.setIsLive(false);
        rig.settle();
        QVERIFY(c.zudiModel().isAudioPaused);
    }

    // Chunks cut before a pause are still recognised and sent; the app says
    // once per pause when they are done, so that anyone watching knows that
    // from then on nothing heard goes out.
    void pauseSaysWhenTheAudioBeforeItIsDone()
    {
        const QString caughtUp = QStringLiteral("⏸️ Audio paused: everything heard before the pause is transcribed");
        Rig rig;
        rig.ready();
        ZudiController &c = *rig.controller;
        ConsoleCapture console;
        // The rig has no session to give: the call pauses at its start, with
        // nothing in recognition, and says so at once.
        c.setIsLive(true);
        // The session's refusal arrives when the socket has tried: on a busy
        // machine that can take more than a few turns of the event loop.
        QTRY_VERIFY(c.zudiModel().isAudioPaused);
        QTRY_COMPARE(console.lines().count(caughtUp), 1);

        QSemaphore gate;
        rig.context->runGate = &gate;
        const auto openGate = qScopeGuard([&] {
            gate.release(100);
            rig.context->runGate = nullptr;
        });
        c.processAudioBuffers(std::vector<float>(16000, 0.1f), {});
        QVERIFY(rig.context->entered.tryAcquire(1, 5000)); // in recognition
        c.processAudioBuffers(std::vector<float>(16000, 0.2f), {}); // waiting
        c.togglePause(); // resumed, and paused again when the session fails again
        QTRY_VERIFY(c.zudiModel().isAudioPaused);
        QTRY_VERIFY(!c.sessionNotice().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(console.lines().count(caughtUp), 1);

        gate.release(2);
        QTRY_COMPARE(console.lines().count(caughtUp), 2);
        QCOMPARE(rig.context->received().size(), 2);
        // Both texts were recognised before the line.
        const QStringList lines = console.lines();
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^🧹 Cleaned"))).size(), 2);
        QVERIFY(lines.lastIndexOf(caughtUp) > lines.lastIndexOf(QRegularExpression(QStringLiteral("^🧹 Cleaned"))));

        // Once per pause.
        rig.settle();
        QCOMPARE(console.lines().count(caughtUp), 2);
    }

    // ---- the input device ----

    void deviceChoice()
    {
        ConsoleCapture console;
        Rig rig;
        rig.ready();
        ZudiController &c = *rig.controller;
        Q_EMIT AppNotifications::instance().audioDeviceChanged(QVariant(QStringLiteral("not a device")));
        rig.settle();
        QVERIFY(!c.selectedAudioDevice());

        AudioDevice usb = device("alsa_input.usb-mic", "USB Mic");
        usb.manufacturer = "Acme";
        rig.devices.selectDevice(usb);
        rig.settle();
        QCOMPARE(c.selectedAudioDevice(), std::optional(usb));
        QVERIFY(console.contains(QStringLiteral("🎤 [ZudiController] Audio device changed to: Acme USB Mic")));
        QVERIFY(console.contains(QStringLiteral("🎤 [ZudiController] Stored selected audio device: Acme USB Mic")));
        QCOMPARE(QSettings().value("selectedAudioDevice").toString(), QStringLiteral("alsa_input.usb-mic"));

        c.setIsLive(true);
        rig.settle();
        QCOMPARE(rig.source->lastMicrophone, QStringLiteral("alsa_input.usb-mic"));
        console.clear();
        rig.devices.selectDevice(device("lq_mic", "Virtual Microphone"));
        rig.settle();
        QVERIFY(console.contains(QStringLiteral(
            "🎤 [ZudiController] Device changed during active call. New device will be used on next call start.")));
        QCOMPARE(rig.source->starts.load(), 1); // the running capture is left alone
        c.setIsLive(false);
        c.setIsLive(true);
        rig.settle();
        QCOMPARE(rig.source->lastMicrophone, QStringLiteral("lq_mic"));
        c.setIsLive(false);
        rig.settle();
        QSettings().clear();
    }
};

QTEST_GUILESS_MAIN(ZudiControllerTest)
#include "tst_zudicontroller.moc"
