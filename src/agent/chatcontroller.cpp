/*
 * Carries out the chat box's actions over one ChatViewModel that it owns, passing the socket
 * controller, call controller and tool manager through to it. toggleAgentMode() checks the active
 * tool count before switching agent mode on; when there are none, it raises a timed notice that
 * m_noToolsTimer clears. The call controller's chatResetRequested() is connected to
 * resetForNewZudi(), which resets the model and hides the notice.
 */
#include "agent/chatcontroller.h"

#include "account/configurationmanager.h"
#include "agent/activetools.h"
#include "capture/zudicontroller.h"
#include "session/socketcontroller.h"

#include <QPointer>

ChatController::ChatController(QObject *parent) : ChatController(ConfigurationManager::shared(), parent) {}

ChatController::ChatController(ConfigurationManager &configuration, QObject *parent)
    : QObject(parent), m_configuration(configuration), m_chatModel(new ChatViewModel(this))
{
    m_noToolsTimer.setSingleShot(true);
    connect(&m_noToolsTimer, &QTimer::timeout, this, [this] { setShowingNoToolsNotification(false); });
    // hasMessagesChanged fires only when the list goes from empty to non-empty or back, not on
    // every change of count.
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
    // Hiding stops the timer, so a leftover timeout cannot hide a notice that is shown again later
    // without a restart.
    if (!showing)
        m_noToolsTimer.stop();
    if (m_showingNoToolsNotification == showing)
        return;
    m_showingNoToolsNotification = showing;
    Q_EMIT showingNoToolsNotificationChanged();
}

SocketController *ChatController::socketController() const { return m_chatModel->socketController(); }
ZudiController *ChatController::zudiController() const { return m_chatModel->zudiController(); }
void ChatController::setLocalToolManager(LocalToolManager *manager) { m_chatModel->setLocalToolManager(manager); }

void ChatController::setSocketController(SocketController *socketController)
{
    // Compared before handing over, because afterwards the model already returns the new
    // controller.
    const bool changed = m_chatModel->socketController() != socketController;
    m_chatModel->setSocketController(socketController);
    if (changed)
        Q_EMIT socketControllerChanged();
}

void ChatController::setZudiController(ZudiController *zudiController)
{
    ZudiController *previous = m_chatModel->zudiController();
    // Only this object's connections to the previous controller are cut, so its
    // chatResetRequested() no longer resets this chat.
    if (previous)
        disconnect(previous, nullptr, this, nullptr);
    m_chatModel->setZudiController(zudiController);
    if (zudiController)
        connect(zudiController, &ZudiController::chatResetRequested, this, &ChatController::resetForNewZudi);
    if (previous != zudiController)
        Q_EMIT zudiControllerChanged();
}

void ChatController::loadChatHistory()
{
    m_chatModel->loadChatHistory();
}

void ChatController::loadChatHistoryForNewSession()
{
    m_chatModel->loadChatHistoryForNewSession();
}

void ChatController::clearChatHistory()
{
    // The conversation on screen empties when the backend confirms with "chatCleared".
    SocketController *socket = socketController();
    if (socket && socket->isConnected())
        socket->clearChatHistory();
}

void ChatController::toggleAgentMode()
{
    ZudiController *call = zudiController();
    const bool agentModeOn = call && call->zudiModel().isAgentModeEnabled;
    // Switching off is never refused.
    if (!agentModeOn && activeToolsCount(m_configuration) == 0) {
        setShowingNoToolsNotification(true);
        // A second refusal shows the notice for its own full time.
        m_noToolsTimer.start(m_noToolsDuration);
        return;
    }
    // With tools available but no call linked, the toggle does nothing.
    if (!call)
        return;
    call->toggleAgentMode();
    // Chat activity is reported only when the toggle has left agent mode on.
    if (call->zudiModel().isAgentModeEnabled)
        call->updateChatActivity();
}

void ChatController::clearError()
{
    // The clearing is queued and guarded, so nothing happens if the model is destroyed before the
    // event loop reaches it.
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
