#pragma once

#include "agent/localtoolmanager.h"
#include "capture/zudicontroller.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class Clock;
class ConfigurationManager;
class PostHogService;
class StatusColors;

// The call control card: starting and ending a call (ending asks first, and
// offers to pause instead), pausing the audio, getting the recording
// permissions granted, and at a glance the call's audio, server connection,
// active tools, duration, microphone and level. A view over the call
// controller; it keeps only its clock tick and whether the end-call
// confirmation shows.
class ZudiControlCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZudiController *controller READ controller WRITE setController NOTIFY controllerChanged)
    // Its tool changes refresh the tools count.
    Q_PROPERTY(LocalToolManager *localToolManager READ localToolManager WRITE setLocalToolManager NOTIFY
                   localToolManagerChanged)

    Q_PROPERTY(bool isLive READ isLive NOTIFY changed)
    // The header's state while live: "Live", or "Paused" in orange.
    Q_PROPERTY(QString liveStatusText READ liveStatusText NOTIFY changed)
    Q_PROPERTY(QColor liveStatusColor READ liveStatusColor NOTIFY changed)
    // The permission block: what is missing for capture, and the button that
    // opens the sound settings when there is one.
    Q_PROPERTY(QString permissionMessage READ permissionMessage NOTIFY changed)
    Q_PROPERTY(QString settingsButtonText READ settingsButtonText NOTIFY changed)
    // The permission block takes the call button's place.
    Q_PROPERTY(bool showsPermissionBlock READ showsPermissionBlock NOTIFY changed)
    Q_PROPERTY(QString callButtonText READ callButtonText NOTIFY changed)
    Q_PROPERTY(QString callButtonSymbol READ callButtonSymbol NOTIFY changed)
    Q_PROPERTY(QColor callButtonColor READ callButtonColor NOTIFY changed)
    Q_PROPERTY(bool callButtonEnabled READ callButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool showsUsageLimitBanner READ showsUsageLimitBanner NOTIFY changed)
    Q_PROPERTY(QString usageLimitMessage READ usageLimitMessage NOTIFY changed)
    Q_PROPERTY(bool showsServerOfflineBanner READ showsServerOfflineBanner NOTIFY changed)
    // The call paused because its backend session could not come back.
    Q_PROPERTY(bool showsSessionNotice READ showsSessionNotice NOTIFY changed)
    Q_PROPERTY(QString sessionNotice READ sessionNotice NOTIFY changed)
    // Recognition has fallen behind the call: how much audio waits, and how
    // much of this call was skipped to keep up.
    Q_PROPERTY(bool showsTranscriptionBehindBanner READ showsTranscriptionBehindBanner NOTIFY changed)
    Q_PROPERTY(QString transcriptionBehindMessage READ transcriptionBehindMessage NOTIFY changed)
    // After a call: how much of its audio was never transcribed.
    Q_PROPERTY(bool showsUntranscribedNotice READ showsUntranscribedNotice NOTIFY changed)
    Q_PROPERTY(QString untranscribedNotice READ untranscribedNotice NOTIFY changed)
    Q_PROPERTY(bool showsPauseButton READ showsPauseButton NOTIFY changed)
    Q_PROPERTY(QString pauseButtonText READ pauseButtonText NOTIFY changed)
    Q_PROPERTY(QString pauseButtonSymbol READ pauseButtonSymbol NOTIFY changed)
    Q_PROPERTY(QColor pauseButtonColor READ pauseButtonColor NOTIFY changed)
    // The four status tiles: icon, title, value, isPositive.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(int activeToolsCount READ activeToolsCount NOTIFY tilesChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY tilesChanged)
    Q_PROPERTY(bool showsMicrophoneRow READ showsMicrophoneRow NOTIFY changed)
    Q_PROPERTY(QString microphoneName READ microphoneName NOTIFY changed)
    Q_PROPERTY(bool microphoneIsDefault READ microphoneIsDefault NOTIFY changed)
    Q_PROPERTY(bool showsAudioLevel READ showsAudioLevel NOTIFY changed)
    // The level the meter shows: the call's, at most about 15 times a second.
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool isCheckingPermissions READ isCheckingPermissions NOTIFY changed)
    Q_PROPERTY(bool showingEndZudiConfirmation READ showingEndZudiConfirmation NOTIFY
                   showingEndZudiConfirmationChanged)

public:
    static constexpr int tickIntervalMs = 1000;
    static inline const QString zudiType = QStringLiteral("Standard");

    explicit ZudiControlCardModel(QObject *parent = nullptr);
    ZudiControlCardModel(PostHogService &analytics, ConfigurationManager &configuration, StatusColors &colors,
                         std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~ZudiControlCardModel() override;

    ZudiController *controller() const { return m_controller; }
    void setController(ZudiController *controller);
    LocalToolManager *localToolManager() const { return m_localToolManager; }
    void setLocalToolManager(LocalToolManager *manager);

    bool isLive() const;
    QString liveStatusText() const;
    QColor liveStatusColor() const;
    QString permissionMessage() const;
    // "Open Volume Control"; empty when nothing can be opened.
    QString settingsButtonText() const;
    static QString permissionMessage(const CaptureAccess &access);
    bool showsPermissionBlock() const;
    QString callButtonText() const;
    QString callButtonSymbol() const;
    QColor callButtonColor() const;
    // Only the start of a call is refused, never its end.
    bool callButtonEnabled() const;
    bool showsUsageLimitBanner() const;
    QString usageLimitMessage() const;
    bool showsServerOfflineBanner() const;
    bool showsSessionNotice() const;
    QString sessionNotice() const;
    bool showsTranscriptionBehindBanner() const;
    QString transcriptionBehindMessage() const;
    bool showsUntranscribedNotice() const;
    QString untranscribedNotice() const;
    bool showsPauseButton() const { return isLive(); }
    QString pauseButtonText() const;
    QString pauseButtonSymbol() const;
    QColor pauseButtonColor() const;
    QVariantList tiles() const;
    // Enabled integrations that can run, and the registry's remote tools.
    int activeToolsCount() const;
    // "mm:ss" of the live call at the last tick; "00:00" without a call or start time.
    QString durationText() const;
    bool showsMicrophoneRow() const;
    QString microphoneName() const;
    bool microphoneIsDefault() const;
    bool showsAudioLevel() const { return isLive(); }
    float audioLevel() const { return m_shownAudioLevel; }
    bool isCheckingPermissions() const;
    bool showingEndZudiConfirmation() const { return m_showingEndZudiConfirmation; }
    QDateTime timerTick() const { return m_timerTick; }

    // The call button: starts a call, or asks before ending one.
    Q_INVOKABLE void toggleZudiAction();
    // The confirmation's buttons; each closes it.
    Q_INVOKABLE void endZudiConfirmed();
    Q_INVOKABLE void pauseInstead();
    Q_INVOKABLE void dismissEndZudiConfirmation();
    Q_INVOKABLE void togglePause();
    // The permission block.
    Q_INVOKABLE void grantPermissionsAction();
    Q_INVOKABLE void openSystemSettings();
    Q_INVOKABLE void refreshPermissions();
    // The clock: it ticks while the duration tile counts a live call.
    void updateTimerTick(const QDateTime &tick);
    bool isClockRunning() const;

Q_SIGNALS:
    void controllerChanged();
    void localToolManagerChanged();
    void changed();
    void tilesChanged();
    void showingEndZudiConfirmationChanged();
    void audioLevelChanged();

private:
    // What the card shows of the call record, besides the level.
    struct ShownRecord {
        bool paused = false;
        bool connected = false;
        bool capturing = false;
        std::optional<QDateTime> start;
    };
    ShownRecord shownRecord() const;
    void followCallRecord();
    void followClock();
    void refreshAudioLevel();
    float callAudioLevel() const;
    void setShowingEndZudiConfirmation(bool showing);
    void refreshToolsCount();
    bool isAudioPaused() const;

    PostHogService &m_analytics;
    ConfigurationManager &m_configuration;
    StatusColors &m_colors;
    std::shared_ptr<Clock> m_clock;
    QPointer<ZudiController> m_controller;
    QPointer<LocalToolManager> m_localToolManager;
    QDateTime m_timerTick;
    QTimer m_tick{this};
    // Holds back a level that comes sooner than the meter's interval.
    QTimer m_levelRefresh{this};
    float m_shownAudioLevel = 0.0f;
    ShownRecord m_shownRecord;
    int m_activeToolsCount = 0;
    bool m_showingEndZudiConfirmation = false;
};
