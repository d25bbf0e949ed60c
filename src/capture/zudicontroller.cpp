#include "capture/zudicontroller.h"

#include "account/configurationmanager.h"
#include "capture/audioconverter.h"
#include "capture/audiodevicemanager.h"
#include "capture/capturestreamoutput.h"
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

#include <QStandardPaths>
#include <QTimer>
#include <cmath>

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// One converter per source: each keeps the filter state of its own stream.
struct ZudiController::SourceConversion {
    QMutex lock;
    std::unique_ptr<AudioConverter> converter;
};

template<typename F>
void ZudiController::onMainThread(F &&work)
{
    QMetaObject::invokeMethod(this, std::forward<F>(work), Qt::QueuedConnection);
}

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
      m_systemConversion(std::make_unique<SourceConversion>()),
      m_microphoneConversion(std::make_unique<SourceConversion>())
{
    if (!m_createSpeechContext) {
        m_createSpeechContext = [](const QString &path) -> std::shared_ptr<SpeechContext> {
            return WhisperContext::createContext(path);
        };
    }
    m_zudiModel.userId = userId;
    m_lastProcessTime = m_clock->now();
    m_lastAudioCaptureCheck = m_lastProcessTime;
    m_captureQueue.setMaxThreadCount(1);
    m_captureQueue.setExpiryTimeout(-1);

    QMetaObject::invokeMethod(this, &ZudiController::initializeModels, Qt::QueuedConnection);

    connect(&AppNotifications::instance(), &AppNotifications::audioDeviceChanged, this,
            &ZudiController::onAudioDeviceChanged, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &ZudiController::loadSelectedAudioDevice, Qt::QueuedConnection);

    setUpBackendSession(userId, summaryModel,
                        environment.backendUrl.isEmpty() ? Endpoints::backend() : environment.backendUrl);

    refreshPermissionStatus();
    startPermissionCheckTimer();
}

ZudiController::~ZudiController()
{
    m_captureWanted = false;
    ++m_captureRequest;
    m_captureQueue.waitForDone();
    m_audioSource->stop();
    m_chunkPool.waitForDone();
    m_workPool.waitForDone();
}

void ZudiController::waitForBackgroundWork()
{
    m_captureQueue.waitForDone();
    m_workPool.waitForDone();
    m_chunkPool.waitForDone();
}

// ---- published state ----

void ZudiController::changeModel(const std::function<void(ZudiModel &)> &change)
{
    ZudiModel model = m_zudiModel;
    change(model);
    setZudiModel(model);
}

void ZudiController::setZudiModel(const ZudiModel &model)
{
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
    if (m_isLive)
        startZudi();
    else
        stopZudi();
}

QVariant ZudiController::selectedAudioDeviceForQml() const
{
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

void ZudiController::setInitialization(const QString &status, double progress)
{
    if (m_initializationStatus != status) {
        m_initializationStatus = status;
        Q_EMIT initializationStatusChanged();
    }
    if (m_initializationProgress != progress) {
        m_initializationProgress = progress;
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
    if (m_usageLimitExceeded)
        return;
    setIsLive(!m_isLive);
}

void ZudiController::startZudi()
{
    const QDateTime now = m_clock->now();
    changeModel([&](ZudiModel &m) { m.startTime = now; });
    clearBuffers();
    setCaptureError(QString());
    onMainThread([this] { resetChatForZudi(); });
    reloadSpeechContext();
    if (m_socketController) {
        m_socketController->connect(m_zudiModel);
        // Every time the session becomes ready it gets the current tools.
        connect(m_socketController, &SocketController::connectStatusChanged, this,
                &ZudiController::onConnectStatusChange, Qt::UniqueConnection);
    }
    startCapture();
}

void ZudiController::stopZudi()
{
    const QDateTime now = m_clock->now();
    changeModel([&](ZudiModel &m) {
        if (m.startTime)
            m.duration += static_cast<double>(m.startTime->msecsTo(now)) / 1000.0;
        m.startTime.reset();
    });
    if (m_socketController)
        m_socketController->disconnect();
    // Buffers arriving from here on belong to no call.
    m_captureWanted = false;
    ++m_captureRequest;
    setWhisperContext(nullptr);
    {
        QMutexLocker lock(&m_audioLock);
        ++m_transcriptGeneration;
        clearBuffersLocked();
    }
    if (m_transcriptionViewModel)
        m_transcriptionViewModel->clearTranscription();
    onMainThread([this] { resetChatForZudi(); });
    changeModel([](ZudiModel &m) {
        m.hasActiveChat = false;
        m.lastChatActivity.reset();
    });
    stopCapture();
}

void ZudiController::togglePause()
{
    changeModel([](ZudiModel &m) { m.isAudioPaused = !m.isAudioPaused; });
    if (m_zudiModel.isAudioPaused)
        clearBuffers();
}

void ZudiController::handleUsageLimitExceeded(const QString &message)
{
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
    Console::print(QStringLiteral("🔐 Checking permissions - requestIfNecessary: ") + boolText(requestIfNecessary));

    QString refusal;
    const bool screen = m_permissions->probeSystemAudio(&refusal);
    Console::print(screen ? QStringLiteral("🔐 Screen recording permission: GRANTED")
                          : QStringLiteral("🔐 Screen recording permission: DENIED - ") + refusal);

    const int status = m_permissions->microphoneStatus();
    Console::print(QStringLiteral("🔐 Microphone permission status: ") + QString::number(status));
    bool microphone = false;
    switch (status) {
    case CapturePermissions::Authorized:
        Console::print(QStringLiteral("🔐 Microphone permission: GRANTED"));
        microphone = true;
        break;
    case CapturePermissions::NotDetermined:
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

    bool result = screen && microphone;
    if (!screen && requestIfNecessary) {
        Console::print(QStringLiteral("🔐 Screen recording permission needed - opening privacy settings"));
        onMainThread([this] { openPrivacySettings(); });
        result = false;
    }
    Console::print(QStringLiteral("🔐 Final permission status - Screen: ") + boolText(screen)
                   + QStringLiteral(", Mic: ") + boolText(microphone) + QStringLiteral(", Combined: ")
                   + boolText(result));
    onMainThread([this, result] { setHasRequiredPermissions(result); });
    return result;
}

void ZudiController::openPrivacySettings()
{
    m_permissions->openPrivacySettings();
}

void ZudiController::refreshPermissionStatus(std::function<void()> then)
{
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
        if (!m_hasRequiredPermissions)
            startPermissionCheckTimer();
    });
}

// ---- speech model ----

std::shared_ptr<SpeechContext> ZudiController::whisperContext() const
{
    QMutexLocker lock(&m_contextLock);
    return m_whisperContext;
}

void ZudiController::setWhisperContext(std::shared_ptr<SpeechContext> context)
{
    std::shared_ptr<SpeechContext> previous;
    {
        QMutexLocker lock(&m_contextLock);
        previous = std::exchange(m_whisperContext, std::move(context));
    }
    // The old model is freed here, outside the lock, unless a chunk still holds it.
}

void ZudiController::initializeModels()
{
    setIsInitializingModels(true);
    setInitialization(QStringLiteral("Checking AI models..."), 0.1);
    setInitialization(m_models->downloadStatus(), m_models->downloadProgress());
    QPointer<ZudiController> self(this);
    m_models->downloadModelIfNeeded(speechModelName, [self] {
        if (!self)
            return;
        self->setInitialization(QStringLiteral("Initializing Model..."), 0.8);
        self->m_workPool.start([controller = self.data()] {
            const QString path = controller->m_models->getModelPath(speechModelName);
            QString failure;
            if (path.isEmpty()) {
                const QString why = controller->m_models->lastError();
                failure = QStringLiteral("❌ The speech model %1 is not available").arg(speechModelName)
                          + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
            } else if (auto context = controller->m_createSpeechContext(path)) {
                controller->setWhisperContext(std::move(context));
            } else {
                failure = QStringLiteral("❌ The speech model %1 could not be loaded").arg(speechModelName);
            }
            // Without a speech model no call can be transcribed: the panel says
            // so instead of "Ready!".
            controller->onMainThread([controller, failure] {
                controller->setInitializationFailed(!failure.isEmpty());
                controller->setInitialization(failure.isEmpty() ? QStringLiteral("Ready!") : failure, 1.0);
                controller->setIsInitializingModels(false);
            });
        });
    });
}

void ZudiController::reloadSpeechContext()
{
    m_workPool.start([this] {
        const QString path = m_models->getModelPath(speechModelName);
        if (path.isEmpty())
            return;
        if (auto context = m_createSpeechContext(path))
            setWhisperContext(std::move(context));
    });
}

// ---- capture ----

void ZudiController::startCapture()
{
    m_captureWanted = true;
    const quint64 request = ++m_captureRequest;
    const QString microphone = m_audioDevices->selectedDeviceId();
    m_captureQueue.start([this, request, microphone] { runStartCapture(request, microphone); });
}

void ZudiController::stopCapture()
{
    m_captureQueue.start([this] {
        m_audioSource->stop();
        m_streamOutput.reset();
    });
}

void ZudiController::runStartCapture(quint64 request, const QString &microphoneId)
{
    if (!checkPermissions(true)) {
        onMainThread([this, request] {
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
    output->audioBufferHandler = [this](const SampleBuffer &buffer) { handleSystemAudioBuffer(buffer); };
    output->microphoneBufferHandler = [this](const SampleBuffer &buffer) { handleMicrophoneBuffer(buffer); };
    m_streamOutput = output;

    QString error;
    const bool started = m_audioSource->start(
        microphoneId,
        [this, output](AudioSource::OutputType type, const SampleBuffer &buffer) {
            if (m_captureWanted)
                output->stream(buffer, static_cast<int>(type));
        },
        [this, request](const QString &reason) { onMainThread([this, request, reason] { captureFailed(request, reason); }); },
        &error);
    if (!started)
        onMainThread([this, request, error] { captureFailed(request, error); });
}

void ZudiController::captureFailed(quint64 request, const QString &reason)
{
    if (request != m_captureRequest)
        return;
    Console::print(QStringLiteral("❌ [ZudiController] Audio capture failed: ") + reason);
    setCaptureError(QStringLiteral("Audio capture failed: ") + reason);
    if (m_isLive)
        setIsLive(false);
    else
        stopCapture();
}

void ZudiController::handleSystemAudioBuffer(const SampleBuffer &buffer)
{
    if (m_audioPaused)
        return;
    if (auto samples = convertToTargetFormat(buffer, true))
        appendSamples(*samples, true);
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
    double sum = 0.0;
    for (float s : *samples)
        sum += static_cast<double>(s) * s;
    updateAudioLevel(static_cast<float>(std::sqrt(sum / static_cast<double>(samples->size()))));
    appendSamples(*samples, false);
}

std::optional<std::vector<float>> ZudiController::convertToTargetFormat(const SampleBuffer &buffer,
                                                                        bool isSystemAudio)
{
    if (!buffer.dataReady())
        return std::nullopt;
    if (!buffer.isFloat || buffer.bitsPerChannel != 32 || buffer.channels < 1 || buffer.sampleRate <= 0)
        return std::nullopt;
    const AudioConverter::Format input{buffer.sampleRate, buffer.channels, !buffer.nonInterleaved};

    SourceConversion &conversion = isSystemAudio ? *m_systemConversion : *m_microphoneConversion;
    QMutexLocker lock(&conversion.lock);
    if (!conversion.converter || conversion.converter->inputFormat() != input) {
        conversion.converter = std::make_unique<AudioConverter>(input, targetSampleRate);
        if (!conversion.converter->isValid()) {
            conversion.converter.reset();
            return std::nullopt;
        }
    }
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
    m_smoothedAudioLevel = (1.0f - audioLevelSmoothing) * level + audioLevelSmoothing * m_smoothedAudioLevel;
    const QDateTime now = m_clock->now();
    if (m_lastAudioCaptureCheck.msecsTo(now) < static_cast<qint64>(audioCaptureDebounceInterval * 1000))
        return;
    const float smoothed = m_smoothedAudioLevel;
    const bool captured = smoothed > audioCaptureThreshold;
    onMainThread([this, smoothed, captured] {
        changeModel([&](ZudiModel &m) {
            m.audioLevel = smoothed;
            m.isAudioCapturing = captured;
        });
    });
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
        if (static_cast<qint64>(buffer.size()) > maxBufferSamples)
            buffer.erase(buffer.begin(), buffer.end() - maxBufferSamples);
        total = static_cast<qint64>(m_microphoneBuffer.size() + m_systemBuffer.size());
        const QDateTime now = m_clock->now();
        const qint64 elapsedMs = m_lastProcessTime.msecsTo(now);
        if (total >= minSamples && elapsedMs >= static_cast<qint64>(processInterval * 1000)) {
            std::vector<float> microphone = m_microphoneBuffer;
            std::vector<float> system = m_systemBuffer;
            m_microphoneBuffer.clear();
            m_systemBuffer.clear();
            m_lastProcessTime = now;
            const quint64 generation = m_transcriptGeneration;
            lock.unlock();
            m_chunkPool.start([this, microphone = std::move(microphone), system = std::move(system), generation] {
                processAudioBuffers(microphone, system, generation);
            });
        }
    }
    if (total >= 1 && total % 16000 == 0)
        Console::print(QStringLiteral("🎚️ Buffers: Total=") + QString::asprintf("%.1f", total / 16000.0)
                       + QStringLiteral("s"));
}

void ZudiController::clearBuffers()
{
    QMutexLocker lock(&m_audioLock);
    clearBuffersLocked();
}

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

void ZudiController::processAudioBuffers(const std::vector<float> &microphone, const std::vector<float> &system,
                                         quint64 transcriptGeneration)
{
    const std::vector<float> mix = mixAudio(microphone, system);
    if (mix.empty())
        return;
    const std::vector<float> chunk = normalizeAudio(mix);
    saveDebugAudio(chunk, debugAudioName);

    const std::shared_ptr<SpeechContext> context = whisperContext();
    if (!context || static_cast<qint64>(chunk.size()) < minTranscribedSamples)
        return;
    const std::optional<QString> text = context->transcribe(chunk);
    if (!text)
        return;
    const std::optional<QString> cleaned = cleanTranscription(*text);
    if (!cleaned || cleaned->isEmpty())
        return;
    onMainThread([this, cleaned = *cleaned, transcriptGeneration] {
        if (transcriptGeneration != m_transcriptGeneration || !m_transcriptionViewModel)
            return;
        m_transcriptionViewModel->appendLocalTranscription(cleaned);
        sendClientTranscription(cleaned);
    });
}
