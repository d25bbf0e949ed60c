/*
 * Drives a live call from captured audio to text. The capture source delivers system and
 * microphone buffers on its own thread; each buffer is converted to the target format,
 * level-metered and appended to a per-source buffer under m_audioLock. Once enough samples have
 * gathered and processInterval has passed, both buffers are mixed and pushed to a ChunkQueue,
 * whose worker transcribes each chunk with the shared speech context and posts the text to the
 * main thread, for the view model and the backend session. Speech model fetching and loading,
 * permission checks and capture start/stop each run off the main thread and publish their results
 * through queued main-thread calls. m_captureRequest numbers each start and stop, so work
 * belonging to an older request is ignored.
 */
#include "capture/zudicontroller.h"

#include "account/configurationmanager.h"
#include "capture/audioconverter.h"
#include "capture/audiodevicemanager.h"
#include "capture/capturestreamoutput.h"
#include "capture/chunkqueue.h"
#include "capture/downloadedspeechmodels.h"
#include "capture/modeldownloader.h"
#include "capture/speechcontext.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/whispercontext.h"
#include "platform/appnotifications.h"
#include "platform/capturepermissions.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/endpoints.h"
#include "platform/pulseaudiosource.h"
#include "platform/pulsecapturepermissions.h"

#include <QPromise>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The chunks with speech that the end of a call left unrecognised.
void reportUntranscribed(int chunks)
{
    // Nothing is printed for zero chunks. One chunk reads "1 chunk"; three read "3 chunks".
    if (chunks > 0)
        Console::print(QStringLiteral("⏹️ Call ended: %1 %2 not transcribed")
                           .arg(chunks)
                           .arg(chunks == 1 ? QStringLiteral("chunk") : QStringLiteral("chunks")));
}
} // namespace

// Model loads run on a pool of their own that outlives every controller: a
// sign-out or a quit must not wait for hundreds of megabytes to be read.
namespace {
QThreadPool &modelLoadPool()
{
    // A function-local static, built on first use and shared by every controller.
    // waitForSpeechModelLoads drains it.
    static QThreadPool pool;
    return pool;
}
} // namespace

// Shared by the controller and its load tasks. The destructor clears owner under lock, so a load
// that finishes later finds null and discards its result instead of touching a dead controller.
struct ZudiController::LoadInbox {
    QMutex lock;
    ZudiController *owner = nullptr;
};

// One converter per source: each keeps the filter state of its own stream.
struct ZudiController::SourceConversion {
    QMutex lock;
    std::unique_ptr<AudioConverter> converter;
};

template<typename F>
void ZudiController::onMainThread(F &&work)
{
    // Queued even when already on the main thread, so the work runs after the current call
    // returns, in the order it was posted. Qt drops pending calls whose target object has been
    // destroyed.
    QMetaObject::invokeMethod(this, std::forward<F>(work), Qt::QueuedConnection);
}

// Each environment member that is null or empty falls back to the production default, so tests can
// replace any one dependency alone.
ZudiController::ZudiController(const QString &userId, TranscriptionViewModel *transcriptionViewModel,
                               SummaryModel *summaryModel, Environment environment, QObject *parent)
    : QObject(parent),
      m_clock(environment.clock ? environment.clock : std::make_shared<SystemClock>()),
      m_audioSource(environment.audioSource ? environment.audioSource : std::make_shared<PulseAudioSource>()),
      m_permissions(environment.permissions ? environment.permissions
                                            : std::make_shared<PulseCapturePermissions>()),
      m_models(environment.models ? environment.models : std::make_shared<DownloadedSpeechModels>(ModelDownloader::shared())),
      m_createSpeechContext(environment.createSpeechContext),
      m_audioDevices(environment.audioDevices ? environment.audioDevices : &AudioDeviceManager::shared()),
      m_debugAudioDirectory(environment.debugAudioDirectory.isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                : environment.debugAudioDirectory),
      m_configuration(environment.configuration ? environment.configuration : &ConfigurationManager::shared()),
      m_transcriptionViewModel(transcriptionViewModel),
      m_loadInbox(std::make_shared<LoadInbox>()),
      m_systemConversion(std::make_unique<SourceConversion>()),
      m_microphoneConversion(std::make_unique<SourceConversion>())
{
    // Without a factory, models are loaded as whisper contexts.
    if (!m_createSpeechContext) {
        m_createSpeechContext = [](const QString &path) -> std::shared_ptr<SpeechContext> {
            return WhisperContext::createContext(path);
        };
    }
    m_zudiModel.userId = userId;
    m_lastProcessTime = m_clock->now();
    m_lastAudioCaptureCheck = m_lastProcessTime;
    // One thread that never expires, so capture start and stop tasks run one at a time, in the
    // order they were queued, rather than overlapping.
    m_captureQueue.setMaxThreadCount(1);
    m_captureQueue.setExpiryTimeout(-1);
    m_chunks = newChunkQueue();
    // Set only now that the inbox exists. Loads started from here on can reach this controller
    // until the destructor clears owner.
    m_loadInbox->owner = this;

    m_models->setProgressHandler([this] { onModelProgress(); });
    // Queued, so the model check starts from the event loop once construction is done and the
    // caller has had a chance to connect to signals.
    QMetaObject::invokeMethod(this, &ZudiController::initializeModels, Qt::QueuedConnection);

    connect(&AppNotifications::instance(), &AppNotifications::audioDeviceChanged, this,
            &ZudiController::onAudioDeviceChanged, Qt::QueuedConnection);
    // Deferred like the model check; the device list is read on the main thread after
    // construction.
    QMetaObject::invokeMethod(this, &ZudiController::loadSelectedAudioDevice, Qt::QueuedConnection);

    setUpBackendSession(userId, summaryModel,
                        environment.backendUrl.isEmpty() ? Endpoints::backend() : environment.backendUrl);

    refreshPermissionStatus();
    // The timer is only started while permissions are missing. Each tick re-checks, and the timer
    // stops itself once the check succeeds.
    startPermissionCheckTimer();
}

ZudiController::~ZudiController()
{
    // A capture start still queued sees the changed request and wanted flag and returns. The
    // source callback also drops buffers from this point.
    m_captureWanted = false;
    ++m_captureRequest;
    // First, so that a recognition in progress is already stopping while the
    // capture winds down: the wait below is one engine step, not a backlog.
    {
        // The queue pointer is copied under m_audioLock and cancelled outside it, so the cancel
        // does not run while the lock is held.
        QMutexLocker lock(&m_audioLock);
        std::shared_ptr<ChunkQueue> chunks = m_chunks;
        lock.unlock();
        chunks->cancel();
        reportUntranscribed(chunks->backlog().cancelledSpeechChunks);
    }
    {
        QMutexLocker lock(&m_loadInbox->lock);
        // From here, a model load that finishes keeps its context away from this controller and
        // skips its done callback.
        m_loadInbox->owner = nullptr;
    }
    // Waits for queued capture tasks before stopping the source, so no start task can restart it
    // afterwards.
    m_captureQueue.waitForDone();
    m_audioSource->stop();
    // Chunk and permission workers capture this, so they must finish before members are destroyed.
    m_chunkPool.waitForDone();
    m_workPool.waitForDone();
    // Unhooked last, so the shared model provider no longer calls into this controller.
    m_models->setProgressHandler({});
}

void ZudiController::waitForSpeechModelLoads()
{
    // Waits for loads started by every controller, because the pool is shared.
    modelLoadPool().waitForDone();
}

void ZudiController::waitForBackgroundWork()
{
    m_captureQueue.waitForDone();
    m_workPool.waitForDone();
    // m_speechLoad is the future of the last load started by this controller only; modelLoadPool
    // itself is not drained here.
    m_speechLoad.waitForFinished();
    m_chunkPool.waitForDone();
}

// ---- published state ----

void ZudiController::changeModel(const std::function<void(ZudiModel &)> &change)
{
    // Edits a copy and publishes it in one step, so several field changes give at most one
    // zudiModelChanged.
    ZudiModel model = m_zudiModel;
    change(model);
    setZudiModel(model);
}

void ZudiController::setZudiModel(const ZudiModel &model)
{
    // Copied before the equality check, so the pause flag that the capture handlers read matches
    // the model even when nothing else changed.
    m_audioPaused = model.isAudioPaused;
    if (model == m_zudiModel)
        return;
    m_zudiModel = model;
    Q_EMIT zudiModelChanged();
}

void ZudiController::setIsLive(bool live)
{
    const bool changed = m_isLive != live;
    m_isLive = live;
    if (changed)
        Q_EMIT isLiveChanged();
    // Runs even when live did not change, so setting true again restarts the call and setting
    // false again repeats the stop.
    if (m_isLive)
        startZudi();
    else
        stopZudi();
}

QVariant ZudiController::selectedAudioDeviceForQml() const
{
    // An invalid QVariant when no device has been chosen.
    return m_selectedAudioDevice ? QVariant::fromValue(*m_selectedAudioDevice) : QVariant();
}

void ZudiController::setHasRequiredPermissions(bool value)
{
    if (m_hasRequiredPermissions == value)
        return;
    m_hasRequiredPermissions = value;
    Q_EMIT hasRequiredPermissionsChanged();
}

void ZudiController::setIsCheckingPermissions(bool value)
{
    if (m_isCheckingPermissions == value)
        return;
    m_isCheckingPermissions = value;
    Q_EMIT isCheckingPermissionsChanged();
}

void ZudiController::setInitialization(const QString &status, double progress, const QString &detail)
{
    if (m_initializationStatus != status) {
        m_initializationStatus = status;
        Q_EMIT initializationStatusChanged();
    }
    // One signal covers progress and detail together. Status has its own signal, emitted only when
    // the status text changes.
    if (m_initializationProgress != progress || m_initializationDetail != detail) {
        m_initializationProgress = progress;
        m_initializationDetail = detail;
        Q_EMIT initializationProgressChanged();
    }
}

void ZudiController::setIsInitializingModels(bool value)
{
    if (m_isInitializingModels == value)
        return;
    m_isInitializingModels = value;
    Q_EMIT isInitializingModelsChanged();
}

void ZudiController::setInitializationFailed(bool failed)
{
    if (m_initializationFailed == failed)
        return;
    m_initializationFailed = failed;
    Q_EMIT initializationFailedChanged();
}

void ZudiController::setCaptureError(const QString &text)
{
    if (m_captureError == text)
        return;
    m_captureError = text;
    Q_EMIT captureErrorChanged();
}

// ---- calls ----

void ZudiController::toggleZudi()
{
    // While the usage limit is flagged, toggling does nothing.
    if (m_usageLimitExceeded)
        return;
    setIsLive(!m_isLive);
}

void ZudiController::startZudi()
{
    const QDateTime now = m_clock->now();
    // The session gives each call its own id; until it has, the call has none.
    changeModel([&](ZudiModel &m) {
        m.startTime = now;
        m.wsConnectionId.reset();
    });
    m_endedChunks.clear();
    m_uncutSpeechSamples = 0;
    if (m_untranscribedSkippedSeconds > 0.0 || m_untranscribedAtEndSeconds > 0.0) {
        m_untranscribedSkippedSeconds = 0.0;
        m_untranscribedAtEndSeconds = 0.0;
        // Notifies only when one of the end-of-call figures was non-zero, so an already clean
        // start emits nothing.
        Q_EMIT transcriptionBacklogChanged();
    }
    clearBuffers();
    setCaptureError(QString());
    setSessionNotice(QString());
    // Queued to the main thread behind any pending work.
    onMainThread([this] { resetChatForZudi(); });
    // loadSpeechContext reuses a model that is already loaded, or one still loading, instead of
    // reading a second copy.
    reloadSpeechContext();
    if (m_socketController) {
        // The connection uses Qt::UniqueConnection, so repeated starts do not attach
        // onConnectStatusChange more than once.
        m_socketController->connect(m_zudiModel);
        // Every time the session becomes ready it gets the current tools.
        connect(m_socketController, &SocketController::connectStatusChanged, this,
                &ZudiController::onConnectStatusChange, Qt::UniqueConnection);
    }
    // Capture starts last, once the buffers, the model and the session are set up for this call.
    startCapture();
}

void ZudiController::stopZudi()
{
    const QDateTime now = m_clock->now();
    // Adds this stretch to the running duration. For example, a start 5500 ms before now adds 5.5
    // seconds. A stop with no start time adds nothing.
    changeModel([&](ZudiModel &m) {
        if (m.startTime)
            m.duration += static_cast<double>(m.startTime->msecsTo(now)) / 1000.0;
        m.startTime.reset();
    });
    if (m_socketController)
        m_socketController->disconnect();
    setSessionNotice(QString());
    // Buffers arriving from here on belong to no call.
    m_captureWanted = false;
    ++m_captureRequest;
    // The queue is retired before the context is cleared. retireChunkQueue reads the ended queue's
    // context to decide whether uncut speech counts, and setWhisperContext(nullptr) afterwards
    // only reaches the fresh queue.
    retireChunkQueue();
    setWhisperContext(nullptr);
    if (m_transcriptionViewModel)
        m_transcriptionViewModel->clearTranscription();
    onMainThread([this] { resetChatForZudi(); });
    changeModel([](ZudiModel &m) {
        m.hasActiveChat = false;
        m.lastChatActivity.reset();
    });
    // Queued behind any start on the capture thread, so the stop takes effect after it.
    stopCapture();
}

void ZudiController::togglePause()
{
    // setZudiModel also copies the new pause flag into m_audioPaused, which the buffer handlers
    // read.
    changeModel([](ZudiModel &m) { m.isAudioPaused = !m.isAudioPaused; });
    if (m_zudiModel.isAudioPaused) {
        // Audio gathered before the pause but not yet cut is dropped, and m_lastProcessTime
        // restarts.
        clearBuffers();
        m_pausedCaughtUpReported = false;
        reportPausedAndCaughtUp();
        return;
    }
    // Resuming a call paused for its lost session tries the session again.
    if (!m_sessionNotice.isEmpty()) {
        setSessionNotice(QString());
        if (m_isLive && m_socketController)
            m_socketController->connect(m_zudiModel);
    }
}

void ZudiController::handleUsageLimitExceeded(const QString &message)
{
    // Runs on the main thread, so the flags and the live state are only changed there. Callers may
    // be on any thread.
    onMainThread([this, message] {
        if (!m_usageLimitExceeded) {
            m_usageLimitExceeded = true;
            Q_EMIT usageLimitExceededChanged();
        }
        if (m_usageLimitMessage != message) {
            m_usageLimitMessage = message;
            Q_EMIT usageLimitMessageChanged();
        }
        if (m_isLive)
            setIsLive(false);
    });
}

// ---- audio device ----

void ZudiController::loadSelectedAudioDevice()
{
    // When no available device matches the stored id, the current selection is left as it is and
    // no signal is sent.
    const QString selected = m_audioDevices->selectedDeviceId();
    for (const AudioDevice &device : m_audioDevices->availableInputDevices()) {
        if (device.id == selected) {
            m_selectedAudioDevice = device;
            Q_EMIT selectedAudioDeviceChanged();
            Console::print(QStringLiteral("🎤 [ZudiController] Loaded selected audio device: ") + device.displayName());
            return;
        }
    }
}

void ZudiController::onAudioDeviceChanged(const QVariant &value)
{
    // Only a value whose type is exactly AudioDevice is accepted; other variants are ignored.
    if (!value.canConvert<AudioDevice>() || value.metaType() != QMetaType::fromType<AudioDevice>())
        return;
    const AudioDevice device = value.value<AudioDevice>();
    m_selectedAudioDevice = device;
    Q_EMIT selectedAudioDeviceChanged();
    Console::print(QStringLiteral("🎤 [ZudiController] Audio device changed to: ") + device.displayName());
    if (m_isLive)
        Console::print(QStringLiteral(
            "🎤 [ZudiController] Device changed during active call. New device will be used on next call start."));
    Console::print(QStringLiteral("🎤 [ZudiController] Stored selected audio device: ") + device.displayName());
}

// ---- permissions ----

bool ZudiController::checkPermissions(bool requestIfNecessary)
{
    // Runs on worker threads (the work pool, the capture thread). Results reach the published
    // properties only through onMainThread.
    Console::print(QStringLiteral("🔐 Checking permissions - requestIfNecessary: ") + boolText(requestIfNecessary));

    QString refusal;
    const bool screen = m_permissions->probeSystemAudio(&refusal);
    Console::print(screen ? QStringLiteral("🔐 Screen recording permission: GRANTED")
                          : QStringLiteral("🔐 Screen recording permission: DENIED - ") + refusal);

    // The numeric status is printed before the switch, so values outside the named cases still
    // show in the log.
    const int status = m_permissions->microphoneStatus();
    Console::print(QStringLiteral("🔐 Microphone permission status: ") + QString::number(status));
    bool microphone = false;
    switch (status) {
    case CapturePermissions::Authorized:
        Console::print(QStringLiteral("🔐 Microphone permission: GRANTED"));
        microphone = true;
        break;
    case CapturePermissions::NotDetermined:
        // Access is only requested when the caller asks. Otherwise an undetermined microphone
        // counts as not granted.
        if (requestIfNecessary) {
            Console::print(QStringLiteral("🔐 Requesting microphone permission..."));
            microphone = m_permissions->requestMicrophoneAccess();
            Console::print(QStringLiteral("🔐 Microphone permission request result: ") + boolText(microphone));
        } else {
            Console::print(QStringLiteral("🔐 Microphone permission: NOT DETERMINED (not requesting)"));
        }
        break;
    case CapturePermissions::Restricted:
    case CapturePermissions::Denied:
        Console::print(QStringLiteral("🔐 Microphone permission: DENIED/RESTRICTED"));
        break;
    default:
        Console::print(QStringLiteral("🔐 Microphone permission: UNKNOWN"));
        break;
    }

    // A call needs both system audio and the microphone.
    bool result = screen && microphone;
    // The settings page is only opened when the caller asked to request access.
    if (!screen && requestIfNecessary) {
        Console::print(QStringLiteral("🔐 Screen recording permission needed - opening privacy settings"));
        onMainThread([this] { openPrivacySettings(); });
        result = false;
    }
    Console::print(QStringLiteral("🔐 Final permission status - Screen: ") + boolText(screen)
                   + QStringLiteral(", Mic: ") + boolText(microphone) + QStringLiteral(", Combined: ")
                   + boolText(result));
    // Only a refused output sends us to ask whether the server is there at all.
    const CaptureAccess access{screen || m_permissions->soundServerReachable(), screen, microphone,
                               screen ? QString() : refusal};
    // The capture access is published together with the combined result, so the UI sees both from
    // the same check.
    onMainThread([this, result, access] {
        setHasRequiredPermissions(result);
        setCaptureAccess(access);
    });
    return result;
}

void ZudiController::setCaptureAccess(const CaptureAccess &access)
{
    if (m_captureAccess == access)
        return;
    m_captureAccess = access;
    Q_EMIT captureAccessChanged();
}

QString ZudiController::privacySettingsName() const
{
    return m_permissions->settingsName();
}

void ZudiController::openPrivacySettings()
{
    m_permissions->openPrivacySettings();
}

void ZudiController::refreshPermissionStatus(std::function<void()> then)
{
    // The flag stays true until the worker's result is applied on the main thread, followed by
    // then.
    setIsCheckingPermissions(true);
    m_workPool.start([this, then = std::move(then)] {
        const bool granted = checkPermissions(false);
        onMainThread([this, granted, then] {
            applyPermissionResult(granted);
            if (then)
                then();
        });
    });
}

void ZudiController::applyPermissionResult(bool granted)
{
    setHasRequiredPermissions(granted);
    setIsCheckingPermissions(false);
    Console::print(QStringLiteral("🔐 Permission check: hasRequiredPermissions = ") + boolText(granted));
}

void ZudiController::startPermissionCheckTimer()
{
    // Any earlier timer is stopped and released with deleteLater, because this can run from inside
    // that timer's own tick chain.
    if (m_permissionCheckTimer) {
        m_permissionCheckTimer->stop();
        m_permissionCheckTimer->deleteLater();
        m_permissionCheckTimer = nullptr;
    }
    if (m_hasRequiredPermissions) {
        Console::print(QStringLiteral("🔐 Permissions already granted, not starting timer"));
        return;
    }
    Console::print(QStringLiteral("🔐 Starting permission check timer"));
    m_permissionCheckTimer = new QTimer(this);
    m_permissionCheckTimer->setInterval(permissionCheckIntervalMs);
    connect(m_permissionCheckTimer, &QTimer::timeout, this, &ZudiController::permissionCheckTick);
    m_permissionCheckTimer->start();
}

bool ZudiController::isPermissionCheckTimerActive() const
{
    return m_permissionCheckTimer && m_permissionCheckTimer->isActive();
}

void ZudiController::permissionCheckTick()
{
    refreshPermissionStatus([this] {
        // The tick's callback may run after another callback has already removed the timer.
        if (!m_hasRequiredPermissions || !m_permissionCheckTimer)
            return;
        Console::print(QStringLiteral("🔐 Permissions granted, stopping timer"));
        m_permissionCheckTimer->stop();
        m_permissionCheckTimer->deleteLater();
        m_permissionCheckTimer = nullptr;
    });
}

void ZudiController::recheckPermissions()
{
    refreshPermissionStatus([this] {
        // A manual recheck that still finds permissions missing restarts the periodic checks.
        if (!m_hasRequiredPermissions)
            startPermissionCheckTimer();
    });
}

// ---- speech model ----

std::shared_ptr<SpeechContext> ZudiController::whisperContext() const
{
    // Locked because load tasks and queue code on other threads read and replace the context.
    QMutexLocker lock(&m_contextLock);
    return m_whisperContext;
}

void ZudiController::setWhisperContext(std::shared_ptr<SpeechContext> context)
{
    std::shared_ptr<SpeechContext> previous;
    {
        QMutexLocker lock(&m_contextLock);
        previous = std::exchange(m_whisperContext, context);
    }
    std::shared_ptr<ChunkQueue> chunks;
    {
        QMutexLocker lock(&m_audioLock);
        chunks = m_chunks;
    }
    // The current chunk queue gets the new context, so chunks transcribed from now on use it.
    chunks->setContext(std::move(context));
    // The old model is freed here, outside the locks, unless a chunk still runs on it.
}

void ZudiController::loadSpeechContext(std::function<void(SpeechModelLoad)> done)
{
    {
        QMutexLocker lock(&m_contextLock);
        // A model is hundreds of megabytes: a second copy, loaded while the
        // first is still there, would only double the memory until it
        // replaced it. The first call after start-up keeps the start-up's.
        if (m_whisperContext || m_contextLoading) {
            lock.unlock();
            // done reports Loaded at once, including while another load is still running and
            // before that load's outcome is known.
            if (done)
                done(SpeechModelLoad::Loaded);
            return;
        }
        m_contextLoading = true;
    }
    // The future is kept in m_speechLoad, so waitForBackgroundWork can wait until this load has
    // handed over its result.
    auto promise = std::make_shared<QPromise<void>>();
    m_speechLoad = promise->future();
    promise->start();
    // The task holds only what outlives the controller.
    modelLoadPool().start([inbox = m_loadInbox, models = m_models, create = m_createSpeechContext,
                           done = std::move(done), promise]() mutable {
        const QString path = models->getModelPath(speechModelName);
        std::shared_ptr<SpeechContext> context;
        SpeechModelLoad outcome = SpeechModelLoad::Loaded;
        // An empty path means Missing; a factory that returns none means Broken; otherwise the
        // outcome is Loaded.
        if (path.isEmpty())
            outcome = SpeechModelLoad::Missing;
        else if (!(context = create(path)))
            outcome = SpeechModelLoad::Broken;
        {
            QMutexLocker lock(&inbox->lock);
            // The owner is checked and used under the inbox lock, and the destructor clears it
            // under the same lock. The controller therefore cannot be destroyed while this block
            // runs.
            if (ZudiController *controller = inbox->owner) {
                if (context)
                    controller->setWhisperContext(std::move(context));
                {
                    QMutexLocker loading(&controller->m_contextLock);
                    // Cleared after the context is set, so the next loadSpeechContext either sees
                    // the context or is free to start a new load.
                    controller->m_contextLoading = false;
                }
                if (done)
                    done(outcome);
            }
        }
        // A model nobody wants any more is freed here, off the main thread.
        context.reset();
        // Finished only after the result has been handed over or dropped, so waiters see a
        // completed load.
        promise->finish();
    });
}

void ZudiController::initializeModels()
{
    setIsInitializingModels(true);
    // The first status is replaced at once by the provider's own status and progress.
    setInitialization(QStringLiteral("Checking AI models..."), 0.1);
    setInitialization(m_models->downloadStatus(), m_models->downloadProgress(), m_models->downloadDetail());
    prepareSpeechModel(false);
}

void ZudiController::retrySpeechModel()
{
    // Only a model in the Unavailable state can be retried.
    if (m_speechModelState != SpeechModelState::Unavailable)
        return;
    // A file that is there but did not load is fetched anew.
    prepareSpeechModel(!m_models->getModelPath(speechModelName).isEmpty());
}

void ZudiController::prepareSpeechModel(bool fetchAgain)
{
    // Shown as Downloading when the file will be fetched. progressOf is negative when no download
    // runs, so it is clamped to 0 (-1 becomes 0).
    if (fetchAgain || m_models->getModelPath(speechModelName).isEmpty())
        setSpeechModel(SpeechModelState::Downloading, std::max(0.0, m_models->progressOf(speechModelName)), {});
    else
        setSpeechModel(SpeechModelState::Checking, 0.0, {});
    // The provider calls back later on the main thread; the QPointer turns a callback that arrives
    // after destruction into a no-op.
    QPointer<ZudiController> self(this);
    auto fetched = [self] {
        if (!self)
            return;
        if (self->m_isInitializingModels)
            self->setInitialization(QStringLiteral("Initializing Model..."), 0.8);
        self->setSpeechModel(SpeechModelState::Loading, 0.0, {});
        // A raw pointer is enough here, because the load task only calls done while the inbox
        // still names this controller.
        self->loadSpeechContext([controller = self.data()](SpeechModelLoad outcome) {
            // The load ends on a pool thread, so the result is applied on the main thread, as a
            // prepared (not call-start) outcome.
            controller->onMainThread([controller, outcome] { controller->finishSpeechModel(outcome, true); });
        });
    };
    if (fetchAgain)
        m_models->downloadModelAgain(speechModelName, std::move(fetched));
    else
        m_models->downloadModelIfNeeded(speechModelName, std::move(fetched));
}

QString ZudiController::speechModelProblem(SpeechModelLoad outcome) const
{
    if (outcome == SpeechModelLoad::Broken)
        return QStringLiteral("The speech model file %1 could not be loaded").arg(speechModelName);
    QString why = m_models->lastError();
    // A leading "❌ " is stripped: mid(2) removes the emoji's single UTF-16 unit and the space. For
    // example, "❌ Download failed: X" becomes "Download failed: X".
    if (why.startsWith(QStringLiteral("❌ ")))
        why = why.mid(2);
    return why.isEmpty() ? QStringLiteral("The speech model %1 is not on this computer").arg(speechModelName) : why;
}

void ZudiController::finishSpeechModel(SpeechModelLoad outcome, bool prepared)
{
    // Only the first preparation ends the start-up panel. A call start's reload passes prepared as
    // false and leaves the panel alone.
    if (prepared && m_isInitializingModels) {
        // Without a speech model no call can be transcribed: the panel says so
        // instead of "Ready!".
        QString failure;
        if (outcome == SpeechModelLoad::Missing) {
            const QString why = m_models->lastError();
            failure = QStringLiteral("❌ The speech model %1 is not available").arg(speechModelName)
                      + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        } else if (outcome == SpeechModelLoad::Broken) {
            failure = QStringLiteral("❌ The speech model %1 could not be loaded").arg(speechModelName);
        }
        // A Loaded outcome leaves failure empty, so the panel shows "Ready!" and clears the failed
        // flag.
        setInitializationFailed(!failure.isEmpty());
        setInitialization(failure.isEmpty() ? QStringLiteral("Ready!") : failure, 1.0);
        setIsInitializingModels(false);
    }

    // A reload that fails leaves the model in memory, which still serves the call.
    if (outcome == SpeechModelLoad::Loaded || (!prepared && whisperContext())) {
        setSpeechModel(SpeechModelState::Ready, 1.0, {});
        return;
    }
    if (prepared) {
        // A prepared load that failed states its reason: Broken gets a fixed message, Missing gets
        // the provider's last error, or a default when there is none.
        setSpeechModel(SpeechModelState::Unavailable, 0.0, speechModelProblem(outcome));
    } else {
        // A call start's reload: a fetch under way tells how it ends itself, and
        // a fetch that failed keeps its reason when the file is still missing.
        const bool fetching = m_speechModelState != SpeechModelState::Ready
                              && m_speechModelState != SpeechModelState::Unavailable;
        // keepsReason holds while a fetch that already failed still has no file, so its reason
        // stays on screen instead of a generic "missing" message.
        const bool keepsReason = m_speechModelState == SpeechModelState::Unavailable
                                 && outcome == SpeechModelLoad::Missing;
        // fetching covers every state other than Ready and Unavailable, which those paths set
        // themselves when they finish.
        if (!fetching && !keepsReason)
            setSpeechModel(SpeechModelState::Unavailable, 0.0, speechModelProblem(outcome));
    }
    if (m_isLive)
        Console::print(QStringLiteral("⚠️ [ZudiController] No speech model: the call is not transcribed until %1 is ready")
                           .arg(speechModelName));
}

void ZudiController::reloadSpeechContext()
{
    loadSpeechContext([this](SpeechModelLoad outcome) {
        onMainThread([this, outcome] { finishSpeechModel(outcome, false); });
    });
}

void ZudiController::setSpeechModel(SpeechModelState state, double progress, const QString &error)
{
    // Emits only when the state, the progress or the error text changed.
    if (state == m_speechModelState && progress == m_speechModelProgress && error == m_speechModelError)
        return;
    m_speechModelState = state;
    m_speechModelProgress = progress;
    m_speechModelError = error;
    Q_EMIT speechModelChanged();
}

void ZudiController::onModelProgress()
{
    // Progress is only published while the speech model is in the Downloading state.
    if (m_speechModelState != SpeechModelState::Downloading)
        return;
    const double progress = m_models->progressOf(speechModelName);
    // A negative value means no download runs for this model, and the last progress shown is kept.
    if (progress >= 0.0)
        setSpeechModel(SpeechModelState::Downloading, progress, {});
    // The first start waits on the downloads: it shows every model under way
    // and their bytes, not the moment it began.
    if (m_isInitializingModels)
        setInitialization(m_models->downloadStatus(), m_models->downloadProgress(), m_models->downloadDetail());
}

// ---- capture ----

void ZudiController::startCapture()
{
    m_captureWanted = true;
    // Each start takes a new request number. The task compares it later to know whether a newer
    // start or stop has replaced it.
    const quint64 request = ++m_captureRequest;
    // The device id is read here, on the main thread, when the start is asked for.
    const QString microphone = m_audioDevices->selectedDeviceId();
    m_captureQueue.start([this, request, microphone] { runStartCapture(request, microphone); });
}

void ZudiController::stopCapture()
{
    // Runs on the same single capture thread, so it comes after any start queued before it.
    m_captureQueue.start([this] {
        m_audioSource->stop();
        m_streamOutput.reset();
    });
}

void ZudiController::runStartCapture(quint64 request, const QString &microphoneId)
{
    // With requestIfNecessary true, this may prompt for the microphone and open the privacy
    // settings.
    if (!checkPermissions(true)) {
        onMainThread([this, request] {
            // Only ends the call when this start is still the current request and the call is
            // still live.
            if (request == m_captureRequest && m_isLive)
                setIsLive(false);
        });
        return;
    }
    // A stop that came while permissions were checked wins.
    if (request != m_captureRequest || !m_captureWanted)
        return;

    // A second start of a live call replaces the running capture.
    m_audioSource->stop();
    auto output = std::make_shared<CaptureStreamOutput>();
    // These handlers run on the source's thread and feed the per-source buffers.
    output->audioBufferHandler = [this](const SampleBuffer &buffer) { handleSystemAudioBuffer(buffer); };
    output->microphoneBufferHandler = [this](const SampleBuffer &buffer) { handleMicrophoneBuffer(buffer); };
    m_streamOutput = output;

    QString error;
    const bool started = m_audioSource->start(
        microphoneId,
        [this, output](AudioSource::OutputType type, const SampleBuffer &buffer) {
            // Buffers that arrive after a stop has cleared the flag are dropped before they reach
            // the output.
            if (m_captureWanted)
                output->stream(buffer, static_cast<int>(type));
        },
        [this, request](const QString &reason) { onMainThread([this, request, reason] { captureFailed(request, reason); }); },
        &error);
    // A start that fails at once and a failure reported later both go through captureFailed with
    // this request number.
    if (!started)
        onMainThread([this, request, error] { captureFailed(request, error); });
}

void ZudiController::captureFailed(quint64 request, const QString &reason)
{
    // A failure from a capture that has since been replaced or stopped is ignored.
    if (request != m_captureRequest)
        return;
    Console::print(QStringLiteral("❌ [ZudiController] Audio capture failed: ") + reason);
    setCaptureError(QStringLiteral("Audio capture failed: ") + reason);
    // When live, setIsLive(false) stops everything through stopZudi. Otherwise only the capture
    // itself is stopped.
    if (m_isLive)
        setIsLive(false);
    else
        stopCapture();
}

void ZudiController::handleSystemAudioBuffer(const SampleBuffer &buffer)
{
    // Paused system audio feeds no level. Paused microphone audio pushes a level of 0, so the
    // shown level decays.
    if (m_audioPaused)
        return;
    if (auto samples = convertToTargetFormat(buffer, true)) {
        recordLevel(AudioLevelMeter::Source::SystemAudio, *samples);
        appendSamples(*samples, true);
    }
}

void ZudiController::handleMicrophoneBuffer(const SampleBuffer &buffer)
{
    if (m_audioPaused) {
        updateAudioLevel(0.0f);
        return;
    }
    const auto samples = convertToTargetFormat(buffer, false);
    if (!samples)
        return;
    recordLevel(AudioLevelMeter::Source::Microphone, *samples);
    appendSamples(*samples, false);
}

void ZudiController::recordLevel(AudioLevelMeter::Source source, const std::vector<float> &samples)
{
    float combined = 0.0f;
    {
        QMutexLocker lock(&m_levelLock);
        // The meter combines both sources' recent RMS; the result is smoothed and published below.
        combined = m_levelMeter.record(source, AudioLevelMeter::rms(samples), m_clock->now());
    }
    updateAudioLevel(combined);
}

std::optional<std::vector<float>> ZudiController::convertToTargetFormat(const SampleBuffer &buffer,
                                                                        bool isSystemAudio)
{
    if (!buffer.dataReady())
        return std::nullopt;
    // Only 32-bit float buffers with at least one channel and a positive sample rate are accepted;
    // any other buffer is dropped.
    if (!buffer.isFloat || buffer.bitsPerChannel != 32 || buffer.channels < 1 || buffer.sampleRate <= 0)
        return std::nullopt;
    const AudioConverter::Format input{buffer.sampleRate, buffer.channels, !buffer.nonInterleaved};

    SourceConversion &conversion = isSystemAudio ? *m_systemConversion : *m_microphoneConversion;
    QMutexLocker lock(&conversion.lock);
    // The converter is kept while the format stays the same, so its filter state carries across
    // buffers. When a new converter is not valid, it is discarded and the next buffer tries again.
    if (!conversion.converter || conversion.converter->inputFormat() != input) {
        conversion.converter = std::make_unique<AudioConverter>(input, targetSampleRate);
        if (!conversion.converter->isValid()) {
            conversion.converter.reset();
            return std::nullopt;
        }
    }
    // Each 32-bit sample takes four bytes per channel. For example, stereo takes 8 bytes per
    // frame, so 4096 bytes hold 512 frames; a trailing partial frame is ignored.
    const int64_t bytesPerFrame = static_cast<int64_t>(buffer.channels) * 4;
    const int64_t frames = buffer.byteLength / bytesPerFrame;
    if (frames <= 0)
        return std::nullopt;
    bool failed = false;
    std::vector<float> out = conversion.converter->convert(static_cast<const float *>(buffer.data), frames, &failed);
    if (failed || out.empty())
        return std::nullopt;
    return out;
}

void ZudiController::updateAudioLevel(float level)
{
    QMutexLocker lock(&m_levelLock);
    // An exponential average with weight s = audioLevelSmoothing. For example, a previous level of
    // 0 and a new level of 1 give 1 - s.
    m_smoothedAudioLevel = (1.0f - audioLevelSmoothing) * level + audioLevelSmoothing * m_smoothedAudioLevel;
    const QDateTime now = m_clock->now();
    // The average is updated on every call, but the model is published at most once per
    // audioCaptureDebounceInterval seconds.
    if (m_lastAudioCaptureCheck.msecsTo(now) < static_cast<qint64>(audioCaptureDebounceInterval * 1000))
        return;
    const float smoothed = m_smoothedAudioLevel;
    const bool captured = isAudible(smoothed);
    onMainThread([this, smoothed, captured] {
        changeModel([&](ZudiModel &m) {
            m.audioLevel = smoothed;
            m.isAudioCapturing = captured;
        });
    });
    // The debounce clock only moves when a level is published.
    m_lastAudioCaptureCheck = now;
}

void ZudiController::appendSamples(const std::vector<float> &samples, bool isSystemAudio)
{
    if (samples.empty())
        return;
    qint64 total = 0;
    {
        QMutexLocker lock(&m_audioLock);
        std::vector<float> &buffer = isSystemAudio ? m_systemBuffer : m_microphoneBuffer;
        buffer.insert(buffer.end(), samples.begin(), samples.end());
        // Each source keeps only its newest maxBufferSamples samples; the oldest are erased first.
        if (static_cast<qint64>(buffer.size()) > maxBufferSamples)
            buffer.erase(buffer.begin(), buffer.end() - maxBufferSamples);
        total = static_cast<qint64>(m_microphoneBuffer.size() + m_systemBuffer.size());
        const QDateTime now = m_clock->now();
        const qint64 elapsedMs = m_lastProcessTime.msecsTo(now);
        // A cut needs both enough samples across the two sources (minSamples) and processInterval
        // seconds since the last cut or clear.
        if (total >= minSamples && elapsedMs >= static_cast<qint64>(processInterval * 1000)) {
            std::vector<float> microphone = m_microphoneBuffer;
            std::vector<float> system = m_systemBuffer;
            m_microphoneBuffer.clear();
            m_systemBuffer.clear();
            m_lastProcessTime = now;
            // The lock is released before processAudioBuffers, which takes m_audioLock again to
            // read the queue; QMutex is not recursive.
            lock.unlock();
            processAudioBuffers(microphone, system);
        }
    }
    // Logged at whole seconds of 16 kHz audio. For example, 32000 samples print "2.0s". Most
    // totals are not exact multiples, so the line is rare.
    if (total >= 1 && total % 16000 == 0)
        Console::print(QStringLiteral("🎚️ Buffers: Total=") + QString::asprintf("%.1f", total / 16000.0)
                       + QStringLiteral("s"));
}

void ZudiController::clearBuffers()
{
    QMutexLocker lock(&m_audioLock);
    clearBuffersLocked();
}

// The caller holds m_audioLock. Resetting m_lastProcessTime makes the next cut wait a full
// processInterval.
void ZudiController::clearBuffersLocked()
{
    m_microphoneBuffer.clear();
    m_systemBuffer.clear();
    m_lastProcessTime = m_clock->now();
}

qsizetype ZudiController::bufferedSamples(bool isSystemAudio) const
{
    QMutexLocker lock(&m_audioLock);
    return static_cast<qsizetype>(isSystemAudio ? m_systemBuffer.size() : m_microphoneBuffer.size());
}

bool ZudiController::holdsSpeech(const std::vector<float> &samples)
{
    const std::span<const float> all(samples);
    // Checks consecutive windows, so a short burst of speech is not averaged away by the silence
    // around it. The last window may be shorter; for example, 2.5 windows of samples are checked
    // as three windows, the last half-length.
    for (size_t start = 0; start < all.size(); start += size_t(speechWindowSamples)) {
        if (isAudible(AudioLevelMeter::rms(all.subspan(start, std::min(size_t(speechWindowSamples), all.size() - start)))))
            return true;
    }
    return false;
}

void ZudiController::processAudioBuffers(const std::vector<float> &microphone, const std::vector<float> &system)
{
    std::vector<float> mix = mixAudio(microphone, system);
    // An empty mix pushes nothing.
    if (mix.empty())
        return;
    // Each source on its own, as the level meter hears them: the mix weighs
    // the other side's voice down.
    const bool heldSpeech = holdsSpeech(microphone) || holdsSpeech(system);
    std::shared_ptr<ChunkQueue> chunks;
    {
        // The queue is read under the lock, because retireChunkQueue swaps it, and pushed outside
        // the lock.
        QMutexLocker lock(&m_audioLock);
        chunks = m_chunks;
    }
    chunks->push(std::move(mix), heldSpeech);
}

// ---- chunk queue ----

std::shared_ptr<ChunkQueue> ZudiController::newChunkQueue()
{
    // The callback needs the queue that owns it, which only exists after create. A weak pointer,
    // filled in afterwards, gives it access without keeping the queue alive.
    auto queue = std::make_shared<std::weak_ptr<ChunkQueue>>();
    // The queue holds at most maxBacklogSeconds of audio, counted in samples at targetSampleRate.
    auto chunks = ChunkQueue::create(
        &m_chunkPool, static_cast<qint64>(maxBacklogSeconds * targetSampleRate),
        [this, queue](const ChunkQueue::Chunk &chunk, const std::shared_ptr<SpeechContext> &context,
                      const SpeechContext::StopFlag &stop) { transcribeChunk(chunk, context, stop, *queue); },
        [this] {
            // Many changes, one refresh: the main thread reads the latest state.
            if (!m_backlogRefreshQueued.exchange(true))
                onMainThread([this] { refreshTranscriptionBacklog(); });
        });
    *queue = chunks;
    return chunks;
}

void ZudiController::retireChunkQueue()
{
    std::shared_ptr<ChunkQueue> ended;
    qint64 uncutSpeech = 0;
    {
        QMutexLocker lock(&m_audioLock);
        // A fresh queue replaces the old one under the lock, so any cut from here on goes to the
        // next call's queue.
        ended = std::exchange(m_chunks, newChunkQueue());
        // What was heard since the last cut is never recognised either; it
        // counts when it held speech and the call had a model to hear it with.
        if (ended->context() && (holdsSpeech(m_microphoneBuffer) || holdsSpeech(m_systemBuffer)))
            uncutSpeech = static_cast<qint64>(std::max(m_microphoneBuffer.size(), m_systemBuffer.size()));
        // The leftover buffers are measured first, then cleared. For example, microphone 8000 and
        // system 12000 samples count as 12000, which is 0.75 s at 16 kHz.
        clearBuffersLocked();
    }
    // The ended queue is cancelled outside the lock; its backlog is read afterwards.
    ended->cancel();
    const ChunkQueue::Backlog backlog = ended->backlog();
    reportUntranscribed(backlog.cancelledSpeechChunks);
    // Only speech audio skipped while the queue was behind is reported here.
    if (const qint64 skipped = backlog.skippedSpeechSamples; skipped > 0)
        Console::print(QStringLiteral("⏹️ Call ended: %1 s of audio skipped while transcription was behind")
                           .arg(static_cast<double>(skipped) / targetSampleRate, 0, 'f', 1));
    // Told once the call is over, until the next one starts; a text that
    // comes in after this still adds its chunk.
    m_endedChunks.push_back(std::move(ended));
    m_uncutSpeechSamples += uncutSpeech;
    // The next call starts with nothing behind it.
    m_reportedSkippedChunks = 0;
    // The new call starts out not behind.
    m_isTranscriptionBehind = false;
    refreshTranscriptionBacklog();
}

void ZudiController::refreshTranscriptionBacklog()
{
    // Cleared first, so a change during this refresh posts another refresh.
    m_backlogRefreshQueued = false;
    ChunkQueue::Backlog backlog;
    {
        QMutexLocker lock(&m_audioLock);
        backlog = m_chunks->backlog();
    }
    qint64 endedSkipped = 0;
    // The end-of-call totals add every ended queue's skipped and cut-off speech to the uncut
    // leftovers. Each queue's backlog is read again, so a late text can still change them.
    qint64 endedCutOff = m_uncutSpeechSamples;
    for (const auto &ended : m_endedChunks) {
        const ChunkQueue::Backlog last = ended->backlog();
        endedSkipped += last.skippedSpeechSamples;
        endedCutOff += last.cancelledSpeechSamples;
    }
    const double untranscribedSkipped = static_cast<double>(endedSkipped) / targetSampleRate;
    const double untranscribedAtEnd = static_cast<double>(endedCutOff) / targetSampleRate;
    const double waiting = static_cast<double>(backlog.waitingSamples) / targetSampleRate;
    const double skipped = static_cast<double>(backlog.skippedSpeechSamples) / targetSampleRate;
    // One line when skipping begins, not one per skipped chunk: a call that
    // stays behind would fill the log.
    if (backlog.skippedChunks > 0 && m_reportedSkippedChunks == 0)
        Console::print(QStringLiteral("⚠️ Transcription is behind: skipping the oldest waiting audio"));
    // Remembered each time, so the warning comes back once skipping has stopped and then starts
    // again.
    m_reportedSkippedChunks = backlog.skippedChunks;
    reportPausedAndCaughtUp();
    bool behind = m_isTranscriptionBehind;
    // Hysteresis: the queue becomes behind at behindBacklogSeconds or more of waiting audio, and
    // only counts as caught up at caughtUpBacklogSeconds or less, so it does not flap between the
    // two.
    if (!behind && waiting >= behindBacklogSeconds) {
        behind = true;
        Console::print(QStringLiteral("⚠️ Transcription is behind: %1 s of audio waiting").arg(waiting, 0, 'f', 1));
    } else if (behind && waiting <= caughtUpBacklogSeconds) {
        behind = false;
        Console::print(skipped > 0 ? QStringLiteral("✅ Transcription caught up (%1 s of audio skipped in this call)")
                                         .arg(skipped, 0, 'f', 1)
                                   : QStringLiteral("✅ Transcription caught up"));
    }
    // Emits only when one of the published figures has changed.
    if (waiting == m_transcriptionBacklogSeconds && behind == m_isTranscriptionBehind && skipped == m_skippedAudioSeconds
        && untranscribedSkipped == m_untranscribedSkippedSeconds && untranscribedAtEnd == m_untranscribedAtEndSeconds)
        return;
    m_transcriptionBacklogSeconds = waiting;
    m_isTranscriptionBehind = behind;
    m_skippedAudioSeconds = skipped;
    m_untranscribedSkippedSeconds = untranscribedSkipped;
    m_untranscribedAtEndSeconds = untranscribedAtEnd;
    Q_EMIT transcriptionBacklogChanged();
}

void ZudiController::reportPausedAndCaughtUp()
{
    // Reported once per pause, only during a live, paused call.
    if (!m_isLive || !m_zudiModel.isAudioPaused || m_pausedCaughtUpReported)
        return;
    {
        QMutexLocker lock(&m_audioLock);
        if (!m_chunks->isIdle())
            return; // the queue's last chunk calls back when it is done
    }
    // Set only once the queue is idle, so a later refresh can still report when the last chunk
    // finishes.
    m_pausedCaughtUpReported = true;
    Console::print(QStringLiteral("⏸️ Audio paused: everything heard before the pause is transcribed"));
}

void ZudiController::transcribeChunk(const ChunkQueue::Chunk &cut, const std::shared_ptr<SpeechContext> &context,
                                     const std::atomic<bool> &stop, const std::weak_ptr<ChunkQueue> &queue)
{
    const std::vector<float> chunk = normalizeAudio(cut.samples);
    saveDebugAudio(chunk, debugAudioName);

    // No model, or a normalised chunk shorter than minTranscribedSamples, gives no text and no
    // report.
    if (!context || static_cast<qint64>(chunk.size()) < minTranscribedSamples)
        return;
    // The queue's stop flag is passed in, so cancelling the queue ends a run that is still in
    // progress.
    const std::optional<QString> text = context->transcribe(chunk, &stop);
    if (!text)
        return;
    const std::optional<QString> cleaned = cleanTranscription(*text);
    // A text that cleanTranscription turns into none or an empty string is dropped.
    if (!cleaned || cleaned->isEmpty())
        return;
    // Queued from this one worker, the texts reach the main thread in cut order.
    onMainThread([this, cleaned = *cleaned, queue, sequence = cut.sequence,
                  samples = static_cast<qint64>(cut.samples.size()), heldSpeech = cut.heldSpeech] {
        const std::shared_ptr<ChunkQueue> chunks = queue.lock();
        // The text is dropped when its queue is gone or cancelled, or when there is no view model.
        if (!chunks || chunks->isCancelled() || !m_transcriptionViewModel) {
            Console::print(QStringLiteral("⚠️ Dropped a transcription recognised after its call ended"));
            // The late text is handed back to its queue with its sequence, length and speech flag.
            if (chunks)
                chunks->textArrivedAfterCancel(sequence, samples, heldSpeech);
            return;
        }
        // The text is posted to the view model and then sent to the backend session.
        m_transcriptionViewModel->appendLocalTranscription(cleaned);
        sendClientTranscription(cleaned);
    });
}
