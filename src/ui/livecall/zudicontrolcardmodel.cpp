/*
 * Drives the call control card: the start/end and pause buttons, the permission block, the
 * banners, the status tiles, the microphone row and the audio meter, all read from the controller
 * set on it. Controller signals are routed by cost. Most just re-emit changed, but record changes
 * go through followCallRecord, which compares a snapshot of the fields the card shows and emits
 * only for what moved, because the record also changes with every meter level. A repeating tick
 * advances the duration tile only while a live call has a start time, and a single-shot timer
 * throttles meter updates. Starting, ending and pausing are reported to analytics before the
 * controller is toggled, and ending first passes through a confirmation flag.
 */
#include "ui/livecall/zudicontrolcardmodel.h"

#include "account/configurationmanager.h"
#include "account/posthogservice.h"
#include "theme/statuscolors.h"
#include "agent/activetools.h"
#include "agent/localtoolmanager.h"
#include "capture/audiodevice.h"
#include "capture/zudicontroller.h"
#include "platform/clock.h"
#include "ui/livecall/livecallformat.h"
#include "ui/main/statuswidgets.h"

#include <QVariantMap>

// This constructor uses the shared analytics and configuration services and the system clock. The
// second constructor takes all of them as arguments so they can be substituted.
ZudiControlCardModel::ZudiControlCardModel(QObject *parent)
    : ZudiControlCardModel(PostHogService::shared(), ConfigurationManager::shared(),
                           *StatusColors::create(nullptr, nullptr), std::make_shared<SystemClock>(), parent)
{
}

ZudiControlCardModel::ZudiControlCardModel(PostHogService &analytics, ConfigurationManager &configuration,
                                           StatusColors &colors, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent),
      m_analytics(analytics),
      m_configuration(configuration),
      m_colors(colors),
      m_clock(std::move(clock)),
      m_timerTick(m_clock->now())
{
    connect(&m_colors, &StatusColors::changed, this, &ZudiControlCardModel::changed);
    // Any of the three configuration signals recounts the active tools. refreshToolsCount emits
    // tilesChanged only when the number actually changed.
    connect(&m_configuration, &ConfigurationManager::integrationsConfigChanged, this,
            &ZudiControlCardModel::refreshToolsCount);
    connect(&m_configuration, &ConfigurationManager::integrationsChanged, this,
            &ZudiControlCardModel::refreshToolsCount);
    connect(&m_configuration, &ConfigurationManager::toolConfigChanged, this,
            &ZudiControlCardModel::refreshToolsCount);
    // The count is read at construction, so the Tools tile is right before any signal fires. The
    // leading :: selects the free function rather than this class's accessor of the same name.
    m_activeToolsCount = int(::activeToolsCount(m_configuration));

    // The card's clock: it advances the duration tile while a call is
    // counted there. Without one the tile stands at "00:00" and the clock
    // waits: an idle window is not woken for a tile that cannot change.
    m_tick.setInterval(tickIntervalMs);
    // Each tick moves m_timerTick to now, which emits tilesChanged only if the duration text
    // changed. followClock then stops the tick if the call ended or lost its start time.
    connect(&m_tick, &QTimer::timeout, this, [this] {
        updateTimerTick(m_clock->now());
        followClock();
    });

    // A level shows at once, unless the last one showed less than an
    // interval ago: then the latest shows when the interval is over.
    m_levelRefresh.setSingleShot(true);
    m_levelRefresh.setInterval(StatusWidgets::levelRefreshIntervalMs);
    connect(&m_levelRefresh, &QTimer::timeout, this, &ZudiControlCardModel::refreshAudioLevel);
}

ZudiControlCardModel::~ZudiControlCardModel() = default;

// Everything on the card depends on the controller. So after reconnecting, it retakes the record
// snapshot, starts or stops the clock, emits all three change signals and pushes the meter level.
// It does all of this even when the new controller is null.
void ZudiControlCardModel::setController(ZudiController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        // Each of these signals just re-emits changed, the card's general refresh, with no
        // filtering.
        for (auto signal : {&ZudiController::isLiveChanged,
                            &ZudiController::hasRequiredPermissionsChanged,
                            &ZudiController::isCheckingPermissionsChanged,
                            &ZudiController::usageLimitExceededChanged, &ZudiController::usageLimitMessageChanged,
                            &ZudiController::selectedAudioDeviceChanged, &ZudiController::sessionNoticeChanged,
                            &ZudiController::transcriptionBacklogChanged}) {
            connect(controller, signal, this, &ZudiControlCardModel::changed);
        }
        connect(controller, &ZudiController::captureAccessChanged, this, &ZudiControlCardModel::changed);
        // Record changes go through the field-by-field filter instead of straight to changed,
        // because the record also changes with every meter level.
        connect(controller, &ZudiController::zudiModelChanged, this, &ZudiControlCardModel::followCallRecord);
        connect(controller, &ZudiController::isLiveChanged, this, &ZudiControlCardModel::followClock);
        // A change in the live state also relabels the clock tile and blanks the Audio tile, hence
        // the tiles signal.
        connect(controller, &ZudiController::isLiveChanged, this, &ZudiControlCardModel::tilesChanged);
        // A call that ended has nothing left to confirm.
        connect(controller, &ZudiController::isLiveChanged, this, [this] {
            if (!isLive())
                setShowingEndZudiConfirmation(false);
        });
    }
    // The snapshot is retaken here so that the next followCallRecord compares against the new
    // controller's record, not the old one's.
    m_shownRecord = shownRecord();
    followClock();
    Q_EMIT controllerChanged();
    Q_EMIT changed();
    Q_EMIT tilesChanged();
    refreshAudioLevel();
}

ZudiControlCardModel::ShownRecord ZudiControlCardModel::shownRecord() const
{
    if (!m_controller)
        return {};
    const ZudiModel &record = m_controller->zudiModel();
    return {record.isAudioPaused, record.wsIsConnected, record.isAudioCapturing, record.startTime};
}

void ZudiControlCardModel::followCallRecord()
{
    // The record changes with every level of the meter: the level goes to
    // the meter alone, and the rest of the card hears of what it shows.
    const ShownRecord record = shownRecord();
    // For example, a change that moves only the meter leaves paused, connected, capturing and
    // start equal, so no flag is set and only the level path below runs. A pause flips status,
    // which emits both changed and tilesChanged.
    const bool status = record.paused != m_shownRecord.paused || record.connected != m_shownRecord.connected;
    const bool started = record.start != m_shownRecord.start;
    const bool tiles = status || record.capturing != m_shownRecord.capturing || started;
    m_shownRecord = record;
    // A new start time re-evaluates the clock, so a call that gains its start time begins counting
    // at once.
    if (started)
        followClock();
    if (status)
        Q_EMIT changed();
    if (tiles)
        Q_EMIT tilesChanged();
    // While the throttle timer runs, the level is left for its timeout to pick up. Otherwise the
    // new level shows now and the timer starts.
    if (!m_levelRefresh.isActive())
        refreshAudioLevel();
}

// Swapping managers drops the old manager's connections. The count is refreshed in every case,
// because only the configuration decides the count.
void ZudiControlCardModel::setLocalToolManager(LocalToolManager *manager)
{
    if (m_localToolManager == manager)
        return;
    if (m_localToolManager)
        disconnect(m_localToolManager, nullptr, this, nullptr);
    m_localToolManager = manager;
    if (manager)
        connect(manager, &LocalToolManager::toolsUpdatedChanged, this, &ZudiControlCardModel::refreshToolsCount);
    Q_EMIT localToolManagerChanged();
    refreshToolsCount();
}

void ZudiControlCardModel::refreshToolsCount()
{
    const int count = int(::activeToolsCount(m_configuration));
    // An unchanged count emits nothing, so repeated configuration signals do not redraw the tiles.
    if (count == m_activeToolsCount)
        return;
    m_activeToolsCount = count;
    Q_EMIT tilesChanged();
}

bool ZudiControlCardModel::isLive() const
{
    return m_controller && m_controller->isLive();
}

QString ZudiControlCardModel::liveStatusText() const
{
    return LiveCallFormat::liveStateText(isAudioPaused());
}

QColor ZudiControlCardModel::liveStatusColor() const
{
    return m_colors.tone(LiveCallFormat::liveStateTone(isAudioPaused()));
}

// The function is static, so any CaptureAccess value can be described. A missing sound server
// overrides everything else. Otherwise each missing input adds one sentence, joined by spaces, and
// with nothing missing the text describes how recording works. For example, refused system audio
// with an empty reason plus no microphone gives the default refusal sentence followed by the
// microphone sentence.
QString ZudiControlCardModel::permissionMessage(const CaptureAccess &access)
{
    if (!access.soundServer)
        return QStringLiteral("No sound server answers: Lumenquay records calls through PulseAudio or PipeWire. "
                              "Start it, then refresh.");
    QStringList missing;
    if (!access.systemAudio) {
        const QString refusal = access.systemAudioRefusal.isEmpty()
                                    ? QStringLiteral("The sound server's output cannot be recorded")
                                    : access.systemAudioRefusal;
        missing << refusal + QStringLiteral(", so the other side of the call cannot be recorded.");
    }
    if (!access.microphone)
        missing << QStringLiteral("No microphone was found: connect one or enable it in the sound settings.");
    if (missing.isEmpty())
        return QStringLiteral("Lumenquay records the call through the sound server: the monitor of its output "
                              "and a microphone.");
    return missing.join(QLatin1Char(' '));
}

QString ZudiControlCardModel::permissionMessage() const
{
    // Without a controller, the message is built from a default-constructed CaptureAccess.
    return permissionMessage(m_controller ? m_controller->captureAccess() : CaptureAccess{});
}

QString ZudiControlCardModel::settingsButtonText() const
{
    const QString name = m_controller ? m_controller->privacySettingsName() : QString();
    // An empty settings name gives empty button text rather than a bare "Open ".
    return name.isEmpty() ? QString() : QStringLiteral("Open ") + name;
}

bool ZudiControlCardModel::isAudioPaused() const
{
    return m_controller && m_controller->zudiModel().isAudioPaused;
}

bool ZudiControlCardModel::showsPermissionBlock() const
{
    // Having no controller counts as missing permissions, so the block shows until a controller is
    // set and reports the permissions.
    return !m_controller || !m_controller->hasRequiredPermissions();
}

QString ZudiControlCardModel::callButtonText() const
{
    return isLive() ? QStringLiteral("End Zudi") : QStringLiteral("Start Zudi");
}

QString ZudiControlCardModel::callButtonSymbol() const
{
    return isLive() ? QStringLiteral("phone.down.fill") : QStringLiteral("phone.fill");
}

QColor ZudiControlCardModel::callButtonColor() const
{
    // The button is red while live, gray when the usage limit blocks a new call, and green
    // otherwise. A live call stays red even past the limit.
    if (isLive())
        return m_colors.statusRed();
    if (showsUsageLimitBanner())
        return m_colors.tone(StatusColors::Tone::Gray);
    return m_colors.statusGreen();
}

bool ZudiControlCardModel::callButtonEnabled() const
{
    // The button is disabled only when the limit is exceeded and no call is live, so a running
    // call can always be ended.
    return !(showsUsageLimitBanner() && !isLive());
}

bool ZudiControlCardModel::showsUsageLimitBanner() const
{
    return m_controller && m_controller->usageLimitExceeded();
}

QString ZudiControlCardModel::usageLimitMessage() const
{
    return m_controller ? m_controller->usageLimitMessage() : QString();
}

// This and the two banners below dereference m_controller only after isLive, which already
// requires a controller.
bool ZudiControlCardModel::showsServerOfflineBanner() const
{
    // The session notice says more than "offline" and replaces it.
    return isLive() && !m_controller->zudiModel().wsIsConnected && !showsSessionNotice();
}

bool ZudiControlCardModel::showsSessionNotice() const
{
    return isLive() && !m_controller->sessionNotice().isEmpty();
}

QString ZudiControlCardModel::sessionNotice() const
{
    return showsSessionNotice() ? m_controller->sessionNotice() : QString();
}

bool ZudiControlCardModel::showsTranscriptionBehindBanner() const
{
    return isLive() && m_controller->isTranscriptionBehind();
}

QString ZudiControlCardModel::transcriptionBehindMessage() const
{
    if (!m_controller)
        return QString();
    // The backlog is rounded to whole seconds. Skipped audio is appended only when it rounds to at
    // least one second: for example, 12.4 and 0.4 give "12 s of audio waiting" with no skipped
    // part.
    QString text = QStringLiteral("Transcription is behind: %1 s of audio waiting")
                       .arg(qRound(m_controller->transcriptionBacklogSeconds()));
    if (const int skipped = qRound(m_controller->skippedAudioSeconds()); skipped > 0)
        text += QStringLiteral(", %1 s skipped").arg(skipped);
    return text;
}

bool ZudiControlCardModel::showsUntranscribedNotice() const
{
    return !untranscribedNotice().isEmpty();
}

QString ZudiControlCardModel::untranscribedNotice() const
{
    // The notice exists only after a call. While a call is live, or without a controller, there is
    // nothing to report.
    if (!m_controller || isLive())
        return QString();
    // Under a second rounds to nothing worth saying; the total is the sum of
    // the parts as shown.
    const int skipped = qRound(m_controller->untranscribedSkippedSeconds());
    const int atEnd = qRound(m_controller->untranscribedAtEndSeconds());
    // The verb is singular only for exactly one second.
    const QString endedBefore = (atEnd == 1 ? QStringLiteral("the call ended before the last %1 s was transcribed")
                                            : QStringLiteral("the call ended before the last %1 s were transcribed"))
                                    .arg(atEnd);
    // For example, 3 s skipped and 2 s at the end give "5 s ... 3 s skipped ..." followed by the
    // ending clause with "were".
    if (skipped > 0 && atEnd > 0)
        return QStringLiteral("%1 s of the last call's audio was not transcribed: %2 s skipped while recognition "
                              "could not keep up, and ")
                   .arg(skipped + atEnd)
                   .arg(skipped)
               + endedBefore;
    if (skipped > 0)
        return QStringLiteral("%1 s of the last call's audio was not transcribed: recognition could not keep up")
            .arg(skipped);
    // When it stands alone, the ending clause is capitalised to start the sentence.
    if (atEnd > 0)
        return endedBefore.at(0).toUpper() + endedBefore.mid(1);
    return QString();
}

QString ZudiControlCardModel::pauseButtonText() const
{
    return isAudioPaused() ? QStringLiteral("Resume Audio") : QStringLiteral("Pause Audio");
}

QString ZudiControlCardModel::pauseButtonSymbol() const
{
    return isAudioPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QColor ZudiControlCardModel::pauseButtonColor() const
{
    return isAudioPaused() ? m_colors.statusGreen() : m_colors.statusOrange();
}

int ZudiControlCardModel::activeToolsCount() const
{
    return m_activeToolsCount;
}

QString ZudiControlCardModel::durationText() const
{
    // The text is "00:00" when no call is live or the record has no start. Otherwise it spans from
    // the start to the last tick, not to now, so it moves only when the clock ticks.
    if (!isLive() || !m_controller->zudiModel().startTime)
        return QStringLiteral("00:00");
    return LiveCallFormat::formatDuration(*m_controller->zudiModel().startTime, m_timerTick);
}

QVariantList ZudiControlCardModel::tiles() const
{
    // The call record keeps the last level of a call that ended: without a
    // call nothing is being captured.
    const bool capturing = isLive() && m_controller->zudiModel().isAudioCapturing;
    // Unlike capturing, the connected flag does not require a live call.
    const bool connected = m_controller && m_controller->zudiModel().wsIsConnected;
    auto tile = [](const QString &icon, const QString &title, const QString &value, bool positive) {
        return QVariantMap{{QStringLiteral("icon"), icon},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("isPositive"), positive}};
    };
    // The four tiles come in a fixed order. The clock tile is titled Ready outside a call and is
    // always marked positive.
    return {
        tile(QStringLiteral("waveform"), QStringLiteral("Audio"),
             capturing ? QStringLiteral("Active") : QStringLiteral("Silent"), capturing),
        tile(QStringLiteral("network"), QStringLiteral("Server"),
             connected ? QStringLiteral("Connected") : QStringLiteral("Offline"), connected),
        tile(QStringLiteral("gearshape.fill"), QStringLiteral("Tools"),
             QString::number(m_activeToolsCount) + QStringLiteral(" Active"), m_activeToolsCount > 0),
        tile(QStringLiteral("clock"), isLive() ? QStringLiteral("Duration") : QStringLiteral("Ready"), durationText(),
             true),
    };
}

bool ZudiControlCardModel::showsMicrophoneRow() const
{
    return m_controller && m_controller->selectedAudioDevice().has_value();
}

QString ZudiControlCardModel::microphoneName() const
{
    // The device is dereferenced only after showsMicrophoneRow confirmed that one is selected.
    return showsMicrophoneRow() ? m_controller->selectedAudioDevice()->displayName() : QString();
}

bool ZudiControlCardModel::microphoneIsDefault() const
{
    return showsMicrophoneRow() && m_controller->selectedAudioDevice()->isDefault;
}

float ZudiControlCardModel::callAudioLevel() const
{
    return m_controller ? m_controller->zudiModel().audioLevel : 0.0f;
}

void ZudiControlCardModel::refreshAudioLevel()
{
    const float level = callAudioLevel();
    // This is an exact float comparison: any change in level is shown, and an equal level neither
    // emits nor restarts the throttle.
    if (level == m_shownAudioLevel)
        return;
    m_shownAudioLevel = level;
    Q_EMIT audioLevelChanged();
    // Starting the single-shot timer opens the throttle window. followCallRecord skips levels
    // while the timer runs, and its timeout shows whatever level is current then.
    m_levelRefresh.start();
}

bool ZudiControlCardModel::isCheckingPermissions() const
{
    return m_controller && m_controller->isCheckingPermissions();
}

void ZudiControlCardModel::setShowingEndZudiConfirmation(bool showing)
{
    if (m_showingEndZudiConfirmation == showing)
        return;
    m_showingEndZudiConfirmation = showing;
    Q_EMIT showingEndZudiConfirmationChanged();
}

void ZudiControlCardModel::toggleZudiAction()
{
    // While live, this only raises the confirmation; ending happens in endZudiConfirmed. When not
    // live and enabled, it records the start and then toggles.
    if (!m_controller || !callButtonEnabled())
        return;
    if (isLive()) {
        setShowingEndZudiConfirmation(true);
        return;
    }
    m_analytics.trackZudiStarted(zudiType);
    m_controller->toggleZudi();
}

void ZudiControlCardModel::endZudiConfirmed()
{
    setShowingEndZudiConfirmation(false);
    // Toggling a call that already ended would start a new one.
    if (!isLive())
        return;
    // The duration is in seconds, from the record's start to the clock's now, and 0 when there was
    // no start. For example, 90 500 ms gives 90.5.
    double duration = 0.0;
    if (const std::optional<QDateTime> &start = m_controller->zudiModel().startTime)
        duration = double(start->msecsTo(m_clock->now())) / 1000.0;
    // This is tracked before toggling, reading the start time of the call being ended.
    m_analytics.trackZudiEnded(zudiType, duration);
    m_controller->toggleZudi();
}

void ZudiControlCardModel::pauseInstead()
{
    setShowingEndZudiConfirmation(false);
    // The dialog closes even when nothing is toggled. An already paused call stays paused rather
    // than being resumed.
    if (!m_controller || isAudioPaused())
        return;
    m_analytics.capture(QStringLiteral("Audio Paused"), {{QStringLiteral("source"), QStringLiteral("end_zudi_dialog")}});
    m_controller->togglePause();
}

void ZudiControlCardModel::dismissEndZudiConfirmation()
{
    setShowingEndZudiConfirmation(false);
}

void ZudiControlCardModel::togglePause()
{
    if (!m_controller)
        return;
    // The event names the action the press performs. It is read before the toggle flips the paused
    // state.
    const QString event = isAudioPaused() ? QStringLiteral("Audio Resumed") : QStringLiteral("Audio Paused");
    m_analytics.capture(event, {{QStringLiteral("source"), QStringLiteral("zudi_control_card")}});
    m_controller->togglePause();
}

void ZudiControlCardModel::grantPermissionsAction()
{
    if (m_controller)
        m_controller->toggleZudi();
}

void ZudiControlCardModel::openSystemSettings()
{
    if (m_controller)
        m_controller->openPrivacySettings();
}

void ZudiControlCardModel::refreshPermissions()
{
    // The request is ignored while a check is already running, so repeated presses do not start
    // another check.
    if (m_controller && !m_controller->isCheckingPermissions())
        m_controller->recheckPermissions();
}

bool ZudiControlCardModel::isClockRunning() const
{
    return m_tick.isActive();
}

void ZudiControlCardModel::followClock()
{
    // Counting needs a live call with a start time. The timer is touched only when that changes,
    // so repeated calls do nothing.
    const bool counting = isLive() && m_controller->zudiModel().startTime.has_value();
    if (counting == m_tick.isActive())
        return;
    if (!counting) {
        m_tick.stop();
        return;
    }
    // The tile shows the call's time from its first moment, not from the
    // last tick before the clock waited.
    updateTimerTick(m_clock->now());
    m_tick.start();
}

void ZudiControlCardModel::updateTimerTick(const QDateTime &tick)
{
    // The text shown before and after the tick moves is compared, so ticks that leave the
    // displayed duration unchanged emit nothing.
    const QString before = durationText();
    m_timerTick = tick;
    if (durationText() != before)
        Q_EMIT tilesChanged();
}
