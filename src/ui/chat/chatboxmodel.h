#pragma once

#include "agent/chatcontroller.h"
#include "capture/zudicontroller.h"
#include "ui/chat/chatmessagerows.h"
#include "ui/chat/chatpalette.h"
#include "ui/chat/chatplace.h"
#include "ui/livecall/livecalldrafts.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>

class Clock;
class ConfigurationManager;
class PostHogService;
class StatusColors;
class ThemeManager;

// The AI assistant panel of the call page: what it shows of the chat and the
// call (banners, status dots, the message rows, the send button and the
// toolbar), when its controls take input, and what they do. It keeps only
// why the last send was refused and the copy feedback; the conversation is
// the chat controller's, and the text being typed the call's drafts' when it
// is given them (else its own).
class ChatBoxModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatController *chatController READ chatController WRITE setChatController NOTIFY chatControllerChanged)
    Q_PROPERTY(ZudiController *zudiController READ zudiController WRITE setZudiController NOTIFY zudiControllerChanged)
    // The messages with what their bubbles show; replaced with the chat controller.
    Q_PROPERTY(ChatMessageRows *rows READ rows NOTIFY chatControllerChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY changed)

    // Where the text being typed is kept while the panel is away.
    Q_PROPERTY(LiveCallDrafts *drafts READ drafts WRITE setDrafts NOTIFY draftsChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    // Why the last send did not go out; empty once the text changes or a send succeeds.
    Q_PROPERTY(QString sendNotice READ sendNotice NOTIFY sendNoticeChanged)

    // Where the conversation's list stands: the call's drafts' place when
    // it is given them (so that the panel made again finds it), else its own.
    Q_PROPERTY(ChatPlace *place READ place NOTIFY draftsChanged)

    Q_PROPERTY(bool isLive READ isLive NOTIFY changed)
    Q_PROPERTY(bool isChatUnavailable READ isChatUnavailable NOTIFY changed)
    Q_PROPERTY(bool isInputDisabled READ isInputDisabled NOTIFY changed)
    Q_PROPERTY(bool isSendDisabled READ isSendDisabled NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isAgentModeOn READ isAgentModeOn NOTIFY changed)

    Q_PROPERTY(bool showsInactiveBanner READ showsInactiveBanner NOTIFY changed)
    Q_PROPERTY(bool showsErrorBanner READ showsErrorBanner NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool showsNoToolsBanner READ showsNoToolsBanner NOTIFY changed)

    Q_PROPERTY(bool callDotActive READ callDotActive NOTIFY changed)
    Q_PROPERTY(QColor callDotColor READ callDotColor NOTIFY changed)
    Q_PROPERTY(bool connectionDotActive READ connectionDotActive NOTIFY changed)
    Q_PROPERTY(QColor connectionDotColor READ connectionDotColor NOTIFY changed)

    // "progress" while a reply or a tool run is awaited, else "paperplane.fill"
    // during a call, else "phone.slash".
    Q_PROPERTY(QString sendButtonSymbol READ sendButtonSymbol NOTIFY changed)
    Q_PROPERTY(QString emptyStateSymbol READ emptyStateSymbol NOTIFY changed)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle NOTIFY changed)
    Q_PROPERTY(QString emptyStateMessage READ emptyStateMessage NOTIFY changed)

    // The four palette roles of the theme.
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor assistantSurface READ assistantSurface NOTIFY changed)

    // The toolbar: per button ("clear", "agent", "refresh", "copy") a map of
    // enabled, symbol, title, labelColor, fill and outline; the agent toggle
    // also "checked" while agent mode is on.
    Q_PROPERTY(QVariantMap toolbar READ toolbar NOTIFY changed)
    Q_PROPERTY(bool showCopyFeedback READ showCopyFeedback NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds defaultCopyFeedbackDuration{2000};
    static inline const QString agentModeEvent = QStringLiteral("Agent Mode Started");
    static inline const QString chatCopiedEvent = QStringLiteral("Chat Copied");
    static inline const QString waitingForReplyText =
        QStringLiteral("Wait for the assistant's answer before sending more. Your message was not sent.");
    static inline const QString agentModeWithoutToolsText =
        QStringLiteral("Agent mode needs an integration with its key, or turn agent mode off. Your message was not sent.");

    explicit ChatBoxModel(QObject *parent = nullptr);
    // Times and dates read in the locale and time zone, from the clock.
    ChatBoxModel(PostHogService &analytics, ConfigurationManager &configuration, ThemeManager &themes,
                 StatusColors &colors, std::shared_ptr<Clock> clock, const QLocale &locale, const QTimeZone &timeZone,
                 QObject *parent = nullptr);
    ~ChatBoxModel() override;

    ChatController *chatController() const { return m_chatController; }
    void setChatController(ChatController *controller);
    ZudiController *zudiController() const { return m_zudiController; }
    void setZudiController(ZudiController *controller);
    ChatMessageRows *rows() const { return m_rows; }
    int messageCount() const;

    LiveCallDrafts *drafts() const { return m_drafts; }
    void setDrafts(LiveCallDrafts *drafts);
    QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);
    QString sendNotice() const { return m_sendNotice; }

    ChatPlace *place() const;

    bool isLive() const;
    bool isChatUnavailable() const;
    bool isInputDisabled() const;
    bool isSendDisabled() const;
    bool isLoading() const;
    bool isAgentModeOn() const;
    // Agent mode on while no tool can run: the input waits for one.
    bool isWaitingForTools() const;

    bool showsInactiveBanner() const { return !isLive(); }
    bool showsErrorBanner() const { return !errorText().isEmpty(); }
    QString errorText() const;
    bool showsNoToolsBanner() const;

    bool callDotActive() const { return isLive(); }
    QColor callDotColor() const;
    bool connectionDotActive() const;
    QColor connectionDotColor() const;

    QString sendButtonSymbol() const;
    QString emptyStateSymbol() const;
    QString emptyStateTitle() const;
    QString emptyStateMessage() const;

    const ChatPalette &palette() const { return m_palette; }
    QColor primaryText() const { return m_palette.primaryText; }
    QColor secondaryText() const { return m_palette.secondaryText; }
    QColor accent() const { return m_palette.accent; }
    QColor assistantSurface() const { return m_palette.assistantSurface; }

    QVariantMap toolbar() const;
    bool showCopyFeedback() const { return m_showCopyFeedback; }
    void setCopyFeedbackDuration(std::chrono::milliseconds duration) { m_copyFeedbackDuration = duration; }

    // The send button and the Return key. A text that cannot go out stays in
    // the field and sendNotice says why; true when it went out.
    Q_INVOKABLE bool send();
    // The card of this message entry was answered.
    Q_INVOKABLE void approve(const QString &messageEntryId);
    Q_INVOKABLE void deny(const QString &messageEntryId);
    // The toolbar.
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void toggleAgentMode();
    Q_INVOKABLE void refreshHistory();
    Q_INVOKABLE void copyConversation();
    // The banners' "Dismiss".
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void dismissNoTools();
    // The panel came on screen: the history of a session new to the chat.
    Q_INVOKABLE void appeared();

    // The conversation as "Copy" puts it on the clipboard, now.
    QString conversationMarkdown() const;

Q_SIGNALS:
    void chatControllerChanged();
    void zudiControllerChanged();
    void draftsChanged();
    void inputTextChanged();
    void sendNoticeChanged();
    void changed();

private:
    ChatViewModel *chat() const;
    SocketController *socket() const;
    void relink();
    void setSendNotice(const QString &notice);
    // The place hears the conversation it stands in.
    void placeInConversation();
    void followAgentMode();
    // Why the panel's own conditions keep a send back; empty when they do not.
    QString panelRefusal() const;

    PostHogService &m_analytics;
    ConfigurationManager &m_configuration;
    ThemeManager &m_themes;
    StatusColors &m_colors;
    std::shared_ptr<Clock> m_clock;
    QLocale m_locale;
    QTimeZone m_timeZone;
    ChatPalette m_palette;

    QPointer<ChatController> m_chatController;
    QPointer<ZudiController> m_zudiController;
    ChatMessageRows *m_rows = nullptr;
    QList<QMetaObject::Connection> m_links;

    QPointer<LiveCallDrafts> m_drafts;
    QString m_inputText;
    QString m_sendNotice;
    // The place while no drafts keep it.
    ChatPlace *m_ownPlace;
    bool m_showCopyFeedback = false;
    std::chrono::milliseconds m_copyFeedbackDuration = defaultCopyFeedbackDuration;
    // The agent-mode flag as last seen, to tell a change from a first look.
    std::optional<bool> m_lastAgentMode;
};
