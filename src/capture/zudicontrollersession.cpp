// The call controller's side of the backend session: the session itself, its
// tool configuration, agent mode, chat activity and the chat reset.
#include "account/configurationmanager.h"
#include "capture/zudicontroller.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "session/socketcontroller.h"
#include "session/summarymodel.h"

void ZudiController::setUpBackendSession(const QString &userId, SummaryModel *summaryModel, const QUrl &backendUrl)
{
    // Without a usable backend address the calls stay on the device.
    if (!backendUrl.isValid() || backendUrl.scheme().isEmpty() || backendUrl.host().isEmpty())
        return;

    // The configuration is loaded before the SocketController is built, because its initial tool
    // configuration is generated from it.
    m_configuration->loadConfiguration();
    // The SocketController is parented to this controller, so Qt deletes it along with the
    // controller.
    m_socketController = new SocketController(backendUrl, userId, regenerateToolConfiguration(), this);
    connect(m_socketController, &SocketController::sessionStateChanged, this, &ZudiController::applySessionState);
    connect(m_socketController, &SocketController::usageLimitExceeded, this,
            &ZudiController::handleUsageLimitExceeded);
    connect(m_socketController, &SocketController::sessionLost, this,
            [this](SocketController::SessionLoss, const QString &message) { onSessionLost(message); });
    if (m_transcriptionViewModel)
        connect(m_socketController, &SocketController::transcriptionArrived, m_transcriptionViewModel,
                &TranscriptionViewModel::handleTranscription);

    QPointer<ZudiController> self(this);
    // These callbacks are stored in the configuration manager. The QPointer lets them do nothing
    // once this controller has been destroyed.
    m_configuration->setOnIntegrationsChange([self](const QStringList &) {
        if (!self || !self->m_socketController)
            return;
        if (const std::optional<QString> configuration = self->regenerateToolConfiguration())
            self->m_socketController->updateLocalToolsConfiguration(*configuration);
    });
    m_configuration->setOnToolConfigChange([self](const QString &configuration) {
        if (self && self->m_socketController)
            self->m_socketController->updateLocalToolsConfiguration(configuration);
    });

    if (summaryModel) {
        summaryModel->setSocketController(m_socketController);
        Console::print(QStringLiteral("🔧 Setting up summary model socket listeners"));
        QPointer<SummaryModel> model(summaryModel);
        // The connection status is cleared through the event loop instead of directly. The
        // QPointer covers the case where the model is destroyed before the queued call runs.
        QMetaObject::invokeMethod(
            summaryModel, [model] {
                if (model)
                    model->setConnectionStatus(QString());
            },
            Qt::QueuedConnection);
        m_socketController->setSummaryModel(summaryModel);
    }
}

std::optional<QString> ZudiController::regenerateToolConfiguration() const
{
    // A nullopt result makes every caller skip the update instead of sending an empty
    // configuration.
    return m_configuration->integrationsConfig().generateWebSocketConfig(m_configuration->localToolManager());
}

void ZudiController::onConnectStatusChange(bool ready)
{
    if (!ready || !m_socketController)
        return;
    // Each time the connection becomes ready the tool configuration is rebuilt and resent, so the
    // backend always gets the current one.
    if (const std::optional<QString> configuration = regenerateToolConfiguration())
        m_socketController->updateLocalToolsConfiguration(*configuration);
}

void ZudiController::resetChatForZudi()
{
    Q_EMIT chatResetRequested();
}

void ZudiController::toggleAgentMode()
{
    // The model is copied, edited and then passed to setZudiModel, as in the other updaters here.
    // syncAgentMode runs afterwards so that it reads the toggled value.
    ZudiModel model = m_zudiModel;
    model.isAgentModeEnabled = !model.isAgentModeEnabled;
    setZudiModel(model);
    syncAgentMode();
}

void ZudiController::syncAgentMode()
{
    // While disconnected nothing is sent, and the local toggle stays only in m_zudiModel.
    if (m_socketController && m_socketController->isConnected())
        m_socketController->updateAgentMode(m_zudiModel.isAgentModeEnabled, m_zudiModel.agentSuggestionIntervalMs);
}

void ZudiController::updateChatActivity()
{
    ZudiModel model = m_zudiModel;
    model.hasActiveChat = true;
    model.lastChatActivity = m_clock->now();
    setZudiModel(model);
}

void ZudiController::applySessionState(const ZudiModel &session, SocketController::SessionFields fields)
{
    using Field = SocketController::SessionField;
    // Only fields flagged in fields are copied. With Connected|Live, for instance, the connection
    // id, start time and agent settings keep their local values.
    ZudiModel model = m_zudiModel;
    if (fields & Field::Connected)
        model.wsIsConnected = session.wsIsConnected;
    if (fields & Field::ConnectionId)
        model.wsConnectionId = session.wsConnectionId;
    if (fields & Field::Live)
        model.isLive = session.isLive;
    // Only fills a missing start: a call that ended meanwhile keeps none.
    if ((fields & Field::StartTime) && !model.startTime && m_isLive)
        model.startTime = session.startTime;
    if (fields & Field::AgentMode) {
        model.isAgentModeEnabled = session.isAgentModeEnabled;
        model.agentSuggestionIntervalMs = session.agentSuggestionIntervalMs;
    }
    setZudiModel(model);
}

void ZudiController::sendClientTranscription(const QString &text)
{
    // Kept by the session while it is down, and sent when it is back.
    if (m_socketController && m_isLive)
        m_socketController->deliverClientTranscription(text, 0.95);
}

// Capturing on while nothing can reach the backend would lose the call's
// text without a word: the call pauses and says why until the user resumes
// (which tries the session again) or ends it.
void ZudiController::onSessionLost(const QString &message)
{
    if (!m_isLive)
        return;
    Console::print(QStringLiteral("⏸️ [ZudiController] Call paused: ") + message);
    // The pause, the buffer clearing and the report happen only on the first loss while the call
    // is unpaused. The notice is updated on every loss.
    if (!m_zudiModel.isAudioPaused) {
        changeModel([](ZudiModel &m) { m.isAudioPaused = true; });
        clearBuffers();
        // The flag is reset before the report so that this pause gets reported afresh.
        m_pausedCaughtUpReported = false;
        reportPausedAndCaughtUp();
    }
    setSessionNotice(message);
}

void ZudiController::setSessionNotice(const QString &notice)
{
    // An unchanged notice emits nothing, so repeated losses with the same message do not signal
    // listeners again.
    if (m_sessionNotice == notice)
        return;
    m_sessionNotice = notice;
    Q_EMIT sessionNoticeChanged();
}
