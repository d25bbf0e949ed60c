#pragma once

#include "platform/socketio/reconnectbackoff.h"
#include "platform/socketio/socketiomanager.h"
#include "session/zudimodel.h"

#include <QFlags>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class AuthenticationService;
class SocketIoSocket;
class SummaryModel;

// The Socket.IO session of one signed-in user with the backend, on the
// namespace "/calls". Every call of the session connects and disconnects the
// same controller.
//
// A connection takes a fresh access token from the account, and so does every
// reconnection (the token may have expired while the network was away); on
// every connection and reconnection the controller sets up a backend session
// ("initializeSession") and marks it ready on "sessionInitialized". Until then
// every outgoing event but the set-up is refused (the session-ready gate), and
// incoming call content is dropped. A reconnection arms a watchdog that ends
// the session when it is not confirmed in time.
//
// While the backend cannot judge the token the controller keeps trying; a
// namespace the server refuses is tried again with a fresh token, a few
// times. A socket never signs the user out: only the account does, when the
// backend refuses its refresh. When the session cannot come back (the server
// ended it, refused it again and again, or the user has no session any more)
// sessionLost() says so. Transcript texts of the call that cannot be sent
// meanwhile are kept, in order and bounded, and sent once the session is
// ready again.
//
// Listeners subscribe to the signals; any number may listen. The controller
// keeps its own copy of the call record and hands the call controller, which
// owns it and listens to sessionStateChanged(), only the fields the session
// owns (connection, session id, session live flag, agent mode), never the call
// controller's own (pause, capture, level, chat).
//
// Lives on the main thread; the emitting operations may be called from any
// thread and move there.
class SocketController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call controller")
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool sessionReady READ sessionReady NOTIFY sessionReadyChanged)
    Q_PROPERTY(QStringList enabledTools READ enabledTools NOTIFY enabledToolsChanged)
    Q_PROPERTY(QStringList availableTools READ availableTools NOTIFY availableToolsChanged)

public:
    // The record fields the session writes, for the hand-over to the call controller.
    enum class SessionField {
        Connected = 0x1,    // wsIsConnected
        ConnectionId = 0x2, // wsConnectionId
        Live = 0x4,         // isLive
        StartTime = 0x8,    // startTime, when the session had to set it
        AgentMode = 0x10,   // isAgentModeEnabled, agentSuggestionIntervalMs
    };
    Q_DECLARE_FLAGS(SessionFields, SessionField)

    // What the session needs of the account. The default asks the shared
    // account session.
    struct Account {
        // A validated (refreshed when needed) access token, or nothing. Main thread.
        std::function<QFuture<std::optional<QString>>()> validAccessToken;
        // Asked after no token came: true while the user still has a session
        // (the backend could not judge the token, so trying later may work).
        std::function<bool()> hasSession;
    };
    static Account accountOf(AuthenticationService &service);
    static Account sharedAccount();

    // Why a session cannot come back; each carries the text the call shows.
    enum class SessionLoss {
        EndedByServer, // the server ended the namespace
        Refused,       // the server refused the namespace, fresh tokens and all
        SignedOut,     // no token: the user's session has ended
    };
    Q_ENUM(SessionLoss)
    static QString lossMessage(SessionLoss loss);

    static inline const QString nameSpace = QStringLiteral("/calls");
    static inline const QString zudiDirection = QStringLiteral("outbound");
    static constexpr double defaultConnectionTimeoutInterval = 10.0; // s
    static constexpr int agentModeStatusDelayMs = 500;
    // A refused namespace is tried this many times more with a fresh token.
    static constexpr int maxNamespaceRetries = 3;
    // Transcript texts kept while the session is down, about ten minutes of speech.
    static constexpr int defaultMaxUnsentTranscriptions = 200;

    // Builds the client for the backend origin and registers the handlers; does
    // not connect.
    SocketController(const QUrl &serverURL, const QString &zudiId, const std::optional<QString> &initialConfigJson,
                     QObject *parent = nullptr);
    ~SocketController() override;

    void setAccount(Account account);
    // The watchdog's delay after a reconnection, in seconds.
    double connectionTimeoutInterval() const { return m_connectionTimeoutInterval; }
    void setConnectionTimeoutInterval(double seconds) { m_connectionTimeoutInterval = seconds; }
    int maxUnsentTranscriptions() const { return m_maxUnsentTranscriptions; }
    void setMaxUnsentTranscriptions(int count) { m_maxUnsentTranscriptions = qMax(1, count); }
    // Delays before connecting again after no token or a refused namespace.
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds ceiling);
    // Transcript texts waiting for the session, oldest first.
    QStringList unsentTranscriptions() const;

    // Published state.
    bool isConnected() const { return m_isConnected; }
    bool sessionReady() const { return m_sessionReady; }
    QStringList enabledTools() const { return m_enabledTools; }
    QStringList availableTools() const { return m_availableTools; }

    QUrl serverURL() const { return m_serverURL; }
    QString zudiId() const { return m_zudiId; }
    std::optional<QString> initialConfigJson() const { return m_initialConfigJson; }
    // The copy of the call record taken at the last connect, with the session's edits.
    const std::optional<ZudiModel> &zudiModel() const { return m_zudiModel; }
    bool isConnectionTimeoutArmed() const { return m_connectionTimeoutTimer.isActive(); }

    // Held weakly.
    SummaryModel *summaryModel() const;
    void setSummaryModel(SummaryModel *model);

    // Starts connecting with the given record as the session's copy; returns at
    // once. Ignored while connected. Also brings a lost session back.
    void connect(const ZudiModel &zudiModel);
    // Ends the connection at once; a connect still waiting for its token is
    // abandoned, and transcript texts still unsent are dropped (and counted).
    void disconnect();

    // Emits "initializeSession"; the one event the ready gate lets through.
    void initializeSession();
    void handleSessionError(const QString &message);

    // Guarded emits: refused with a console warning while the session is not ready.
    void sendTranscriptionSummary(const QJsonObject &summary);
    void sendClientTranscription(const QString &text, bool isPartial = false,
                                 const std::optional<QString> &speaker = std::nullopt,
                                 std::optional<double> confidence = std::nullopt,
                                 const std::optional<QJsonArray> &segments = std::nullopt);
    // A text recognised in the call: sent at once while the session is ready,
    // otherwise kept (in order, at most maxUnsentTranscriptions(), the oldest
    // dropped first) with the time it was recognised, and sent as soon as the
    // session is ready again.
    void deliverClientTranscription(const QString &text, std::optional<double> confidence = std::nullopt);
    void updateLocalToolsConfiguration(const QString &configurationJson);
    void sendChatMessage(const QString &message, const std::optional<QString> &userId = std::nullopt,
                         const std::optional<QJsonObject> &metadata = std::nullopt);
    void getChatHistory(std::optional<int> limit = std::nullopt, std::optional<int> offset = std::nullopt);
    void clearChatHistory();
    void updateAgentMode(bool enabled, qint64 suggestionIntervalMs);
    void getAgentModeStatus();

    void handleAgentModeResponse(const QJsonObject &response);
    void startConnectionTimeoutTimer();

Q_SIGNALS:
    void isConnectedChanged(bool isConnected);
    // Emitted on every assignment, also of an unchanged value.
    void sessionReadyChanged(bool sessionReady);
    void enabledToolsChanged();
    void availableToolsChanged();

    // True when the session became ready; false on a session error (refused or
    // malformed set-up, or the watchdog). A plain disconnect tells nothing.
    void connectStatusChanged(bool ready);
    // Chat events while the session is ready.
    void chatMessageReceived(const QJsonObject &response); // "chatResponse"
    void chatHistoryReceived(const QJsonArray &messages);  // the objects of "chatHistory"'s "messages"
    void chatCleared();                                    // "chatCleared"
    void agentSuggestionsReceived(const QJsonObject &suggestions); // "agentSuggestions"

    // To the call controller. The session's copy of the record after an edit,
    // with the fields that changed.
    void sessionStateChanged(const ZudiModel &record, SocketController::SessionFields fields);
    // A "transcription" event's data while the session is ready.
    void transcriptionArrived(const QVariantMap &data);
    // "usageLimitExceeded", with the text to show.
    void usageLimitExceeded(const QString &message);
    // The session of the call cannot come back by itself; connect() tries again.
    void sessionLost(SocketController::SessionLoss loss, const QString &message);

private:
    using Handler = std::function<void(const QJsonArray &items)>;

    void setupEventHandlers();
    void on(const QString &event, Handler handler);
    void fetchTokenAndConnect();
    void connectWithToken(quint64 attempt, const std::optional<QString> &token);
    void buildManager(const std::optional<QString> &token);
    void provideReconnectToken(const SocketIoManager::ConnectParamsCallback &answer);
    void scheduleRetry(const QString &why);
    void onNamespaceRefused(const QJsonArray &items);
    void loseSession(SessionLoss loss);
    void emitClientTranscription(const QString &text, bool isPartial, const std::optional<QString> &speaker,
                                 std::optional<double> confidence, const std::optional<QJsonArray> &segments,
                                 const QString &timestamp);
    void sendUnsentTranscriptions();
    void dropUnsentTranscriptions();
    bool moveToOwnThread(std::function<void()> work);
    bool passesReadyGate(const QString &refusal) const;
    void emitEvent(const QString &event, const QJsonArray &items = {});
    void cancelConnectionTimeoutTimer();
    void handleConnectionTimeout();

    void setIsConnected(bool value);
    void setSessionReady(bool value);
    void setTools(const QStringList &enabled, const QStringList &available);
    // Edits the copy (when there is one) and hands the changed fields over;
    // true when a call controller listens.
    bool pushRecord(SessionFields fields, const std::function<void(ZudiModel &)> &edit);

    // Client and server events.
    void onConnect();
    void onConnected(const QJsonArray &items);
    void onSessionInitialized(const QJsonArray &items);
    void onSessionError(const QJsonArray &items);
    void onDisconnect(const QJsonArray &items);
    void onClientError(const QJsonArray &items);
    void onReconnect();
    void onTranscription(const QJsonArray &items, bool announceDrop);
    void onSummaryEvent(const QJsonArray &items, bool transcriptionReceived);
    void onChatResponse(const QJsonArray &items);
    void onChatHistory(const QJsonArray &items);
    void onChatCleared();
    void onChatError(const QJsonArray &items);
    void onAgentSuggestions(const QJsonArray &items);
    void onAgentMode(const QJsonArray &items, bool isUpdate);
    void onUsageLimitExceeded(const QJsonArray &items);
    void onAnalysis(const QJsonArray &items);
    void onStatus(const QJsonArray &items);
    void onServerError(const QJsonArray &items);

    QUrl m_serverURL;
    QString m_zudiId;
    std::optional<QString> m_initialConfigJson;
    Account m_account;

    SocketIoManager *m_manager = nullptr;
    QPointer<SocketIoSocket> m_socket;
    // Counts connect and disconnect requests: a token that arrives for an
    // earlier one is dropped, so it can neither revive an ended call nor
    // replace a newer connection.
    quint64 m_connectAttempt = 0;
    // A call wants the connection: between connect() and disconnect(), until
    // the session is lost.
    bool m_wanted = false;
    // The old socket of a connection being replaced is leaving: not a loss.
    bool m_replacing = false;
    int m_namespaceRetries = 0;
    QTimer m_retryTimer;
    ReconnectBackoff m_retryBackoff;

    struct UnsentText
    {
        QString text;
        std::optional<double> confidence;
        QString timestamp; // when it was recognised
    };
    std::deque<UnsentText> m_unsent;
    int m_maxUnsentTranscriptions = defaultMaxUnsentTranscriptions;
    qint64 m_unsentDropped = 0; // in this call, for the log

    bool m_isConnected = false;
    bool m_sessionReady = false;
    // Updates sent and not yet answered in this session: an answer to an older
    // one must not undo the user's newer choice.
    int m_agentModeUpdatesInFlight = 0;
    QStringList m_enabledTools;
    QStringList m_availableTools;

    QTimer m_connectionTimeoutTimer;
    double m_connectionTimeoutInterval = defaultConnectionTimeoutInterval;
    // Armed, or fired and not yet cleared.
    bool m_watchdogHeld = false;

    std::optional<ZudiModel> m_zudiModel;
    QPointer<SummaryModel> m_summaryModel;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SocketController::SessionFields)
