#pragma once

#include "capture/audiodevice.h"
#include "capture/audiolevelmeter.h"
#include "capture/chunkqueue.h"
#include "capture/transcriptionviewmodel.h"
#include "platform/audiosource.h"
#include "platform/capturepermissions.h"
#include "session/socketcontroller.h"
#include "session/zudimodel.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QFuture>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioConverter;
class AudioDeviceManager;
class CapturePermissions;
class CaptureStreamOutput;
class Clock;
class ConfigurationManager;
class QTimer;
class SpeechContext;
class SpeechModelProvider;
class SummaryModel;


// The platform pieces the call controller works with. Anything left empty gets
// the Linux implementation.
struct ZudiControllerEnvironment {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<AudioSource> audioSource;
    std::shared_ptr<CapturePermissions> permissions;
    std::shared_ptr<SpeechModelProvider> models;
    std::function<std::shared_ptr<SpeechContext>(const QString &modelPath)> createSpeechContext;
    AudioDeviceManager *audioDevices = nullptr;
    QString debugAudioDirectory; // the user's Documents folder when empty
    QUrl backendUrl;             // Endpoints::backend() when empty
    ConfigurationManager *configuration = nullptr; // the shared one when null
};

// Owns the one call a signed-in user can hold: starts and ends it, captures
// system audio and microphone, cuts the converted audio into chunks, has them
// transcribed on the device and files the text in the live transcript. Owns the
// user's backend session, which every call connects and ends, and keeps its
// tool configuration and agent mode up to date.
//
// The chat of the call screen follows chatResetRequested(), emitted on the
// main thread when a call starts and when it ends.
class ZudiController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created with the signed-in session")
    Q_PROPERTY(ZudiModel zudiModel READ zudiModel NOTIFY zudiModelChanged)
    Q_PROPERTY(bool isLive READ isLive WRITE setIsLive NOTIFY isLiveChanged)
    Q_PROPERTY(TranscriptionViewModel *transcriptionViewModel READ transcriptionViewModel CONSTANT)
    Q_PROPERTY(bool hasRequiredPermissions READ hasRequiredPermissions NOTIFY hasRequiredPermissionsChanged)
    Q_PROPERTY(bool isCheckingPermissions READ isCheckingPermissions NOTIFY isCheckingPermissionsChanged)
    Q_PROPERTY(bool isInitializingModels READ isInitializingModels NOTIFY isInitializingModelsChanged)
    Q_PROPERTY(QString initializationStatus READ initializationStatus NOTIFY initializationStatusChanged)
    Q_PROPERTY(double initializationProgress READ initializationProgress NOTIFY initializationProgressChanged)
    // While the models download: their bytes and the time left.
    Q_PROPERTY(QString initializationDetail READ initializationDetail NOTIFY initializationProgressChanged)
    // The start-up ended without a usable speech model; initializationStatus says why.
    Q_PROPERTY(bool initializationFailed READ initializationFailed NOTIFY initializationFailedChanged)
    // Where the speech model of calls stands: a call is transcribed only while
    // it is Ready.
    Q_PROPERTY(SpeechModelState speechModelState READ speechModelState NOTIFY speechModelChanged)
    // 0 to 1 while Downloading.
    Q_PROPERTY(double speechModelProgress READ speechModelProgress NOTIFY speechModelChanged)
    // Why the model is Unavailable; empty otherwise.
    Q_PROPERTY(QString speechModelError READ speechModelError NOTIFY speechModelChanged)
    Q_PROPERTY(bool usageLimitExceeded READ usageLimitExceeded NOTIFY usageLimitExceededChanged)
    Q_PROPERTY(QString usageLimitMessage READ usageLimitMessage NOTIFY usageLimitMessageChanged)
    Q_PROPERTY(QVariant selectedAudioDevice READ selectedAudioDeviceForQml NOTIFY selectedAudioDeviceChanged)
    Q_PROPERTY(QString captureError READ captureError NOTIFY captureErrorChanged)
    // Why the call was paused when its backend session could not come back;
    // empty otherwise. Resuming (or a new call) tries the session again.
    Q_PROPERTY(QString sessionNotice READ sessionNotice NOTIFY sessionNoticeChanged)
    // Null when the backend address is unusable: calls then stay on the device.
    Q_PROPERTY(SocketController *socketController READ socketController CONSTANT)
    // Recognition and the call: seconds of cut audio still waiting, whether
    // that is enough for the user to know, and the audio with speech of this
    // call skipped because too much was waiting.
    Q_PROPERTY(double transcriptionBacklogSeconds READ transcriptionBacklogSeconds NOTIFY transcriptionBacklogChanged)
    Q_PROPERTY(bool isTranscriptionBehind READ isTranscriptionBehind NOTIFY transcriptionBacklogChanged)
    Q_PROPERTY(double skippedAudioSeconds READ skippedAudioSeconds NOTIFY transcriptionBacklogChanged)
    // The audio with speech of the last call that was never transcribed, kept
    // until the next call starts: skipped while recognition was behind, and
    // cut off by the end of the call (waiting, in recognition, or not yet cut
    // into a chunk). Silence counts in neither.
    Q_PROPERTY(double untranscribedSkippedSeconds READ untranscribedSkippedSeconds NOTIFY transcriptionBacklogChanged)
    Q_PROPERTY(double untranscribedAtEndSeconds READ untranscribedAtEndSeconds NOTIFY transcriptionBacklogChanged)

public:
    // Tuning of the capture and chunk pipeline.
    static constexpr double processInterval = 3.0;         // s between two chunks
    static constexpr qint64 minSamples = 48000;             // both buffers together
    static constexpr qint64 maxBufferSamples = 160000;      // per buffer
    static constexpr double targetSampleRate = 16000.0;
    static constexpr float audioLevelSmoothing = 0.3f;      // weight of the previous level
    static constexpr float audioCaptureThreshold = 0.01f;
    static constexpr double audioCaptureDebounceInterval = 0.1; // s
    static constexpr qint64 speechWindowSamples = 1600;     // 0.1 s, shorter than a word
    static constexpr qint64 minTranscribedSamples = 16000;
    static constexpr int permissionCheckIntervalMs = 3000;
    // Audio waiting for recognition: at most this much is kept (older chunks
    // are skipped), the user is told from the first mark until the backlog is
    // down to the second.
    static constexpr double maxBacklogSeconds = 120.0;
    static constexpr double behindBacklogSeconds = 20.0;
    static constexpr double caughtUpBacklogSeconds = 5.0;
    static inline const QString speechModelName = QStringLiteral("small.en");
    static inline const QString debugAudioName = QStringLiteral("whisper_input");

    using Environment = ZudiControllerEnvironment;

    enum class SpeechModelState { Checking, Downloading, Loading, Ready, Unavailable };
    Q_ENUM(SpeechModelState)

    ZudiController(const QString &userId, TranscriptionViewModel *transcriptionViewModel,
                   SummaryModel *summaryModel = nullptr, Environment environment = {}, QObject *parent = nullptr);
    ~ZudiController() override;

    // Published state.
    const ZudiModel &zudiModel() const { return m_zudiModel; }
    // The backend session hands its copy of the record back through this.
    void setZudiModel(const ZudiModel &model);
    bool isLive() const { return m_isLive; }
    // Every assignment starts (true) or ends (false) a call, even an unchanged
    // one. isLiveChanged() comes first: at an end, zudiModel() still holds
    // the call's start and the id its session received.
    void setIsLive(bool live);
    TranscriptionViewModel *transcriptionViewModel() const { return m_transcriptionViewModel; }
    bool hasRequiredPermissions() const { return m_hasRequiredPermissions; }
    bool isCheckingPermissions() const { return m_isCheckingPermissions; }
    bool isInitializingModels() const { return m_isInitializingModels; }
    bool initializationFailed() const { return m_initializationFailed; }
    QString initializationStatus() const { return m_initializationStatus; }
    double initializationProgress() const { return m_initializationProgress; }
    QString initializationDetail() const { return m_initializationDetail; }
    SpeechModelState speechModelState() const { return m_speechModelState; }
    double speechModelProgress() const { return m_speechModelProgress; }
    QString speechModelError() const { return m_speechModelError; }
    bool usageLimitExceeded() const { return m_usageLimitExceeded; }
    QString usageLimitMessage() const { return m_usageLimitMessage; }
    std::optional<AudioDevice> selectedAudioDevice() const { return m_selectedAudioDevice; }
    QVariant selectedAudioDeviceForQml() const;
    QString captureError() const { return m_captureError; }
    QString sessionNotice() const { return m_sessionNotice; }
    SocketController *socketController() const { return m_socketController; }
    double transcriptionBacklogSeconds() const { return m_transcriptionBacklogSeconds; }
    bool isTranscriptionBehind() const { return m_isTranscriptionBehind; }
    double skippedAudioSeconds() const { return m_skippedAudioSeconds; }
    double untranscribedSkippedSeconds() const { return m_untranscribedSkippedSeconds; }
    double untranscribedAtEndSeconds() const { return m_untranscribedAtEndSeconds; }

    // Sound rather than silence: the Audio tile reads Active above this level.
    static bool isAudible(float level) { return level > audioCaptureThreshold; }
    // Whether any tenth of a second of the samples is audible. Audio without
    // one is silence: it goes to recognition like the rest, but when it is
    // skipped or cut off, nothing the user said is missing.
    static bool holdsSpeech(const std::vector<float> &samples);

    // Calls.
    Q_INVOKABLE void toggleZudi();
    Q_INVOKABLE void startZudi();
    Q_INVOKABLE void stopZudi();
    Q_INVOKABLE void togglePause();
    // The backend reported the usage limit: no new call until the next session.
    void handleUsageLimitExceeded(const QString &message);

    // Backend session.
    Q_INVOKABLE void toggleAgentMode();
    // Sends the agent-mode setting when the backend is connected.
    Q_INVOKABLE void syncAgentMode();
    // The user is chatting in this call.
    Q_INVOKABLE void updateChatActivity();
    // The backend session hands over the record fields it owns; the others
    // (pause, capture, level, chat, duration) stay the controller's.
    void applySessionState(const ZudiModel &session, SocketController::SessionFields fields);
    // The tool configuration of the enabled integrations and the registry's tools.
    std::optional<QString> regenerateToolConfiguration() const;

    // Permissions.
    Q_INVOKABLE void recheckPermissions();
    Q_INVOKABLE void openPrivacySettings();
    // What the last check found missing; everything is there until one says otherwise.
    const CaptureAccess &captureAccess() const { return m_captureAccess; }
    // What openPrivacySettings() opens; empty when it cannot open anything.
    QString privacySettingsName() const;
    // Blocking: run off the main thread.
    bool checkPermissions(bool requestIfNecessary);
    void refreshPermissionStatus(std::function<void()> then = {});
    void applyPermissionResult(bool granted);
    void startPermissionCheckTimer();
    bool isPermissionCheckTimerActive() const;
    void permissionCheckTick();

    // Speech model.
    void initializeModels();
    void reloadSpeechContext();
    // Fetches the model again (anew when its file did not load) and loads it;
    // only while it is Unavailable.
    Q_INVOKABLE void retrySpeechModel();
    std::shared_ptr<SpeechContext> whisperContext() const;

    // Capture; the handlers run on the capture thread.
    void startCapture();
    void stopCapture();
    void handleSystemAudioBuffer(const SampleBuffer &buffer);
    void handleMicrophoneBuffer(const SampleBuffer &buffer);
    std::optional<std::vector<float>> convertToTargetFormat(const SampleBuffer &buffer, bool isSystemAudio);
    // Smooths the level of what is recorded and publishes it.
    void updateAudioLevel(float level);
    void appendSamples(const std::vector<float> &samples, bool isSystemAudio);
    void clearBuffers();
    qsizetype bufferedSamples(bool isSystemAudio) const;

    // Chunks: mixing, loudness, the debug sound file, recognition, cleaning.
    // Mixes the two sources and queues the chunk for recognition in the
    // current call; the work runs on the call's recognition worker.
    void processAudioBuffers(const std::vector<float> &microphone, const std::vector<float> &system);
    static std::vector<float> mixAudio(const std::vector<float> &microphone, const std::vector<float> &system);
    static std::vector<float> normalizeAudio(const std::vector<float> &samples);
    static QByteArray debugAudioBytes(const std::vector<float> &samples);
    void saveDebugAudio(const std::vector<float> &samples, const QString &name) const;
    static std::optional<QString> cleanTranscription(const QString &text);
    static bool containsMeaningfulCharacters(const QString &text);
    static const QStringList &rejectedPhrases();

    // Waits for the capture start/stop and chunk work queued so far.
    void waitForBackgroundWork();
    // Waits for every model load, also those of controllers already gone.
    static void waitForSpeechModelLoads();

Q_SIGNALS:
    void zudiModelChanged();
    void isLiveChanged();
    void hasRequiredPermissionsChanged();
    void isCheckingPermissionsChanged();
    void isInitializingModelsChanged();
    void initializationFailedChanged();
    void initializationStatusChanged();
    void initializationProgressChanged();
    void speechModelChanged();
    void usageLimitExceededChanged();
    void usageLimitMessageChanged();
    void selectedAudioDeviceChanged();
    void captureErrorChanged();
    void sessionNoticeChanged();
    void transcriptionBacklogChanged();
    void captureAccessChanged();
    // A call starts or ends: the chat of the call screen starts afresh.
    void chatResetRequested();

private:
    struct SourceConversion;

    void changeModel(const std::function<void(ZudiModel &)> &change);
    void setHasRequiredPermissions(bool value);
    void setIsCheckingPermissions(bool value);
    void setInitialization(const QString &status, double progress, const QString &detail = QString());
    void setInitializationFailed(bool failed);
    void setIsInitializingModels(bool value);
    void setCaptureError(const QString &text);
    void setCaptureAccess(const CaptureAccess &access);
    void setWhisperContext(std::shared_ptr<SpeechContext> context);
    enum class SpeechModelLoad { Loaded, Missing, Broken };
    // Loads the speech model on the load pool; `done` (on that pool's thread)
    // gets the outcome, Loaded when a context was there or is loading already.
    void loadSpeechContext(std::function<void(SpeechModelLoad)> done);
    std::shared_ptr<ChunkQueue> newChunkQueue();
    // Ends the chunks of the call that is over; their count goes to the log.
    void retireChunkQueue();
    void transcribeChunk(const ChunkQueue::Chunk &chunk, const std::shared_ptr<SpeechContext> &context,
                         const std::atomic<bool> &stop, const std::weak_ptr<ChunkQueue> &queue);
    // Publishes the backlog when it changed, and what the last call left
    // untranscribed.
    void refreshTranscriptionBacklog();
    // Says once per pause when the recognition of what was heard before it
    // has ended: from then on nothing of the call is recognised or sent
    // until the user resumes.
    void reportPausedAndCaughtUp();
    void prepareSpeechModel(bool fetchAgain);
    void finishSpeechModel(SpeechModelLoad outcome, bool prepared);
    QString speechModelProblem(SpeechModelLoad outcome) const;
    void setSpeechModel(SpeechModelState state, double progress, const QString &error);
    void onModelProgress();
    void loadSelectedAudioDevice();
    void onAudioDeviceChanged(const QVariant &device);
    void runStartCapture(quint64 request, const QString &microphoneId);
    void captureFailed(quint64 request, const QString &reason);
    void recordLevel(AudioLevelMeter::Source source, const std::vector<float> &samples);
    void clearBuffersLocked();
    template<typename F>
    void onMainThread(F &&work);
    void setUpBackendSession(const QString &userId, SummaryModel *summaryModel, const QUrl &backendUrl);
    void onConnectStatusChange(bool ready);
    void onSessionLost(const QString &message);
    void setSessionNotice(const QString &notice);
    void resetChatForZudi();
    void sendClientTranscription(const QString &text);

    // Platform.
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<AudioSource> m_audioSource;
    std::shared_ptr<CapturePermissions> m_permissions;
    std::shared_ptr<SpeechModelProvider> m_models;
    std::function<std::shared_ptr<SpeechContext>(const QString &)> m_createSpeechContext;
    AudioDeviceManager *m_audioDevices;
    QString m_debugAudioDirectory;
    ConfigurationManager *m_configuration;

    // Published.
    ZudiModel m_zudiModel;
    bool m_isLive = false;
    QPointer<TranscriptionViewModel> m_transcriptionViewModel;
    bool m_hasRequiredPermissions = false;
    bool m_isCheckingPermissions = false;
    bool m_isInitializingModels = true;
    bool m_initializationFailed = false;
    QString m_initializationStatus = QStringLiteral("Setting up app...");
    double m_initializationProgress = 0.0;
    QString m_initializationDetail;
    SpeechModelState m_speechModelState = SpeechModelState::Checking;
    double m_speechModelProgress = 0.0;
    QString m_speechModelError;
    bool m_usageLimitExceeded = false;
    QString m_usageLimitMessage;
    std::optional<AudioDevice> m_selectedAudioDevice;
    QString m_captureError;
    QString m_sessionNotice;
    CaptureAccess m_captureAccess;

    QTimer *m_permissionCheckTimer = nullptr;

    SocketController *m_socketController = nullptr;

    // The speech context, shared with the current call's chunks.
    mutable QMutex m_contextLock;
    std::shared_ptr<SpeechContext> m_whisperContext;
    bool m_contextLoading = false; // one load at a time: a model is large

    // Capture. Start and stop run one after the other on their own queue, so a
    // stop always finds what an earlier start began.
    QThreadPool m_captureQueue;
    QThreadPool m_chunkPool; // recognition: one worker per call's queue
    QThreadPool m_workPool;  // permission probes
    // Model loads report here; the controller lets go of it when it goes, so a
    // load never holds up a sign-out. The future is the latest load's.
    struct LoadInbox;
    std::shared_ptr<LoadInbox> m_loadInbox;
    QFuture<void> m_speechLoad;
    std::atomic<quint64> m_captureRequest{0};
    std::atomic<bool> m_captureWanted{false};
    std::atomic<bool> m_audioPaused{false};
    std::shared_ptr<CaptureStreamOutput> m_streamOutput;

    std::unique_ptr<SourceConversion> m_systemConversion;
    std::unique_ptr<SourceConversion> m_microphoneConversion;

    mutable QMutex m_audioLock;
    std::vector<float> m_microphoneBuffer;
    std::vector<float> m_systemBuffer;
    QDateTime m_lastProcessTime;
    // The chunks of the current call (of the next one between calls), under
    // m_audioLock. Each call gets its own: an ended call's chunks never run
    // on, nor wait in front of, the next call's.
    std::shared_ptr<ChunkQueue> m_chunks;
    std::atomic<bool> m_backlogRefreshQueued{false};
    double m_transcriptionBacklogSeconds = 0.0;
    bool m_isTranscriptionBehind = false;
    double m_skippedAudioSeconds = 0.0;
    // The queues of the call that ended (every end since the last start), and
    // the audio with speech its end found not yet cut into a chunk; main thread.
    std::vector<std::shared_ptr<ChunkQueue>> m_endedChunks;
    qint64 m_uncutSpeechSamples = 0;
    double m_untranscribedSkippedSeconds = 0.0;
    double m_untranscribedAtEndSeconds = 0.0;
    int m_reportedSkippedChunks = 0;
    bool m_pausedCaughtUpReported = false;

    // Level meter: both sources feed it, from the capture thread or a test's.
    QMutex m_levelLock;
    AudioLevelMeter m_levelMeter;
    float m_smoothedAudioLevel = 0.0f;
    QDateTime m_lastAudioCaptureCheck;
};
