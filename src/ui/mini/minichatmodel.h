#pragma once

#include "agent/chatcontroller.h"
#include "capture/zudicontroller.h"
#include "ui/chat/chatplace.h"
#include "ui/mini/minichatmessages.h"
#include "ui/mini/miniwindowframe.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The mini window's chat tab: the last ten messages of the call's chat, the
// call state that decides whether one can type, and sending the frame's input
// text through the shared chat. Made anew each time the tab is shown, so the
// expanded messages start again; the input text and where the list stands
// live in the frame.
//
// A message is reported sent only when the chat took it. While the session
// cannot take one (no connection, or not ready yet) the text stays in the field
// and sendProblem says why.
class MiniChatModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatController *chatController READ chatController WRITE setChatController NOTIFY chatControllerChanged)
    Q_PROPERTY(ZudiController *zudiController READ zudiController WRITE setZudiController NOTIFY zudiControllerChanged)
    Q_PROPERTY(MiniWindowFrame *frame READ frame WRITE setFrame NOTIFY frameChanged)
    Q_PROPERTY(MiniChatMessages *messages READ messages CONSTANT)
    // Where the list stands, by the rule of the call page's chat: the
    // frame's place when it is given one, else its own.
    Q_PROPERTY(ChatPlace *place READ place NOTIFY frameChanged)
    // All messages of the chat, not only the rows.
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messageCountChanged)
    Q_PROPERTY(bool showsLatestControl READ showsLatestControl NOTIFY messageCountChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY isLiveChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY isLiveChanged)
    Q_PROPERTY(SendLook sendLook READ sendLook NOTIFY sendStateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY sendStateChanged)
    // Why the text in the field was not sent; empty otherwise.
    Q_PROPERTY(QString sendProblem READ sendProblem NOTIFY sendProblemChanged)

public:
    // The send button: no call; a call and text to send; a call and no text.
    enum class SendLook { Unavailable, Ready, Empty };
    Q_ENUM(SendLook)

    static constexpr int latestControlThreshold = 6;
    static inline const QString notConnectedText =
        QStringLiteral("Not connected to the assistant. Your message was not sent.");
    static inline const QString notReadyText =
        QStringLiteral("The assistant is not ready yet. Your message was not sent.");
    static inline const QString notTakenText = QStringLiteral("The assistant did not take the message. Try again.");

    explicit MiniChatModel(QObject *parent = nullptr);

    // 4 or more non-empty lines, or 151 or more characters as the user sees them.
    static bool isCollapsible(const QString &content);
    // Whether a message row offers "Show more" / "Show less": when it is
    // collapsible, and also when its text does not fit in three lines of the
    // column (laid out: truncated while collapsed, more than three lines
    // while expanded), so that every cut message can be read in full.
    Q_INVOKABLE static bool hasToggle(bool collapsible, bool expanded, int lineCount, bool truncated);

    ChatController *chatController() const { return m_chatController; }
    void setChatController(ChatController *controller);
    ZudiController *zudiController() const { return m_zudiController; }
    void setZudiController(ZudiController *controller);
    MiniWindowFrame *frame() const { return m_frame; }
    void setFrame(MiniWindowFrame *frame);
    MiniChatMessages *messages() const { return m_messages; }
    ChatPlace *place() const;

    int messageCount() const;
    bool showsLatestControl() const { return messageCount() >= latestControlThreshold; }
    bool isLive() const;
    QString statusText() const;
    SendLook sendLook() const;
    bool canSend() const { return sendLook() == SendLook::Ready; }
    QString sendProblem() const { return m_sendProblem; }

    // The send button and Return: true when the chat took the message.
    Q_INVOKABLE bool sendMessage();
    Q_INVOKABLE void toggleExpanded(const QString &id);

Q_SIGNALS:
    void chatControllerChanged();
    void zudiControllerChanged();
    void frameChanged();
    void messageCountChanged();
    void isLiveChanged();
    void sendStateChanged();
    void sendProblemChanged();
    // A message went out: the field takes the focus again.
    void messageSent();

private:
    QString input() const;
    void setSendProblem(const QString &problem);
    // The place hears the conversation it stands in.
    void placeInConversation();

    QPointer<ChatController> m_chatController;
    QPointer<ZudiController> m_zudiController;
    QPointer<MiniWindowFrame> m_frame;
    MiniChatMessages *m_messages;
    ChatPlace *m_ownPlace;
    QString m_sendProblem;
};
