#include "ui/livecall/livecallscreen.h"

#include "account/posthogservice.h"
#include "agent/chatcontroller.h"
#include "capture/zudicontroller.h"

LiveCallScreen::LiveCallScreen(QObject *parent) : LiveCallScreen(PostHogService::shared(), parent) {}

LiveCallScreen::LiveCallScreen(PostHogService &analytics, QObject *parent)
    : QObject(parent), m_analytics(analytics)
{
}

LiveCallScreen::~LiveCallScreen() = default;

void LiveCallScreen::setZudiController(ZudiController *controller)
{
    if (m_zudiController == controller)
        return;
    m_zudiController = controller;
    if (m_ownDrafts)
        m_ownDrafts->setZudiController(controller);
    Q_EMIT zudiControllerChanged();
    // Another call controller may bring another session: hook the chat up
    // again, but only once the page is on screen and only for a real change.
    if (m_appeared && currentSocketController() != m_lastSocketController)
        setupChatController();
}

void LiveCallScreen::setLocalToolManager(LocalToolManager *manager)
{
    if (m_localToolManager == manager)
        return;
    m_localToolManager = manager;
    Q_EMIT localToolManagerChanged();
}

void LiveCallScreen::setExternalChatController(ChatController *controller)
{
    if (m_externalChatController == controller)
        return;
    m_externalChatController = controller;
    Q_EMIT activeChatControllerChanged();
}

ChatController *LiveCallScreen::activeChatController()
{
    if (m_externalChatController)
        return m_externalChatController;
    if (!m_internalChatController)
        m_internalChatController = new ChatController(this);
    return m_internalChatController;
}

LiveCallDrafts *LiveCallScreen::drafts()
{
    if (m_drafts)
        return m_drafts;
    if (!m_ownDrafts) {
        m_ownDrafts = new LiveCallDrafts(this);
        m_ownDrafts->setZudiController(m_zudiController);
    }
    return m_ownDrafts;
}

void LiveCallScreen::setDrafts(LiveCallDrafts *drafts)
{
    if (m_drafts == drafts)
        return;
    m_drafts = drafts;
    Q_EMIT draftsChanged();
}

SocketController *LiveCallScreen::currentSocketController() const
{
    return m_zudiController ? m_zudiController->socketController() : nullptr;
}

void LiveCallScreen::setupChatController()
{
    ChatController *chat = activeChatController();
    chat->setLocalToolManager(m_localToolManager);
    SocketController *socket = currentSocketController();
    m_lastSocketController = socket;
    if (!socket)
        return;
    chat->setSocketController(socket);
    // Also hands the call controller to the chat's view model and follows the
    // call controller's chat reset at the start and end of a call.
    chat->setZudiController(m_zudiController);
}

void LiveCallScreen::handleAppear()
{
    m_appeared = true;
    setupChatController();
    m_analytics.trackScreenView(screenName);
}
