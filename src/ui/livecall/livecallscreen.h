#pragma once

#include "agent/chatcontroller.h"
#include "agent/localtoolmanager.h"
#include "capture/zudicontroller.h"
#include "ui/chat/commentsmodel.h"
#include "ui/livecall/livecalldrafts.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class PostHogService;
class SocketController;

// The live call page: ties the chat to the call (the session's socket
// controller, the call controller and the tool registry) each time the page
// appears and whenever the call controller's socket controller changes, and
// reports the page's appearance. The call's notes, the chat's unsent text and
// its place are the call's drafts, given by the session (they outlive the
// page); only without them does the page keep drafts of its own.
//
// The chat is the one given by the window (externalChatController); only
// without one does the page make a chat controller of its own, once.
class LiveCallScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZudiController *zudiController READ zudiController WRITE setZudiController NOTIFY zudiControllerChanged)
    Q_PROPERTY(LocalToolManager *localToolManager READ localToolManager WRITE setLocalToolManager NOTIFY
                   localToolManagerChanged)
    Q_PROPERTY(ChatController *externalChatController READ externalChatController WRITE setExternalChatController
                   NOTIFY activeChatControllerChanged)
    // What the chat box shows.
    Q_PROPERTY(ChatController *activeChatController READ activeChatController NOTIFY activeChatControllerChanged)
    Q_PROPERTY(LiveCallDrafts *drafts READ drafts WRITE setDrafts NOTIFY draftsChanged)
    Q_PROPERTY(CommentsModel *comments READ comments NOTIFY draftsChanged)

public:
    static inline const QString screenName = QStringLiteral("Zudi Control View");

    explicit LiveCallScreen(QObject *parent = nullptr);
    explicit LiveCallScreen(PostHogService &analytics, QObject *parent = nullptr);
    ~LiveCallScreen() override;

    ZudiController *zudiController() const { return m_zudiController; }
    void setZudiController(ZudiController *controller);
    LocalToolManager *localToolManager() const { return m_localToolManager; }
    void setLocalToolManager(LocalToolManager *manager);
    ChatController *externalChatController() const { return m_externalChatController; }
    void setExternalChatController(ChatController *controller);
    ChatController *activeChatController();
    bool hasInternalChatController() const { return m_internalChatController != nullptr; }
    LiveCallDrafts *drafts();
    void setDrafts(LiveCallDrafts *drafts);
    CommentsModel *comments() { return drafts()->comments(); }

    // The page appeared: the chat hook-up, then "Screen Viewed".
    Q_INVOKABLE void handleAppear();
    // The chat's links to the tool registry and, when there is a session, to
    // the socket controller and the call controller.
    void setupChatController();

Q_SIGNALS:
    void zudiControllerChanged();
    void localToolManagerChanged();
    void activeChatControllerChanged();
    void draftsChanged();

private:
    SocketController *currentSocketController() const;

    PostHogService &m_analytics;
    QPointer<ZudiController> m_zudiController;
    QPointer<LocalToolManager> m_localToolManager;
    QPointer<ChatController> m_externalChatController;
    ChatController *m_internalChatController = nullptr;
    // The socket controller of the last hook-up, to notice a change.
    QPointer<SocketController> m_lastSocketController;
    bool m_appeared = false;
    QPointer<LiveCallDrafts> m_drafts;
    LiveCallDrafts *m_ownDrafts = nullptr;
};
