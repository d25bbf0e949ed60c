/*
 * Drives one call's Socket.IO session. It fetches an access token from the account, builds a
 * manager and socket around it, joins the namespace, asks the server to initialize the session,
 * then relays server events to signals, the call record and the summary model. Outgoing requests
 * pass a ready gate on m_sessionReady. Finished transcriptions are the exception: they queue in
 * m_unsent while the session is down and go out in order once sessionInitialized arrives. m_wanted
 * says the call still wants a session, and m_connectAttempt numbers attempts so late token answers
 * for a superseded attempt are dropped. connect must come first, since it stores the call model
 * that pushRecord edits.
 */
#include "session/socketcontroller.h"

#include "account/authenticationservice.h"
#include "platform/console.h"
#include "platform/socketio/socketiomanager.h"
#include "platform/socketio/socketiosocket.h"
#include "session/sessionformat.h"
#include "session/summarymodel.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>
#include <cmath>

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// UTC time of the call to the second, used as the timestamp of outgoing payloads.
QString now()
{
    return SessionFormat::isoTimestamp(QDateTime::currentDateTimeUtc());
}

// The first item of an event when it is a JSON object.
std::optional<QJsonObject> firstObject(const QJsonArray &items)
{
    if (items.isEmpty() || !items.first().isObject())
        return std::nullopt;
    return items.first().toObject();
}

std::optional<QString> stringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A member that is present but not a string counts as absent, the same as a missing key.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A list in which every element is a string; anything else counts as absent.
QStringList stringListMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QStringList result;
    for (const QJsonValue &element : value.toArray()) {
        // One non-string element voids the whole list, so a mixed array gives an empty list rather
        // than its string part.
        if (!element.isString())
            return {};
        result.append(element.toString());
    }
    return result;
}

std::optional<qint64> integralMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Keeps only whole, finite numbers. The ±9.2e18 bounds lie inside the qint64 range, so the
    // cast cannot overflow. For example, 1500.0 gives 1500, while 1500.5 or a string gives
    // nullopt.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(number);
}
} // namespace

SocketController::Account SocketController::accountOf(AuthenticationService &service)
{
    // The service is held through a QPointer. Once it is destroyed, the token getter answers with
    // a ready empty future and hasSession answers false, instead of touching a dangling object.
    QPointer<AuthenticationService> account(&service);
    return Account{[account] {
                       return account ? account->getValidAccessToken()
                                      : QtFuture::makeReadyFuture(std::optional<QString>());
                   },
                   [account] { return account && account->hasStoredSession(); }};
}

SocketController::Account SocketController::sharedAccount()
{
    return accountOf(AuthenticationService::shared());
}

QString SocketController::lossMessage(SessionLoss loss)
{
    // Gives the text that loseSession logs and sends along with sessionLost.
    switch (loss) {
    case SessionLoss::EndedByServer:
        return QStringLiteral("The server ended the session of this call. The call is paused: resume to reconnect, or end it.");
    case SessionLoss::Refused:
        return QStringLiteral("The server refused to restore the session of this call. The call is paused: resume to try again, or end it.");
    case SessionLoss::SignedOut:
        return QStringLiteral("You are signed out, so the session of this call cannot be restored. The call is paused.");
    }
    // Reached only for a value outside the three enumerators.
    return QString();
}

// The manager is built at once without a token, so a socket and its handlers exist before connect.
// connect later replaces it with one built around a fresh token. Retry delays start at 1000 ms and
// are capped at 8000 ms.
SocketController::SocketController(const QUrl &serverURL, const QString &zudiId,
                                   const std::optional<QString> &initialConfigJson, QObject *parent)
    : QObject(parent),
      m_serverURL(serverURL),
      m_zudiId(zudiId),
      m_initialConfigJson(initialConfigJson),
      m_account(sharedAccount()),
      m_retryBackoff(std::chrono::milliseconds(1000), std::chrono::milliseconds(8000), 0.5)
{
    m_connectionTimeoutTimer.setSingleShot(true);
    QObject::connect(&m_connectionTimeoutTimer, &QTimer::timeout, this, &SocketController::handleConnectionTimeout);
    m_retryTimer.setSingleShot(true);
    // A retry fires only while the call still wants a session. disconnect and loseSession also
    // stop this timer.
    QObject::connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_wanted)
            fetchTokenAndConnect();
    });

    Console::print(QStringLiteral("🔧 SocketController.init() - Configuration Debug:"));
    Console::print(QStringLiteral("  📡 serverURL: ") + m_serverURL.toString());
    Console::print(QStringLiteral("  🆔 zudiId: ") + m_zudiId);
    Console::print(QStringLiteral("  📋 Will initialize session after connection with config"));
    Console::print(QStringLiteral("  🔑 Will fetch fresh auth token during connection"));

    buildManager(std::nullopt);
}

SocketController::~SocketController() = default;

void SocketController::setAccount(Account account)
{
    m_account = std::move(account);
}

void SocketController::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds ceiling)
{
    m_retryBackoff = ReconnectBackoff(first, ceiling, 0.5);
}

// Oldest first, since deliverClientTranscription appends at the back and sending pops from the
// front.
QStringList SocketController::unsentTranscriptions() const
{
    QStringList texts;
    for (const UnsentText &unsent : m_unsent)
        texts.append(unsent.text);
    return texts;
}

SummaryModel *SocketController::summaryModel() const
{
    return m_summaryModel;
}

void SocketController::setSummaryModel(SummaryModel *model)
{
    m_summaryModel = model;
}

// Returns true when called from another thread. In that case work is queued to this object's
// thread and the caller returns at once; the queued work re-enters the same method, now on the
// right thread. Returns false when already there, so the method goes on in place.
bool SocketController::moveToOwnThread(std::function<void()> work)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    return true;
}

// ---- published state ----

void SocketController::setIsConnected(bool value)
{
    // Emits only on a real change, unlike setSessionReady, which emits on every call.
    if (m_isConnected == value)
        return;
    m_isConnected = value;
    Q_EMIT isConnectedChanged(value);
}

void SocketController::setSessionReady(bool value)
{
    m_sessionReady = value;
    // Any readiness change, either way, forgets agent-mode updates still awaited. Responses meant
    // for a former session are then not counted against the new one.
    m_agentModeUpdatesInFlight = 0;
    Q_EMIT sessionReadyChanged(value);
}

void SocketController::setTools(const QStringList &enabled, const QStringList &available)
{
    if (m_enabledTools != enabled) {
        m_enabledTools = enabled;
        Q_EMIT enabledToolsChanged();
    }
    if (m_availableTools != available) {
        m_availableTools = available;
        Q_EMIT availableToolsChanged();
    }
}

// Applies edit to the stored call model, then emits the whole record with the fields that changed.
// Returns false when connect has not stored a model yet, or when nothing listens to
// sessionStateChanged. In the second case the edit still applies, so the local copy stays current.
// Callers use the result only to decide whether to log.
bool SocketController::pushRecord(SessionFields fields, const std::function<void(ZudiModel &)> &edit)
{
    if (!m_zudiModel)
        return false;
    edit(*m_zudiModel);
    if (!isSignalConnected(QMetaMethod::fromSignal(&SocketController::sessionStateChanged)))
        return false;
    Q_EMIT sessionStateChanged(*m_zudiModel, fields);
    return true;
}

// ---- connection ----

void SocketController::buildManager(const std::optional<QString> &token)
{
    SocketIoOptions options;
    options.log = false;
    options.compress = true;
    if (token)
        options.connectParams.insert(QStringLiteral("token"), *token);

    // The old manager is kept aside so it outlives this call. Every handler is then wired onto the
    // new socket by setupEventHandlers.
    SocketIoManager *previous = m_manager;
    m_manager = new SocketIoManager(m_serverURL, options, this);
    QPointer<SocketController> self(this);
    // Before each reconnection the manager asks for connect parameters. answer is called on every
    // path, with nullopt once the controller is gone.
    m_manager->setReconnectParamsProvider([self](const SocketIoManager::ConnectParamsCallback &answer) {
        if (self)
            self->provideReconnectToken(answer);
        else
            answer(std::nullopt);
    });
    m_socket = m_manager->socket(nameSpace);
    SocketIoSocket *socket = m_socket;
    // A refusal is routed only while this socket is still the current one, so a late refusal on a
    // replaced socket is ignored.
    QObject::connect(socket, &SocketIoSocket::refused, this, [this, socket](const QJsonArray &items) {
        if (m_socket == socket)
            onNamespaceRefused(items);
    });
    setupEventHandlers();
    // Not deleted at once: this may run inside one of its handlers. Its
    // events no longer reach us (see on()).
    if (previous)
        previous->deleteLater();
}

void SocketController::connect(const ZudiModel &zudiModel)
{
    // A second connect while connected is ignored. Otherwise refusal count and backoff start from
    // zero, and any pending retry is cancelled before the first token fetch.
    if (moveToOwnThread([this, zudiModel] { connect(zudiModel); }))
        return;
    if (m_isConnected)
        return;
    m_zudiModel = zudiModel;
    Console::print(QStringLiteral("🔌 SocketController.connect() called"));
    m_wanted = true;
    m_namespaceRetries = 0;
    m_retryBackoff.reset();
    m_retryTimer.stop();
    fetchTokenAndConnect();
}

void SocketController::fetchTokenAndConnect()
{
    // Each fetch takes a new attempt number. connectWithToken and the reconnect token answer
    // compare against it, so a fetch overtaken by disconnect, loseSession or another fetch does
    // nothing when it finishes.
    const quint64 attempt = ++m_connectAttempt;
    Console::print(QStringLiteral("🔑 Fetching valid access token..."));
    // Without a token getter the attempt goes on as if no token came, and a failed future below is
    // treated the same way.
    QFuture<std::optional<QString>> token = m_account.validAccessToken
                                                ? m_account.validAccessToken()
                                                : QtFuture::makeReadyFuture(std::optional<QString>());
    // The continuations run in the application's context, not in ours: Qt
    // 6.4 asserts on a continuation whose context has gone, and a session can
    // end (sign-out, window closed) while its token is still being fetched.
    QPointer<SocketController> self(this);
    token
        .then(QCoreApplication::instance(),
              [self, attempt](const std::optional<QString> &value) {
                  if (self)
                      self->connectWithToken(attempt, value);
              })
        .onFailed(QCoreApplication::instance(), [self, attempt] {
            if (self)
                self->connectWithToken(attempt, std::nullopt);
        });
}

void SocketController::connectWithToken(quint64 attempt, const std::optional<QString> &token)
{
    // A disconnect or a newer connect came since: this token is for a call
    // that is over or for a connection that has been replaced.
    if (attempt != m_connectAttempt)
        return;
    // With no token, whether to retry or give up depends on whether the account still holds a
    // stored session.
    if (!token) {
        if (m_zudiModel)
            m_zudiModel->wsIsConnected = false;
        setIsConnected(false);
        if (m_account.hasSession && m_account.hasSession()) {
            // The backend could not judge the token: it may well a moment later.
            scheduleRetry(QStringLiteral("⚠️ No access token for now: the backend did not answer"));
            return;
        }
        Console::print(QStringLiteral("❌ No valid access token available - connection aborted"));
        loseSession(SessionLoss::SignedOut);
        return;
    }
    Console::print(QStringLiteral("✅ Valid access token obtained, establishing connection..."));
    // An open connection is closed before its manager is replaced. m_replacing tells onDisconnect,
    // should it run during this disconnect, that the drop is intended, so it does not end the
    // call.
    if (m_socket && m_socket->status() == SocketIoSocket::Status::Connected) {
        m_replacing = true;
        m_socket->disconnectFromServer();
        m_replacing = false;
    }
    // The manager is rebuilt for every attempt because the token is fixed into its connect
    // parameters.
    buildManager(token);
    Console::print(QStringLiteral("🔌 Connecting to WebSocket with fresh token..."));
    m_socket->connectToServer();
}

// Before every reconnection: the token of the lost connection may have
// expired meanwhile, so a current one (refreshed when needed) goes with it.
void SocketController::provideReconnectToken(const SocketIoManager::ConnectParamsCallback &answer)
{
    if (!m_wanted) {
        answer(std::nullopt);
        return;
    }
    Console::print(QStringLiteral("🔑 Fetching a current access token for the reconnection..."));
    // Not incremented: a reconnection continues the current attempt. Its answer is dropped if a
    // newer attempt, a loss or a disconnect has come since.
    const quint64 attempt = m_connectAttempt;
    QFuture<std::optional<QString>> token = m_account.validAccessToken
                                                ? m_account.validAccessToken()
                                                : QtFuture::makeReadyFuture(std::optional<QString>());
    QPointer<SocketController> self(this);
    auto handle = [self, attempt, answer](const std::optional<QString> &value) {
        if (!self || attempt != self->m_connectAttempt || !self->m_wanted) {
            answer(std::nullopt);
            return;
        }
        if (value) {
            Console::print(QStringLiteral("✅ Valid access token obtained, reconnecting..."));
            answer(SocketIoManager::ConnectParams{{QStringLiteral("token"), *value}});
            return;
        }
        // With a stored session but no token yet, the reconnection gets nullopt now and the call
        // is not ended.
        if (self->m_account.hasSession && self->m_account.hasSession()) {
            Console::print(QStringLiteral("⚠️ No access token for now: the reconnection waits for the backend"));
            answer(std::nullopt);
            return;
        }
        Console::print(QStringLiteral("❌ No valid access token available - the session cannot be restored"));
        answer(std::nullopt);
        // answer comes first, then loseSession, which closes the socket and stops further
        // attempts.
        self->loseSession(SessionLoss::SignedOut);
    };
    token.then(QCoreApplication::instance(), handle).onFailed(QCoreApplication::instance(), [handle] {
        handle(std::nullopt);
    });
}

void SocketController::scheduleRetry(const QString &why)
{
    // Each call takes the next, longer delay until connect or a ready session resets the backoff.
    // A 1000 ms delay logs as "1.0 s".
    const std::chrono::milliseconds delay = m_retryBackoff.next();
    Console::print(why + QStringLiteral(" - connecting again in ")
                   + SessionFormat::number(double(delay.count()) / 1000.0) + QStringLiteral(" s"));
    // Restarting a running single-shot timer replaces the pending retry rather than adding a
    // second one.
    m_retryTimer.start(delay);
}

void SocketController::onNamespaceRefused(const QJsonArray &items)
{
    // The reason is read from the first item only when it is a string; otherwise the text stays
    // empty and no keyword matches.
    const QString text = !items.isEmpty() && items.first().isString() ? items.first().toString() : QString();
    if (text.contains(QLatin1String("JWT")) || text.contains(QLatin1String("token"))
        || text.contains(QLatin1String("unauthorized")))
        Console::print(QStringLiteral("🔐 JWT Authentication error detected: ") + text);
    if (!m_wanted)
        return;
    // Never a reason to sign out: the account judges the token itself when
    // it is asked for a fresh one.
    if (m_namespaceRetries >= maxNamespaceRetries) {
        loseSession(SessionLoss::Refused);
        return;
    }
    ++m_namespaceRetries;
    scheduleRetry(QStringLiteral("🔐 The server refused the session (try %1 of %2 with a fresh token)")
                      .arg(m_namespaceRetries)
                      .arg(maxNamespaceRetries));
}

void SocketController::loseSession(SessionLoss loss)
{
    // Guarded by m_wanted: only the first loss of a wanted session acts and emits sessionLost.
    if (!m_wanted)
        return;
    m_wanted = false;
    // Bumping the attempt voids token fetches and reconnect answers still in flight.
    ++m_connectAttempt;
    m_retryTimer.stop();
    cancelConnectionTimeoutTimer();
    if (m_socket) {
        // m_wanted is already false here, and m_replacing also holds onDisconnect back, so closing
        // the socket cannot report a second loss.
        m_replacing = true;
        m_socket->disconnectFromServer();
        m_replacing = false;
    }
    setIsConnected(false);
    setSessionReady(false);
    pushRecord(SessionField::Connected, [](ZudiModel &m) { m.wsIsConnected = false; });
    const QString message = lossMessage(loss);
    Console::print(QStringLiteral("❌ Session lost: ") + message);
    // Unsent texts are kept, not dropped: a later connect that reaches a ready session still
    // delivers them.
    if (!m_unsent.empty())
        Console::print(QStringLiteral("📝 %1 transcription texts wait for the session").arg(m_unsent.size()));
    Q_EMIT sessionLost(loss, message);
}

void SocketController::disconnect()
{
    // Unlike loseSession, this runs even when no session is wanted. It drops queued
    // transcriptions, also marks the call not live, and emits no sessionLost.
    if (moveToOwnThread([this] { disconnect(); }))
        return;
    Console::print(QStringLiteral("🔌 Disconnecting socket..."));
    ++m_connectAttempt;
    m_wanted = false;
    m_retryTimer.stop();
    cancelConnectionTimeoutTimer();
    // m_replacing is not set, but m_wanted is already false, so onDisconnect does not treat this
    // drop as a loss.
    if (m_socket)
        m_socket->disconnectFromServer();
    dropUnsentTranscriptions();
    // At once rather than on a later turn: a call started right after this
    // must find the session disconnected, or its connect would be ignored.
    setIsConnected(false);
    setSessionReady(false);
    if (pushRecord(SessionField::Connected | SessionField::Live, [](ZudiModel &m) {
            m.wsIsConnected = false;
            m.isLive = false;
        }))
        Console::print(QStringLiteral("📱 Updated ZudiController with manual disconnect state"));
}

// ---- watchdog ----

void SocketController::startConnectionTimeoutTimer()
{
    Console::print(QStringLiteral("⏰ Starting connection timeout timer (") + SessionFormat::number(m_connectionTimeoutInterval)
                   + QStringLiteral(" seconds)"));
    // Cancelling first stops any armed timer, so only one deadline exists at a time.
    cancelConnectionTimeoutTimer();
    // Seconds to whole milliseconds, rounded: an interval of 15.5 s arms 15500 ms.
    m_connectionTimeoutTimer.start(static_cast<int>(std::llround(m_connectionTimeoutInterval * 1000.0)));
    // While unheld, cancel is a no-op and logs nothing.
    m_watchdogHeld = true;
}

void SocketController::cancelConnectionTimeoutTimer()
{
    if (!m_watchdogHeld)
        return;
    Console::print(QStringLiteral("⏰ Clearing connection timeout timer"));
    m_connectionTimeoutTimer.stop();
    m_watchdogHeld = false;
}

void SocketController::handleConnectionTimeout()
{
    // The spent timer stays held until the next cancel or arming.
    handleSessionError(QStringLiteral("Connection/Session timeout"));
}

// Marks the connection down and reports failure through connectStatusChanged. It does not end the
// call, schedule a retry or touch m_wanted.
void SocketController::handleSessionError(const QString &message)
{
    if (moveToOwnThread([this, message] { handleSessionError(message); }))
        return;
    Console::print(QStringLiteral("❌ Session error: ") + message);
    setIsConnected(false);
    setSessionReady(false);
    pushRecord(SessionField::Connected, [](ZudiModel &m) { m.wsIsConnected = false; });
    Q_EMIT connectStatusChanged(false);
}

// ---- handlers ----

void SocketController::on(const QString &event, Handler handler)
{
    // The socket is captured at registration, and self guards against the controller being
    // destroyed while a handler is still attached to a socket.
    SocketIoSocket *socket = m_socket;
    QPointer<SocketController> self(this);
    socket->on(event, SocketIoSocket::ItemsHandler([self, socket, handler = std::move(handler)](const QJsonArray &items) {
                   // Events of a replaced connection are not ours any more.
                   if (!self || self->m_socket != socket)
                       return;
                   handler(items);
               }));
}

void SocketController::setupEventHandlers()
{
    // Run by buildManager for every new socket, so each connection carries the full set. Most
    // server events below are ignored until the session is ready.
    on(QStringLiteral("connect"), [this](const QJsonArray &) { onConnect(); });
    on(QStringLiteral("connected"), [this](const QJsonArray &items) { onConnected(items); });
    on(QStringLiteral("sessionInitialized"), [this](const QJsonArray &items) { onSessionInitialized(items); });
    on(QStringLiteral("sessionError"), [this](const QJsonArray &items) { onSessionError(items); });
    on(QStringLiteral("disconnect"), [this](const QJsonArray &items) { onDisconnect(items); });
    on(QStringLiteral("error"), [this](const QJsonArray &items) { onClientError(items); });
    on(QStringLiteral("reconnect"), [this](const QJsonArray &) { onReconnect(); });
    on(QStringLiteral("transcription"), [this](const QJsonArray &items) { onTranscription(items, true); });
    on(QStringLiteral("transcriptionReceived"), [this](const QJsonArray &items) { onSummaryEvent(items, true); });
    on(QStringLiteral("transcriptionSummary"), [this](const QJsonArray &items) { onSummaryEvent(items, false); });
    on(QStringLiteral("accumulated_summary"), [this](const QJsonArray &items) { onSummaryEvent(items, false); });
    on(QStringLiteral("chatResponse"), [this](const QJsonArray &items) { onChatResponse(items); });
    on(QStringLiteral("chatHistory"), [this](const QJsonArray &items) { onChatHistory(items); });
    on(QStringLiteral("chatCleared"), [this](const QJsonArray &) { onChatCleared(); });
    on(QStringLiteral("chatError"), [this](const QJsonArray &items) { onChatError(items); });
    on(QStringLiteral("agentSuggestions"), [this](const QJsonArray &items) { onAgentSuggestions(items); });
    on(QStringLiteral("agentModeUpdated"), [this](const QJsonArray &items) { onAgentMode(items, true); });
    on(QStringLiteral("agentModeStatus"), [this](const QJsonArray &items) { onAgentMode(items, false); });
    on(QStringLiteral("usageLimitExceeded"), [this](const QJsonArray &items) { onUsageLimitExceeded(items); });
    on(QStringLiteral("analysis"), [this](const QJsonArray &items) { onAnalysis(items); });
    on(QStringLiteral("status"), [this](const QJsonArray &items) { onStatus(items); });
    // Shares the name with the client's own error event: both run for either.
    on(QStringLiteral("error"), [this](const QJsonArray &items) { onServerError(items); });
    // ack gets an empty handler: it causes no action.
    on(QStringLiteral("ack"), [](const QJsonArray &) {});
    // Same path as transcription, but a drop before readiness is not logged.
    on(QStringLiteral("clientTranscriptionProcessed"), [this](const QJsonArray &items) { onTranscription(items, false); });
}

void SocketController::onConnect()
{
    Console::print(QStringLiteral("✅ Socket connected to server"));
    setIsConnected(true);
    if (pushRecord(SessionField::Connected, [](ZudiModel &m) { m.wsIsConnected = true; }))
        Console::print(QStringLiteral("📱 Updated ZudiController with connection state"));
    // Every connect event, first or after a reconnection, asks for the session again. Readiness
    // waits for sessionInitialized.
    initializeSession();
}

void SocketController::onConnected(const QJsonArray &items)
{
    Console::print(QStringLiteral("✅ Backend connection acknowledged"));
    if (const auto data = firstObject(items))
        Console::print(QStringLiteral("📋 Connection data: ") + SessionFormat::printed(*data));
}

void SocketController::onSessionInitialized(const QJsonArray &items)
{
    Console::print(QStringLiteral("🎯 Session initialized successfully!"));
    // The watchdog is cleared before the payload is checked, so even a malformed reply stops the
    // timeout. A non-object payload then counts as a session error.
    cancelConnectionTimeoutTimer();
    const auto data = firstObject(items);
    if (!data) {
        Console::print(QStringLiteral("❌ Invalid session data format"));
        handleSessionError(QStringLiteral("Invalid session data format"));
        return;
    }
    Console::print(QStringLiteral("📋 Session data: ") + SessionFormat::printed(*data));
    const std::optional<QString> zudiId = stringMember(*data, QStringLiteral("zudiId"));

    setIsConnected(true);
    setSessionReady(true);
    setTools(stringListMember(*data, QStringLiteral("enabledTools")),
             stringListMember(*data, QStringLiteral("availableTools")));

    // Connected and Live are always reported. ConnectionId is added only when the server sent a
    // string zudiId, and StartTime only when the call had none yet.
    SessionFields fields = SessionField::Connected | SessionField::Live;
    if (zudiId) {
        fields |= SessionField::ConnectionId;
        if (m_zudiModel)
            m_zudiModel->wsConnectionId = zudiId;
        Console::print(QStringLiteral("🆔 Updated call model with session call ID: ") + *zudiId);
    }
    // Checked before the edit sets startTime, since afterwards it is always present.
    if (m_zudiModel && !m_zudiModel->startTime)
        fields |= SessionField::StartTime;
    const QDateTime confirmedAt = QDateTime::currentDateTimeUtc();
    if (pushRecord(fields, [&](ZudiModel &m) {
            m.wsIsConnected = true;
            m.isLive = true;
            // startTime is set once, at the first confirmed session; later reconnections keep it.
            if (!m.startTime)
                m.startTime = confirmedAt;
        }))
        Console::print(QStringLiteral("📱 Updated ZudiController with session state"));

    // A ready session resets the refusal count and backoff, so a later loss retries from the first
    // delay again.
    m_namespaceRetries = 0;
    m_retryBackoff.reset();
    Console::print(QStringLiteral("✅ Session ready - can now use socket features"));
    // Queued transcriptions go out before connectStatusChanged, so anything sent in response to
    // that signal follows them.
    sendUnsentTranscriptions();
    Q_EMIT connectStatusChanged(true);

    QPointer<SocketController> self(this);
    // If the session is no longer ready when the delay ends, the ready gate only logs.
    QTimer::singleShot(agentModeStatusDelayMs, this, [self] {
        if (self)
            self->getAgentModeStatus();
    });
}

void SocketController::onSessionError(const QJsonArray &items)
{
    Console::print(QStringLiteral("❌ Session initialization failed"));
    cancelConnectionTimeoutTimer();
    // Used when the payload has no string message.
    QString message = QStringLiteral("Session initialization failed");
    if (const auto data = firstObject(items)) {
        if (const auto text = stringMember(*data, QStringLiteral("message"))) {
            message = *text;
            Console::print(QStringLiteral("📋 Session error details: ") + message);
        }
    }
    handleSessionError(message);
}

void SocketController::onDisconnect(const QJsonArray &items)
{
    Console::print(QStringLiteral("❌ Socket disconnected"));
    setIsConnected(false);
    setSessionReady(false);
    if (pushRecord(SessionField::Connected, [](ZudiModel &m) { m.wsIsConnected = false; }))
        Console::print(QStringLiteral("📱 Updated ZudiController with disconnection state"));
    // Not asked for by the call: the client does not come back from this by
    // itself (the server ended the namespace, or reconnection gave up).
    if (m_wanted && !m_replacing) {
        // Only the reason "io server disconnect" counts as the server ending the session. Any
        // other reason, or none, is reported as Refused.
        const bool byServer = !items.isEmpty() && items.first().toString() == QLatin1String("io server disconnect");
        loseSession(byServer ? SessionLoss::EndedByServer : SessionLoss::Refused);
    }
}

void SocketController::onClientError(const QJsonArray &items)
{
    // A refused namespace was handled before this (onNamespaceRefused).
    Console::print(QStringLiteral("❌ Socket error: ") + SessionFormat::printed(items));
    // Marks the connection down without touching m_wanted, retries or the watchdog.
    setIsConnected(false);
    setSessionReady(false);
    pushRecord(SessionField::Connected, [](ZudiModel &m) { m.wsIsConnected = false; });
}

void SocketController::onReconnect()
{
    Console::print(QStringLiteral("🔄 Socket reconnected - reinitializing session"));
    // The transport is gone and the namespace not joined again yet: the
    // session is down until the connect handler has set it up anew, which it
    // does once the namespace is back (an emit now would only be refused).
    setIsConnected(false);
    setSessionReady(false);
    pushRecord(SessionField::Connected, [](ZudiModel &m) { m.wsIsConnected = false; });
    // The watchdog is cleared by sessionInitialized or sessionError. If neither arrives in time,
    // handleConnectionTimeout reports a session error.
    startConnectionTimeoutTimer();
}

void SocketController::onTranscription(const QJsonArray &items, bool announceDrop)
{
    if (!m_sessionReady) {
        if (announceDrop)
            Console::print(QStringLiteral("⚠️ Received transcription before session ready - ignoring"));
        return;
    }
    const auto data = firstObject(items);
    if (!data)
        return;
    // The signal gets the payload as a variant map; the summary model gets the JSON object itself.
    Q_EMIT transcriptionArrived(data->toVariantMap());
    if (m_summaryModel)
        m_summaryModel->handleTranscriptionUpdate(*data);
}

void SocketController::onSummaryEvent(const QJsonArray &items, bool transcriptionReceived)
{
    if (!m_sessionReady)
        return;
    const auto data = firstObject(items);
    if (!data || !m_summaryModel)
        return;
    // transcriptionReceived goes to handleTranscriptionReceived. transcriptionSummary and
    // accumulated_summary both go to handleSummaryUpdate. Without a summary model, all three are
    // dropped.
    if (transcriptionReceived)
        m_summaryModel->handleTranscriptionReceived(*data);
    else
        m_summaryModel->handleSummaryUpdate(*data);
}

void SocketController::onChatResponse(const QJsonArray &items)
{
    if (!m_sessionReady)
        return;
    const auto data = firstObject(items);
    if (!data)
        return;
    Console::print(QStringLiteral("📬 Received chat response: ") + SessionFormat::printed(*data));
    Q_EMIT chatMessageReceived(*data);
}

void SocketController::onChatHistory(const QJsonArray &items)
{
    if (!m_sessionReady)
        return;
    const auto data = firstObject(items);
    if (!data)
        return;
    const QJsonValue messages = data->value(QStringLiteral("messages"));
    if (!messages.isArray())
        return;
    const QJsonArray list = messages.toArray();
    for (const QJsonValue &message : list) {
        // One non-object message voids the whole history: nothing is emitted, not even the valid
        // part. An empty list is emitted with a count of 0.
        if (!message.isObject())
            return;
    }
    Console::print(QStringLiteral("📚 Received chat history: ") + QString::number(list.size())
                   + QStringLiteral(" messages"));
    Q_EMIT chatHistoryReceived(list);
}

void SocketController::onChatCleared()
{
    if (!m_sessionReady)
        return;
    Console::print(QStringLiteral("🧹 Chat history cleared"));
    Q_EMIT chatCleared();
}

void SocketController::onChatError(const QJsonArray &items)
{
    // Logged whether or not the session is ready; nothing is emitted.
    if (const auto data = firstObject(items)) {
        if (const auto message = stringMember(*data, QStringLiteral("message")))
            Console::print(QStringLiteral("💬❌ Chat error: ") + *message);
    }
}

void SocketController::onAgentSuggestions(const QJsonArray &items)
{
    if (!m_sessionReady)
        return;
    const auto data = firstObject(items);
    if (!data)
        return;
    Console::print(QStringLiteral("🤖 Received agent suggestions: ") + SessionFormat::printed(*data));
    Q_EMIT agentSuggestionsReceived(*data);
}

void SocketController::onAgentMode(const QJsonArray &items, bool isUpdate)
{
    if (!m_sessionReady)
        return;
    const auto data = firstObject(items);
    if (!data)
        return;
    Console::print((isUpdate ? QStringLiteral("🤖 Agent mode update response: ")
                             : QStringLiteral("🤖 Agent mode status response: "))
                   + SessionFormat::printed(*data));
    // Each updateAgentMode raises the count and each update response lowers it. While updates
    // remain in flight, any response, status included, is stale and skipped. With two updates
    // sent, the first response lowers 2 to 1 and is skipped; the second lowers it to 0 and is
    // applied.
    if (isUpdate && m_agentModeUpdatesInFlight > 0)
        --m_agentModeUpdatesInFlight;
    if (m_agentModeUpdatesInFlight > 0) {
        Console::print(QStringLiteral("🤖 Agent mode response superseded by a newer update"));
        return;
    }
    handleAgentModeResponse(*data);
}

void SocketController::handleAgentModeResponse(const QJsonObject &response)
{
    const QJsonValue success = response.value(QStringLiteral("success"));
    if (!success.isBool()) {
        Console::print(QStringLiteral("⚠️ Invalid agent mode response format"));
        return;
    }
    if (!success.toBool()) {
        Console::print(QStringLiteral("❌ Agent mode operation failed: ")
                       + stringMember(response, QStringLiteral("message")).value_or(QStringLiteral("Unknown error")));
        return;
    }
    const QJsonValue enabledValue = response.value(QStringLiteral("enabled"));
    // A missing or non-bool enabled reads as false, and a missing or non-integral interval as
    // 60000 ms.
    const bool enabled = enabledValue.isBool() && enabledValue.toBool();
    const qint64 interval = integralMember(response, QStringLiteral("suggestionIntervalMs")).value_or(60000);
    Console::print(QStringLiteral("✅ Agent mode response: enabled=") + boolText(enabled) + QStringLiteral(", interval=")
                   + QString::number(interval) + QStringLiteral("ms"));
    if (const auto message = stringMember(response, QStringLiteral("message")))
        Console::print(QStringLiteral("📝 Agent mode message: ") + *message);
    if (pushRecord(SessionField::AgentMode, [&](ZudiModel &m) {
            m.isAgentModeEnabled = enabled;
            m.agentSuggestionIntervalMs = interval;
        }))
        Console::print(QStringLiteral("📱 Updated ZudiController with agent mode state from backend"));
}

void SocketController::onUsageLimitExceeded(const QJsonArray &items)
{
    Console::print(QStringLiteral("⚠️ Usage limit exceeded event received from backend."));
    QString message = QStringLiteral("Your usage limit has been exceeded. Please upgrade your plan to continue.");
    // The default text is replaced only by a string message, and detail is logged only when such a
    // message is present. The signal is sent even when the session is not ready.
    if (const auto data = firstObject(items)) {
        if (const auto text = stringMember(*data, QStringLiteral("message"))) {
            message = *text;
            if (const auto detail = stringMember(*data, QStringLiteral("detail")))
                Console::print(QStringLiteral("📋 Usage limit error details: ") + *detail);
        }
    }
    Q_EMIT usageLimitExceeded(message);
}

void SocketController::onAnalysis(const QJsonArray &items)
{
    if (const auto data = firstObject(items))
        Console::print(QStringLiteral("Received analysis: ") + SessionFormat::printed(*data));
}

void SocketController::onStatus(const QJsonArray &items)
{
    if (const auto data = firstObject(items)) {
        if (const auto status = stringMember(*data, QStringLiteral("status")))
            Console::print(QStringLiteral("Received status: ") + *status);
    }
}

void SocketController::onServerError(const QJsonArray &items)
{
    if (const auto data = firstObject(items)) {
        if (const auto message = stringMember(*data, QStringLiteral("message")))
            Console::print(QStringLiteral("Received error: ") + *message);
    }
}

// ---- outgoing events ----

void SocketController::emitEvent(const QString &event, const QJsonArray &items)
{
    // Without a socket, the event is silently not sent.
    if (m_socket)
        m_socket->emitEvent(event, items);
}

// Logs the refusal text and returns false while the session is not ready.
bool SocketController::passesReadyGate(const QString &refusal) const
{
    if (m_sessionReady)
        return true;
    Console::print(refusal);
    return false;
}

void SocketController::initializeSession()
{
    // Sent on every connect event without the ready gate, since this request is what makes the
    // session ready.
    QJsonObject data{{QStringLiteral("direction"), zudiDirection}, {QStringLiteral("timestamp"), now()}};
    if (m_initialConfigJson) {
        // The stored configuration goes as one JSON string under localTools, not as a parsed
        // object.
        data.insert(QStringLiteral("localTools"), *m_initialConfigJson);
        Console::print(QStringLiteral("📡 Using initial localTools config for session initialization"));
    } else {
        Console::print(QStringLiteral("📡 Initializing session without localTools config (backend will use defaults)"));
    }
    // QJsonObject keys come sorted, so this logs ["direction", "localTools", "timestamp"] when a
    // configuration is present.
    Console::print(QStringLiteral("🚀 Emitting initializeSession with data keys: ") + SessionFormat::printedList(data.keys()));
    emitEvent(QStringLiteral("initializeSession"), QJsonArray{data});
}

void SocketController::sendTranscriptionSummary(const QJsonObject &summary)
{
    if (moveToOwnThread([this, summary] { sendTranscriptionSummary(summary); }))
        return;
    if (!passesReadyGate(QStringLiteral("⚠️ Cannot send transcription summary - session not ready")))
        return;
    Console::print(QStringLiteral("📡 Emitting transcription summary via websocket"));
    emitEvent(QStringLiteral("transcriptionSummary"), QJsonArray{summary});
}

void SocketController::sendClientTranscription(const QString &text, bool isPartial,
                                               const std::optional<QString> &speaker,
                                               std::optional<double> confidence,
                                               const std::optional<QJsonArray> &segments)
{
    if (moveToOwnThread([=, this] { sendClientTranscription(text, isPartial, speaker, confidence, segments); }))
        return;
    if (!passesReadyGate(QStringLiteral("⚠️ Cannot send transcription - session not ready")))
        return;
    emitClientTranscription(text, isPartial, speaker, confidence, segments, now());
}

void SocketController::deliverClientTranscription(const QString &text, std::optional<double> confidence)
{
    if (moveToOwnThread([=, this] { deliverClientTranscription(text, confidence); }))
        return;
    // Behind texts still waiting, never ahead of them.
    if (m_sessionReady && m_unsent.empty() && m_socket && m_socket->status() == SocketIoSocket::Status::Connected) {
        emitClientTranscription(text, false, std::nullopt, confidence, std::nullopt, now());
        return;
    }
    // The queue is bounded and the oldest text goes first. With a limit of 100 and 100 waiting, a
    // new text drops the first and the queue stays at 100.
    if (static_cast<int>(m_unsent.size()) >= m_maxUnsentTranscriptions) {
        m_unsent.pop_front();
        ++m_unsentDropped;
        Console::print(QStringLiteral("⚠️ Dropped the oldest unsent transcription: at most %1 are kept (%2 dropped in this call)")
                           .arg(m_maxUnsentTranscriptions)
                           .arg(m_unsentDropped));
    }
    m_unsent.push_back(UnsentText{text, confidence, now()});
    Console::print(QStringLiteral("📝 Keeping a transcription until the session is ready (%1 waiting)").arg(m_unsent.size()));
}

void SocketController::sendUnsentTranscriptions()
{
    if (m_unsent.empty())
        return;
    Console::print(QStringLiteral("📤 Sending %1 transcriptions kept while the session was down").arg(m_unsent.size()));
    // Stops if readiness drops while sending; the remaining texts wait for the next ready session.
    while (!m_unsent.empty() && m_sessionReady) {
        // Copied before pop_front, which destroys the front element.
        const UnsentText unsent = m_unsent.front();
        m_unsent.pop_front();
        emitClientTranscription(unsent.text, false, std::nullopt, unsent.confidence, std::nullopt, unsent.timestamp);
    }
}

void SocketController::dropUnsentTranscriptions()
{
    if (!m_unsent.empty())
        Console::print(QStringLiteral("⚠️ Dropped %1 unsent transcriptions: the call ended before the session was back")
                           .arg(m_unsent.size()));
    m_unsent.clear();
    // The drop count covers one call, so it restarts here.
    m_unsentDropped = 0;
}

void SocketController::emitClientTranscription(const QString &text, bool isPartial,
                                               const std::optional<QString> &speaker,
                                               std::optional<double> confidence,
                                               const std::optional<QJsonArray> &segments, const QString &timestamp)
{
    // timestamp comes from the caller: the current time for direct sends, and the queueing time
    // for kept texts.
    QJsonObject data{{QStringLiteral("text"), text},
                     {QStringLiteral("timestamp"), timestamp},
                     {QStringLiteral("isPartial"), isPartial}};
    if (speaker)
        data.insert(QStringLiteral("speaker"), *speaker);
    if (confidence)
        data.insert(QStringLiteral("confidence"), *confidence);
    if (segments)
        data.insert(QStringLiteral("segments"), *segments);
    // The length counts user-perceived characters, and the preview cuts at 100 of them without
    // splitting one. "..." is appended even to short texts.
    Console::print(QStringLiteral("📝 Sending client transcription (") + QString::number(SessionFormat::length(text))
                   + QStringLiteral(" chars): ") + SessionFormat::prefix(text, 100) + QStringLiteral("..."));
    emitEvent(QStringLiteral("clientTranscription"), QJsonArray{data});
}

void SocketController::updateLocalToolsConfiguration(const QString &configurationJson)
{
    if (moveToOwnThread([this, configurationJson] { updateLocalToolsConfiguration(configurationJson); }))
        return;
    if (!passesReadyGate(QStringLiteral("⚠️ Cannot update WebSocket configuration: Session not ready")))
        return;
    Console::print(QStringLiteral("🔧 Sending local tools configuration update event 'update_local_tools'"));
    // The configuration goes as a single JSON string, not as a parsed object.
    emitEvent(QStringLiteral("update_local_tools"), QJsonArray{configurationJson});
}

void SocketController::sendChatMessage(const QString &message, const std::optional<QString> &userId,
                                       const std::optional<QJsonObject> &metadata)
{
    if (moveToOwnThread([=, this] { sendChatMessage(message, userId, metadata); }))
        return;
    if (!passesReadyGate(QStringLiteral("⚠️ Cannot send chat message - session not ready")))
        return;
    QJsonObject data{{QStringLiteral("message"), message},
                     {QStringLiteral("timestamp"), now()},
                     {QStringLiteral("type"), QStringLiteral("user")}};
    if (userId)
        data.insert(QStringLiteral("userId"), *userId);
    if (metadata)
        data.insert(QStringLiteral("metadata"), *metadata);
    Console::print(QStringLiteral("💬 Sending chat message: ") + SessionFormat::prefix(message, 100) + QStringLiteral("..."));
    emitEvent(QStringLiteral("chatMessage"), QJsonArray{data});
}

void SocketController::getChatHistory(std::optional<int> limit, std::optional<int> offset)
{
    if (moveToOwnThread([=, this] { getChatHistory(limit, offset); }))
        return;
    if (!passesReadyGate(QStringLiteral("⚠️ Cannot get chat history - session not ready")))
        return;
    QJsonObject data{{QStringLiteral("timestamp"), now()}};
    // limit and offset are sent only when given, so the server chooses when they are absent.
    if (limit)
        data.insert(QStringLiteral("limit"), *limit);
    if (offset)
        data.insert(QStringLiteral("offset"), *offset);
    Console::print(QStringLiteral("📚 Requesting chat history..."));
    emitEvent(QStringLiteral("getChatHistory"), QJsonArray{data});
}

void SocketController::clearChatHistory()
{
    if (moveToOwnThread([this] { clearChatHistory(); }))
        return;
    if (!passesReadyGate(QStringLiteral("⚠️ Cannot clear chat history - session not ready")))
        return;
    const QJsonObject data{{QStringLiteral("timestamp"), now()}};
    Console::print(QStringLiteral("🧹 Clearing chat history..."));
    emitEvent(QStringLiteral("clearChatHistory"), QJsonArray{data});
}

void SocketController::updateAgentMode(bool enabled, qint64 suggestionIntervalMs)
{
    if (moveToOwnThread([=, this] { updateAgentMode(enabled, suggestionIntervalMs); }))
        return;
    if (!passesReadyGate(QStringLiteral("⚠️ Cannot update agent mode - session not ready")))
        return;
    const QJsonObject data{{QStringLiteral("enabled"), enabled},
                           {QStringLiteral("suggestionIntervalMs"), suggestionIntervalMs},
                           {QStringLiteral("timestamp"), now()}};
    Console::print(QStringLiteral("🤖 Updating agent mode: ") + (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"))
                   + QStringLiteral(" (interval: ") + QString::number(suggestionIntervalMs) + QStringLiteral("ms)"));
    emitEvent(QStringLiteral("updateAgentMode"), QJsonArray{data});
    // Counted only after a gated send. onAgentMode lowers the count per update response, and
    // setSessionReady clears it.
    ++m_agentModeUpdatesInFlight;
}

void SocketController::getAgentModeStatus()
{
    if (moveToOwnThread([this] { getAgentModeStatus(); }))
        return;
    if (!passesReadyGate(QStringLiteral("⚠️ Cannot get agent mode status - session not ready")))
        return;
    Console::print(QStringLiteral("🤖 Requesting agent mode status"));
    // The answer arrives as agentModeStatus and passes the in-flight check in onAgentMode before
    // it is applied.
    emitEvent(QStringLiteral("getAgentModeStatus"));
}
