/*
 * Backs the chat panel. It combines the chat controller's view model, the call controller and its
 * socket, the configuration, the theme and the status colours into read-only conditions, a toolbar
 * description and user actions. Almost every outside change is funnelled into the single changed
 * signal that views reread, and relink rebuilds those connections whenever either controller is
 * replaced. Typed text is mirrored into optional LiveCallDrafts so it outlives the panel, and the
 * conversation's message list is handed to a ChatPlace, either the drafts' place or this model's
 * own. Copying and agent-mode changes are reported to analytics.
 */
#include "ui/chat/chatboxmodel.h"

#include "account/configurationmanager.h"
#include "theme/designtokens.h"
#include "account/posthogservice.h"
#include "theme/statuscolors.h"
#include "theme/thememanager.h"
#include "agent/activetools.h"
#include "agent/localtoolmanager.h"
#include "platform/clock.h"
#include "session/socketcontroller.h"
#include "ui/chat/chatmessagerows.h"
#include "ui/livecall/markdownexport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>

using DesignTokens::withOpacity;

// Builds the model from the shared services, the system clock, the default locale and the system
// time zone. The second constructor takes all of these from the caller.
ChatBoxModel::ChatBoxModel(QObject *parent)
    : ChatBoxModel(PostHogService::shared(), ConfigurationManager::shared(), ThemeManager::shared(),
                   *StatusColors::create(nullptr, nullptr), std::make_shared<SystemClock>(), QLocale(),
                   QTimeZone::systemTimeZone(), parent)
{
}

ChatBoxModel::ChatBoxModel(PostHogService &analytics, ConfigurationManager &configuration, ThemeManager &themes,
                           StatusColors &colors, std::shared_ptr<Clock> clock, const QLocale &locale,
                           const QTimeZone &timeZone, QObject *parent)
    : QObject(parent),
      m_analytics(analytics),
      m_configuration(configuration),
      m_themes(themes),
      m_colors(colors),
      m_clock(std::move(clock)),
      m_locale(locale),
      m_timeZone(timeZone),
      m_palette(ChatPalette::forPalette(themes.palette())),
      m_ownPlace(new ChatPlace(this))
{
    // The palette is recomputed before changed is emitted, so views that reread the colours
    // already get the new theme.
    connect(&m_themes, &ThemeManager::appearanceChanged, this, [this] {
        m_palette = ChatPalette::forPalette(m_themes.palette());
        Q_EMIT changed();
    });
    connect(&m_colors, &StatusColors::changed, this, &ChatBoxModel::changed);
    // Whether agent mode has a tool to work with.
    connect(&m_configuration, &ConfigurationManager::integrationsConfigChanged, this, &ChatBoxModel::changed);
    connect(&m_configuration, &ConfigurationManager::integrationsChanged, this, &ChatBoxModel::changed);
    connect(&m_configuration, &ConfigurationManager::toolConfigChanged, this, &ChatBoxModel::changed);
    // followAgentMode runs on every changed, whether it comes from relink, typing or a controller.
    // That lets it notice a switch of agent mode from any source.
    connect(this, &ChatBoxModel::changed, this, &ChatBoxModel::followAgentMode);
}

ChatBoxModel::~ChatBoxModel() = default;

void ChatBoxModel::setChatController(ChatController *controller)
{
    if (m_chatController == controller)
        return;
    m_chatController = controller;
    // The old rows go only after the views have taken the new ones: made at
    // the address just freed, the new rows would look unchanged to a list
    // view, which would keep following the dead model and show nothing.
    ChatMessageRows *old = m_rows;
    // With a null controller the rows become null, and relink then drops every link to the chat.
    m_rows = controller ? new ChatMessageRows(controller->chatModel(), m_themes, m_timeZone, this) : nullptr;
    relink();
    Q_EMIT chatControllerChanged();
    delete old;
}

void ChatBoxModel::setZudiController(ZudiController *controller)
{
    if (m_zudiController == controller)
        return;
    m_zudiController = controller;
    relink();
    Q_EMIT zudiControllerChanged();
}

ChatViewModel *ChatBoxModel::chat() const
{
    return m_chatController ? m_chatController->chatModel() : nullptr;
}

SocketController *ChatBoxModel::socket() const
{
    return m_zudiController ? m_zudiController->socketController() : nullptr;
}

void ChatBoxModel::relink()
{
    // Every earlier link is cut first, so a replaced controller, model or socket keeps no
    // connection into this object.
    for (const QMetaObject::Connection &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    // A null sender adds nothing, so a missing socket or registry is simply not followed.
    auto follow = [this](auto *sender, auto signal) {
        if (sender)
            m_links.append(connect(sender, signal, this, &ChatBoxModel::changed));
    };
    // The call record changes with every level of the meter; of it the panel
    // shows only the agent-mode flag.
    auto followCall = [this](ZudiController *call) {
        if (call)
            m_links.append(connect(call, &ZudiController::zudiModelChanged, this, [this] {
                // An empty m_lastAgentMode never equals a bool, so until followAgentMode has
                // recorded a value every call-model change emits changed.
                if (m_lastAgentMode != isAgentModeOn())
                    Q_EMIT changed();
            }));
    };
    if (m_chatController) {
        follow(m_chatController.data(), &ChatController::showingNoToolsNotificationChanged);
        follow(m_chatController.data(), &ChatController::hasMessagesChanged);
        follow(m_chatController.data(), &ChatController::zudiControllerChanged);
        ChatViewModel *model = chat();
        follow(model, &ChatViewModel::isLoadingChanged);
        follow(model, &ChatViewModel::errorMessageChanged);
        follow(model->messages(), &ChatMessageListModel::countChanged);
        // The agent-mode flag lives on the call controller the chat holds.
        m_links.append(connect(m_chatController.data(), &ChatController::zudiControllerChanged, this, [this] {
            m_lastAgentMode.reset();
            relink();
        }));
        followCall(m_chatController->zudiController());
    }
    placeInConversation();
    if (m_zudiController) {
        follow(m_zudiController.data(), &ZudiController::isLiveChanged);
        followCall(m_zudiController.data());
        follow(socket(), &SocketController::isConnectedChanged);
        follow(socket(), &SocketController::sessionReadyChanged);
    }
    // Tool updates reach changed only when the configuration's tool manager is a LocalToolManager.
    if (auto *registry = qobject_cast<LocalToolManager *>(m_configuration.localToolManager()))
        follow(registry, &LocalToolManager::toolsUpdatedChanged);
    // changed is emitted unconditionally, so views reread everything after any controller switch.
    Q_EMIT changed();
}

int ChatBoxModel::messageCount() const
{
    return chat() ? chat()->messages()->count() : 0;
}

void ChatBoxModel::setDrafts(LiveCallDrafts *drafts)
{
    if (m_drafts == drafts)
        return;
    // All connections from the old drafts to this model are removed, including the chatTextChanged
    // lambda.
    if (m_drafts)
        disconnect(m_drafts, nullptr, this, nullptr);
    m_drafts = drafts;
    if (drafts) {
        // Cleared when a new call starts.
        connect(drafts, &LiveCallDrafts::chatTextChanged, this, [this] {
            if (m_drafts)
                setInputText(m_drafts->chatText());
        });
        // What was typed before the panel went away comes back with it.
        setInputText(drafts->chatText());
    }
    placeInConversation();
    Q_EMIT draftsChanged();
}

ChatPlace *ChatBoxModel::place() const
{
    // Once drafts are set, their place replaces this model's own place, and placeInConversation
    // hands it the messages.
    return m_drafts ? m_drafts->chatPlace() : m_ownPlace;
}

void ChatBoxModel::placeInConversation()
{
    // Only a conversation is handed on: the drafts' place keeps hearing its
    // own while the panel is away and made again.
    if (ChatViewModel *model = chat())
        place()->setMessages(model->messages());
}

void ChatBoxModel::setInputText(const QString &text)
{
    // The drafts are written before the equality check, so they always hold the current text even
    // when this model already had it.
    if (m_drafts)
        m_drafts->setChatText(text);
    if (m_inputText == text)
        return;
    m_inputText = text;
    // Any real change of the text clears the send notice, so a refusal shown earlier goes away as
    // soon as the user edits.
    setSendNotice(QString());
    Q_EMIT inputTextChanged();
    Q_EMIT changed();
}

void ChatBoxModel::setSendNotice(const QString &notice)
{
    if (m_sendNotice == notice)
        return;
    m_sendNotice = notice;
    Q_EMIT sendNoticeChanged();
}

// ---- conditions ----

bool ChatBoxModel::isLive() const
{
    return m_zudiController && m_zudiController->isLive();
}

bool ChatBoxModel::isChatUnavailable() const
{
    const SocketController *session = socket();
    // Each missing piece makes the chat unavailable: no live call, no socket, a socket that is not
    // connected, or a session that is not ready.
    return !isLive() || !session || !session->isConnected() || !session->sessionReady();
}

bool ChatBoxModel::isLoading() const
{
    return chat() && chat()->isLoading();
}

bool ChatBoxModel::isAgentModeOn() const
{
    const ZudiController *call = m_chatController ? m_chatController->zudiController() : nullptr;
    return call && call->zudiModel().isAgentModeEnabled;
}

bool ChatBoxModel::isWaitingForTools() const
{
    const ZudiController *call = m_chatController ? m_chatController->zudiController() : nullptr;
    // Agent mode with no active tools in the configuration blocks input, because the agent would
    // have nothing to work with.
    return call && call->zudiModel().isAgentModeEnabled && activeToolsCount(m_configuration) == 0;
}

bool ChatBoxModel::isInputDisabled() const
{
    return isChatUnavailable() || isLoading() || isWaitingForTools();
}

bool ChatBoxModel::isSendDisabled() const
{
    // Whitespace-only input counts as empty, so "  " keeps the send button disabled.
    return isInputDisabled() || m_inputText.trimmed().isEmpty();
}

QString ChatBoxModel::errorText() const
{
    return chat() ? chat()->errorMessageText() : QString();
}

bool ChatBoxModel::showsNoToolsBanner() const
{
    return m_chatController && m_chatController->showingNoToolsNotification();
}

QColor ChatBoxModel::callDotColor() const
{
    return isLive() ? m_colors.statusGreen() : m_colors.statusRed();
}

bool ChatBoxModel::connectionDotActive() const
{
    return socket() && socket()->isConnected();
}

QColor ChatBoxModel::connectionDotColor() const
{
    return connectionDotActive() ? m_palette.accent : m_colors.statusOrange();
}

QString ChatBoxModel::sendButtonSymbol() const
{
    if (isLoading())
        return QStringLiteral("progress");
    return isLive() ? QStringLiteral("paperplane.fill") : QStringLiteral("phone.slash");
}

QString ChatBoxModel::emptyStateSymbol() const
{
    return isLive() ? QStringLiteral("bubble.left.and.bubble.right") : QStringLiteral("phone.slash");
}

QString ChatBoxModel::emptyStateTitle() const
{
    return isLive() ? QStringLiteral("Start a conversation") : QStringLiteral("Zudi Required");
}

QString ChatBoxModel::emptyStateMessage() const
{
    return isLive() ? QStringLiteral("Ask me anything about your sales call or use the tools to help with your workflow")
                    : QStringLiteral("Start a call first to enable AI chat and live assistance");
}

// Each button is a map of enabled, symbol and title plus label, fill and outline colours. The
// agent and copy entries then overwrite those colours for their active states. Clear needs both
// enabled input and messages, agent and refresh need only an available chat, and copy needs
// messages.
QVariantMap ChatBoxModel::toolbar() const
{
    const bool hasMessages = m_chatController && m_chatController->hasMessages();
    auto button = [this](bool enabled, const QString &symbol, const QString &title) {
        QVariantMap style{{QStringLiteral("enabled"), enabled},
                          {QStringLiteral("symbol"), symbol},
                          {QStringLiteral("title"), title}};
        if (enabled) {
            style.insert(QStringLiteral("labelColor"), m_palette.secondaryText);
            style.insert(QStringLiteral("fill"), withOpacity(m_palette.assistantSurface, 0.8));
            style.insert(QStringLiteral("outline"), withOpacity(m_palette.secondaryText, 0.1));
        } else {
            style.insert(QStringLiteral("labelColor"), withOpacity(m_palette.secondaryText, 0.4));
            style.insert(QStringLiteral("fill"), withOpacity(m_palette.assistantSurface, 0.3));
            style.insert(QStringLiteral("outline"), QColor(Qt::transparent));
        }
        return style;
    };

    QVariantMap agent = button(!isChatUnavailable(),
                               isAgentModeOn() ? QStringLiteral("brain.head.profile.fill")
                                               : QStringLiteral("brain.head.profile"),
                               QStringLiteral("Agent"));
    // The highlight applies only while the button is enabled. If the chat is unavailable with
    // agent mode on, the button shows the filled symbol in the dimmed style.
    if (!isChatUnavailable() && isAgentModeOn()) {
        agent.insert(QStringLiteral("labelColor"), QColor(Qt::white));
        agent.insert(QStringLiteral("fill"), DesignTokens::fillUnderWhite(m_palette.accent));
        // The fill carries the white label; the edge in the accent as text
        // draws it stands out from the card, also where the fill would not.
        agent.insert(QStringLiteral("outline"), m_palette.accent);
        agent.insert(QStringLiteral("checked"), true);
    }
    QVariantMap copy = button(hasMessages,
                              m_showCopyFeedback ? QStringLiteral("checkmark") : QStringLiteral("doc.on.clipboard"),
                              m_showCopyFeedback ? QStringLiteral("Copied!") : QStringLiteral("Copy"));
    // The green feedback colours apply only while there are messages. Otherwise the disabled style
    // stays even during the feedback period.
    if (hasMessages && m_showCopyFeedback) {
        const QColor green = m_colors.statusGreen();
        copy.insert(QStringLiteral("labelColor"), green);
        copy.insert(QStringLiteral("fill"), withOpacity(green, 0.2));
        copy.insert(QStringLiteral("outline"), withOpacity(green, 0.3));
    }
    return {
        {QStringLiteral("clear"),
         button(!isInputDisabled() && hasMessages, QStringLiteral("trash"), QStringLiteral("Clear"))},
        {QStringLiteral("agent"), agent},
        {QStringLiteral("refresh"),
         button(!isChatUnavailable(), QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"))},
        {QStringLiteral("copy"), copy},
    };
}

// ---- actions ----

QString ChatBoxModel::panelRefusal() const
{
    // The checks run in order, unavailable, then loading, then waiting for tools, and the first
    // match gives the text. An empty result means the panel itself allows sending.
    if (isChatUnavailable()) {
        // The chat model names the missing piece: the call, the connection, the session.
        const QString reason = chat() ? chat()->sendRefusalReason(m_inputText) : QString();
        // With no chat model, or one that gives no reason, the generic NotConnected text is used.
        return reason.isEmpty() ? ChatViewModel::sendRefusalText(ChatViewModel::SendRefusal::NotConnected) : reason;
    }
    if (isLoading())
        return waitingForReplyText;
    if (isWaitingForTools())
        return agentModeWithoutToolsText;
    return QString();
}

bool ChatBoxModel::send()
{
    QString refusal = panelRefusal();
    // The chat model's own check on the typed text runs only after the panel's checks pass.
    if (refusal.isEmpty() && chat())
        refusal = chat()->sendRefusalReason(m_inputText);
    if (!refusal.isEmpty() || !chat()) {
        // The text stays where the user typed it.
        setSendNotice(refusal);
        return false;
    }
    const QString typed = m_inputText;
    ChatViewModel *model = chat();
    // The input is emptied before sendMessage is called, and the untrimmed text is kept in typed
    // so a failed send can restore exactly what the user wrote.
    setInputText(QString());
    if (!model->sendMessage(typed.trimmed())) {
        // Not sent after all: the text comes back, with the reason.
        setInputText(typed);
        // The notice is set after the text is restored, because setInputText clears the notice
        // whenever the text changes.
        setSendNotice(model->sendRefusalReason(typed));
        return false;
    }
    return true;
}

void ChatBoxModel::approve(const QString &messageEntryId)
{
    if (ChatViewModel *model = chat())
        model->approveToolExecution(messageEntryId);
}

void ChatBoxModel::deny(const QString &messageEntryId)
{
    if (ChatViewModel *model = chat())
        model->denyToolExecution(messageEntryId);
}

void ChatBoxModel::clearHistory()
{
    // The toolbar's enabled flag is reused, so this action follows the same rule as the Clear
    // button: input enabled and messages present.
    if (m_chatController && toolbar().value(QStringLiteral("clear")).toMap().value(QStringLiteral("enabled")).toBool())
        m_chatController->clearChatHistory();
}

void ChatBoxModel::toggleAgentMode()
{
    // Like refreshHistory, this uses the same availability test that enables the matching toolbar
    // button.
    if (m_chatController && !isChatUnavailable())
        m_chatController->toggleAgentMode();
}

void ChatBoxModel::refreshHistory()
{
    if (m_chatController && !isChatUnavailable())
        m_chatController->loadChatHistory();
}

void ChatBoxModel::dismissError()
{
    if (m_chatController)
        m_chatController->clearError();
}

void ChatBoxModel::dismissNoTools()
{
    if (m_chatController)
        m_chatController->setShowingNoToolsNotification(false);
}

void ChatBoxModel::appeared()
{
    if (m_chatController)
        m_chatController->loadChatHistoryForNewSession();
}

QString ChatBoxModel::conversationMarkdown() const
{
    std::optional<QDateTime> start;
    // The start time is passed only while the call is live and has one; otherwise the export gets
    // no start. The end is always the clock's current time.
    if (isLive() && m_zudiController->zudiModel().startTime)
        start = *m_zudiController->zudiModel().startTime;
    const QList<ChatMessage> messages = chat() ? chat()->messages()->items() : QList<ChatMessage>();
    return MarkdownExport::conversation(messages, start, m_clock->now(), m_locale, m_timeZone);
}

void ChatBoxModel::copyConversation()
{
    const int count = messageCount();
    // With no messages, nothing is copied, no feedback is shown and no event is sent.
    if (count == 0)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(conversationMarkdown());

    m_showCopyFeedback = true;
    Q_EMIT changed();
    // Each copy ends its own feedback: a second copy does not lengthen the first.
    QPointer<ChatBoxModel> self(this);
    // For two copies in quick succession, the first timer turns the feedback off early and the
    // second timer then finds it already off and does nothing. The QPointer and the flag check
    // make a late timer harmless.
    QTimer::singleShot(m_copyFeedbackDuration, this, [self] {
        if (!self || !self->m_showCopyFeedback)
            return;
        self->m_showCopyFeedback = false;
        Q_EMIT self->changed();
    });
    // The count is the number of messages measured before copying, sent with the fixed source of
    // this button.
    m_analytics.capture(chatCopiedEvent, {{QStringLiteral("message_count"), count},
                                          {QStringLiteral("source"), QStringLiteral("chat_box_copy_button")}});
}

void ChatBoxModel::followAgentMode()
{
    const bool on = isAgentModeOn();
    const std::optional<bool> previous = m_lastAgentMode;
    // The last value is stored on every call, so the event below fires only on a seen change from
    // off to on. Going from empty to on, or from on to off, reports nothing.
    m_lastAgentMode = on;
    // Only a change while the panel shows counts, whoever made it.
    if (previous && !*previous && on)
        m_analytics.capture(agentModeEvent, {{QStringLiteral("source"), QStringLiteral("chat_box_toggle")}});
}
