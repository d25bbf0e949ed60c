#pragma once

#include "agent/chatviewmodel.h"
#include "capture/zudicontroller.h"
#include "session/socketcontroller.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>

class ConfigurationManager;

// What the chat views hold: one chat view model, linked to the session's socket
// controller and call controller, with the chat box's actions. Agent mode
// cannot be switched on while no tool can run; a notice shows instead.
//
// The call controller resets the chat through its chatResetRequested() when a
// call starts and when it ends. Main thread only.
class ChatController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatViewModel *chatModel READ chatModel CONSTANT)
    Q_PROPERTY(bool showingNoToolsNotification READ showingNoToolsNotification NOTIFY showingNoToolsNotificationChanged)
    Q_PROPERTY(bool hasMessages READ hasMessages NOTIFY hasMessagesChanged)
    Q_PROPERTY(SocketController *socketController READ socketController NOTIFY socketControllerChanged)
    Q_PROPERTY(ZudiController *zudiController READ zudiController NOTIFY zudiControllerChanged)

public:
    static constexpr std::chrono::milliseconds defaultNoToolsNotificationDuration{4000};

    // Agent mode counts the tools of the shared configuration.
    explicit ChatController(QObject *parent = nullptr);
    explicit ChatController(ConfigurationManager &configuration, QObject *parent = nullptr);
    ~ChatController() override;

    ChatViewModel *chatModel() const { return m_chatModel; }
    bool showingNoToolsNotification() const { return m_showingNoToolsNotification; }
    void setShowingNoToolsNotification(bool showing);
    bool hasMessages() const { return !m_chatModel->messages()->isEmpty(); }
    SocketController *socketController() const;
    ZudiController *zudiController() const;

    void setNoToolsNotificationDuration(std::chrono::milliseconds duration) { m_noToolsDuration = duration; }

    // Links the chat to the session's socket controller; again on every
    // appearance of the call screen, replacing the earlier link.
    Q_INVOKABLE void setSocketController(SocketController *socketController);
    // Links the call controller: agent mode, chat activity and the chat reset
    // at the start and end of a call. Also hands it to the view model.
    Q_INVOKABLE void setZudiController(ZudiController *zudiController);
    // The tool registry whose tools approved calls run with.
    void setLocalToolManager(LocalToolManager *manager);

    // The chat box's actions.
    Q_INVOKABLE void loadChatHistory();
    // What the chat box asks for as it appears: the history of a session the
    // chat has not taken in yet, never a reload of the one it follows.
    Q_INVOKABLE void loadChatHistoryForNewSession();
    Q_INVOKABLE void clearChatHistory();
    Q_INVOKABLE void toggleAgentMode();
    Q_INVOKABLE void clearError();

    // A call starts or ends.
    void resetForNewZudi();

Q_SIGNALS:
    void showingNoToolsNotificationChanged();
    void hasMessagesChanged();
    void socketControllerChanged();
    void zudiControllerChanged();

private:
    ConfigurationManager &m_configuration;
    ChatViewModel *m_chatModel;
    bool m_showingNoToolsNotification = false;
    QTimer m_noToolsTimer;
    std::chrono::milliseconds m_noToolsDuration = defaultNoToolsNotificationDuration;
    bool m_hadMessages = false;
};
