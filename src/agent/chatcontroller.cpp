#include "agent/chatcontroller.h"

#include "account/configurationmanager.h"
#include "agent/activetools.h"
#include "capture/zudicontroller.h"
#include "session/socketcontroller.h"

ChatController::ChatController(QObject *parent) : ChatController(ConfigurationManager::shared(), parent) {}

ChatController::ChatController(ConfigurationManager &configuration, QObject *parent)
    : QObject(parent), m_configuration(configuration), m_chatModel(new ChatViewModel(this))
{
    m_noToolsTimer.setSingleShot(true);
    connect(&m_noToolsTimer, &QTimer::timeout, this, [this] { setShowingNoToolsNotification(false); });
    connect(m_chatModel->messages(), &ChatMessageListModel::countChanged, this, [this] {
        if (hasMessages() == m_hadMessages)
            return;
        m_hadMessages = hasMessages();
        Q_EMIT hasMessagesChanged();
    });
}

ChatController::~ChatController() = default;

void ChatController::setShowingNoToolsNotification(bool showing)
{
    if (!showing)
        m_noToolsTimer.stop();
    if (m_showingNoToolsNotification == showing)
        return;
    m_showingNoToolsNotification = showing;
    Q_EMIT showingNoToolsNotificationChanged();
}

SocketController *ChatController::socketController() const { return m_socketController; }
ZudiController *ChatController::zudiController() const { return m_zudiController; }
void ChatController::setLocalToolManager(LocalToolManager *manager) { m_chatModel->setLocalToolManager(manager); }

void ChatController::setSocketController(SocketController *socketController)
{
    m_chatModel->setSocketController(socketController);
    if (m_socketController == socketController)
        return;
    m_socketController = socketController;
    Q_EMIT socketControllerChanged();
}

void ChatController::setZudiController(ZudiController *zudiController)
{
    if (m_zudiController)
        disconnect(m_zudiController, nullptr, this, nullptr);
    m_chatModel->setZudiController(zudiController);
    const bool changed = m_zudiController != zudiController;
    m_zudiController = zudiController;
    if (zudiController)
        connect(zudiController, &ZudiController::chatResetRequested, this, &ChatController::resetForNewZudi);
    if (changed)
        Q_EMIT zudiControllerChanged();
}

void ChatController::loadChatHistory()
{
    m_chatModel->loadChatHistory();
}

void ChatController::clearChatHistory()
{
    // The conversation on screen empties when the backend confirms with "chatCleared".
    SocketController *socket = m_chatModel->socketController();
    if (socket && socket->isConnected())
        socket->clearChatHistory();
}

void ChatController::toggleAgentMode()
{
    const bool agentModeOn = m_zudiController && m_zudiController->zudiModel().isAgentModeEnabled;
    // Switching off is never refused.
    if (!agentModeOn && activeToolsCount(m_configuration) == 0) {
        setShowingNoToolsNotification(true);
        // A second refusal shows the notice for its own full time.
        m_noToolsTimer.start(m_noToolsDuration);
        return;
    }
    if (!m_zudiController)
        return;
    m_zudiController->toggleAgentMode();
    if (m_zudiController && m_zudiController->zudiModel().isAgentModeEnabled)
        m_zudiController->updateChatActivity();
}

void ChatController::clearError()
{
    QPointer<ChatViewModel> model(m_chatModel);
    QMetaObject::invokeMethod(
        this,
        [model] {
            if (model)
                model->setErrorMessage(std::nullopt);
        },
        Qt::QueuedConnection);
}

void ChatController::resetForNewZudi()
{
    m_chatModel->resetForNewZudi();
    setShowingNoToolsNotification(false);
}
