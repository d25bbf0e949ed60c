/*
 * Ties three objects together for the mini chat tab: the chat controller's message list feeds the
 * row proxy and the place, the call controller decides whether a call is live, and the frame holds
 * the input text and its own place. Each setter disconnects from the object it replaces, connects
 * to the new one and emits every signal whose value depends on it. sendMessage checks, in order,
 * that a call is live, that the trimmed text is not empty and that the session's socket is
 * connected and ready; it counts the chat's messages before and after sending to learn whether the
 * chat took it, and clears the field only then.
 */
#include "ui/mini/minichatmodel.h"

#include "agent/chatcontroller.h"
#include "agent/chatviewmodel.h"
#include "capture/zudicontroller.h"
#include "platform/console.h"
#include "session/socketcontroller.h"
#include "ui/mini/minichatmessages.h"
#include "ui/mini/miniwindowframe.h"

#include <QTextBoundaryFinder>

namespace {
// Thresholds for isCollapsible: non-empty lines, and characters counted as graphemes.
constexpr int collapsibleLines = 4;
constexpr int collapsibleCharacters = 151;

// Counts grapheme clusters, so a letter followed by a combining accent is two UTF-16 units but one
// character; each boundary after the start closes one cluster.
int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}
} // namespace

// The row proxy and the own place are children of this object and go with it.
MiniChatModel::MiniChatModel(QObject *parent)
    : QObject(parent), m_messages(new MiniChatMessages(this)), m_ownPlace(new ChatPlace(this))
{
}

bool MiniChatModel::isCollapsible(const QString &content)
{
    // Empty lines are skipped, so "a\n\n\nb" counts as 2 lines while "a\nb\nc\nd" counts as 4 and
    // is collapsible.
    if (content.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() >= collapsibleLines)
        return true;
    // A character is at least one UTF-16 unit: shorter texts need no count.
    return content.size() >= collapsibleCharacters && graphemeCount(content) >= collapsibleCharacters;
}

bool MiniChatModel::hasToggle(bool collapsible, bool expanded, int lineCount, bool truncated)
{
    constexpr int collapsedLines = 3;
    // Example: a message that is not collapsible, is expanded and lays out in 5 lines keeps its
    // toggle so it can be collapsed again; collapsed and not truncated, it has none.
    return collapsible || (expanded ? lineCount > collapsedLines : truncated);
}

void MiniChatModel::setChatController(ChatController *controller)
{
    if (m_chatController == controller)
        return;
    // Drops every connection from the old chat's list to this object, among them the countChanged
    // one made below.
    if (m_chatController)
        disconnect(m_chatController->chatModel()->messages(), nullptr, this, nullptr);
    m_chatController = controller;
    ChatMessageListModel *messages = controller ? controller->chatModel()->messages() : nullptr;
    // The proxy follows the new list, or shows no rows when there is no controller.
    m_messages->setSourceModel(messages);
    if (messages)
        connect(messages, &ChatMessageListModel::countChanged, this, &MiniChatModel::messageCountChanged);
    // Called after the swap, so the place hears the new conversation.
    placeInConversation();
    Q_EMIT chatControllerChanged();
    Q_EMIT messageCountChanged();
}

void MiniChatModel::setZudiController(ZudiController *controller)
{
    if (m_zudiController == controller)
        return;
    // Drops the lambda connection as well, so the old controller's live changes no longer reach
    // this tab.
    if (m_zudiController)
        disconnect(m_zudiController, nullptr, this, nullptr);
    m_zudiController = controller;
    if (controller) {
        // One live change moves both the status text and the send button's look.
        connect(controller, &ZudiController::isLiveChanged, this, [this] {
            Q_EMIT isLiveChanged();
            Q_EMIT sendStateChanged();
        });
    }
    Q_EMIT zudiControllerChanged();
    Q_EMIT isLiveChanged();
    Q_EMIT sendStateChanged();
}

void MiniChatModel::setFrame(MiniWindowFrame *frame)
{
    if (m_frame == frame)
        return;
    if (m_frame)
        disconnect(m_frame, nullptr, this, nullptr);
    m_frame = frame;
    if (frame) {
        // A changed input can move the send look between Empty and Ready.
        connect(frame, &MiniWindowFrame::chatInputChanged, this, &MiniChatModel::sendStateChanged);
        // A changed text is a new message: the problem was the old one's.
        connect(frame, &MiniWindowFrame::chatInputChanged, this, [this] { setSendProblem(QString()); });
    }
    placeInConversation();
    Q_EMIT frameChanged();
    Q_EMIT sendStateChanged();
}

ChatPlace *MiniChatModel::place() const
{
    // Without a frame the tab's own place is used; setFrame emits frameChanged so QML asks for the
    // place again.
    return m_frame ? m_frame->chatPlace() : m_ownPlace;
}

void MiniChatModel::placeInConversation()
{
    // The frame's place keeps hearing the conversation while the tab is away.
    // All of the chat's messages count, also those before the last ten.
    if (m_chatController)
        place()->setMessages(m_chatController->chatModel()->messages());
}

int MiniChatModel::messageCount() const
{
    // 0 while no chat controller is set, so showsLatestControl is false then.
    return m_chatController ? m_chatController->chatModel()->messages()->count() : 0;
}

bool MiniChatModel::isLive() const
{
    return m_zudiController && m_zudiController->isLive();
}

QString MiniChatModel::statusText() const
{
    return isLive() ? QStringLiteral("Chat Available") : QStringLiteral("Zudi Required");
}

QString MiniChatModel::input() const
{
    return m_frame ? m_frame->chatInput() : QString();
}

MiniChatModel::SendLook MiniChatModel::sendLook() const
{
    // With no call the look is Unavailable whatever the input holds.
    if (!isLive())
        return SendLook::Unavailable;
    // Spaces alone count as text here; sending them is refused with its line.
    return input().isEmpty() ? SendLook::Empty : SendLook::Ready;
}

void MiniChatModel::setSendProblem(const QString &problem)
{
    if (m_sendProblem == problem)
        return;
    m_sendProblem = problem;
    Q_EMIT sendProblemChanged();
}

bool MiniChatModel::sendMessage()
{
    if (!isLive()) {
        Console::print(QStringLiteral("🚫 [UtilityWindow] Cannot send message - call not live"));
        return false;
    }
    // Text of only spaces shows as Ready but ends here: the method returns false and sets no send
    // problem.
    const QString trimmed = input().trimmed();
    if (trimmed.isEmpty()) {
        Console::print(QStringLiteral("🚫 [UtilityWindow] Cannot send empty message"));
        return false;
    }
    ChatViewModel *chat = m_chatController ? m_chatController->chatModel() : nullptr;
    SocketController *socket = chat ? chat->socketController() : nullptr;
    // The chat drops what its session cannot take without a word: ask first,
    // so that the text stays and the user learns why.
    if (!socket || !socket->isConnected() || !socket->sessionReady()) {
        // A missing socket counts as not connected, so that case gets the not-connected text.
        const bool connected = socket && socket->isConnected();
        Console::print(connected ? QStringLiteral("🚫 [UtilityWindow] Cannot send message - session not ready")
                                 : QStringLiteral("🚫 [UtilityWindow] Cannot send message - not connected"));
        setSendProblem(connected ? notReadyText : notConnectedText);
        return false;
    }

    Console::print(QStringLiteral("📤 [UtilityWindow] Sending message during live call: '") + trimmed
                   + QLatin1Char('\''));
    // The chat reports nothing back; a message count that did not grow means it refused the text,
    // which then stays in the field.
    const int before = chat->messages()->count();
    chat->sendMessage(trimmed);
    if (chat->messages()->count() == before) {
        Console::print(QStringLiteral("❌ [UtilityWindow] The chat did not take the message"));
        setSendProblem(notTakenText);
        return false;
    }
    // The input is cleared only once the chat took the message, and any earlier problem is cleared
    // with it.
    if (m_frame)
        m_frame->setChatInput(QString());
    setSendProblem(QString());
    Console::print(QStringLiteral("✅ [UtilityWindow] Message sent to chatController"));
    Q_EMIT messageSent();
    return true;
}

void MiniChatModel::toggleExpanded(const QString &id)
{
    m_messages->toggleExpanded(id);
}
