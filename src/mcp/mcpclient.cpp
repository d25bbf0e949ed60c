/*
 * Runs one MCP session over a transport the client owns: connect() chains the transport's connect,
 * an initialize request and the notifications/initialized POST under one deadline. Each request
 * gets the next id and an entry in m_pending with its own single-shot timer. Whichever comes first
 * takes the entry and finishes the promise: the reply, the timer, a failed POST, the transport
 * closing or the client's destruction. Anything arriving later finds no entry. Incoming bytes are
 * parsed, replies are matched to entries by numeric id, server requests are answered, and all else
 * is only logged. listTools(), callTool() and ping() wrap request() and check the result's shape.
 */
#include "mcp/mcpclient.h"

#include "mcp/jsonrpcmessage.h"
#include "mcp/mcperror.h"
#include "mcp/mcpfutures.h"
#include "mcp/mcplog.h"
#include "mcp/mcptransport.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QPromise>
#include <QTimer>

namespace {

// A POST that timed out is reported as the request it carried.
std::exception_ptr namingTheMethod(std::exception_ptr error, const QString &method, int reportedMs)
{
    // An exception_ptr can only be looked into by rethrowing it. Only an MCPError of kind timeout
    // is replaced, so a transport's time-out reads with the method and the caller's time.
    try {
        std::rethrow_exception(error);
    } catch (const MCPError &e) {
        if (e.kind() == MCPError::Kind::timeout)
            return std::make_exception_ptr(MCPError::timeout(MCPClient::timeoutText(method, reportedMs)));
    } catch (...) {
    }
    // Any other failure, MCPError or not, goes on unchanged.
    return error;
}

} // namespace

// Held through a shared_ptr in m_pending under the request's id. The timer is created by
// requestWithin() and stopped and released by settle() or handleClosed().
struct MCPClient::Pending
{
    QString method;
    QPromise<QJsonValue> promise;
    QTimer *timer = nullptr;
};

MCPClient::MCPClient(const QString &name, const QString &version, MCPTransport *transport, QObject *parent)
    : QObject(parent), m_name(name), m_version(version), m_transport(transport)
{
    // As a child, the transport is deleted with the client. m_transport is a QPointer, so it reads
    // null if the transport is deleted elsewhere, and every use checks it.
    if (m_transport) {
        m_transport->setParent(this);
        QObject::connect(m_transport, &MCPTransport::messageReceived, this, &MCPClient::handleMessage);
        QObject::connect(m_transport, &MCPTransport::closed, this, &MCPClient::handleClosed);
    }
}

MCPClient::~MCPClient()
{
    // Whoever still waits learns that nothing will come.
    const auto pending = std::exchange(m_pending, {});
    // The table is emptied first, so this loop works on its own copy. The timers are not stopped
    // here: they are the client's children and go with it.
    for (const std::shared_ptr<Pending> &call : pending) {
        call->promise.setException(std::make_exception_ptr(
            MCPError::internal(MCPError::Kind::cancelled, QStringLiteral("The client was closed"))));
        call->promise.finish();
    }
}

bool MCPClient::isConnected() const
{
    // All four are needed: a session never initialized, or one whose stream has ended, is not
    // connected even while the transport object lives.
    return m_initialized && !m_closed && m_transport && m_transport->isConnected();
}

QFuture<void> MCPClient::connect()
{
    // Without a transport the future is already finished and failed when returned.
    if (!m_transport) {
        return MCPFutures::failed<void>(std::make_exception_ptr(
            MCPError::internal(MCPError::Kind::configuration, QStringLiteral("The client has no transport"))));
    }
    // Shared, because the callbacks of all three steps hold it after connect() has returned.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Every failure of every step ends here, so the future finishes with the first error and the
    // later steps never start.
    auto fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    // One deadline over every step (the stream's first bytes, initialize and
    // its answer, the POST of notifications/initialized): each step gets what
    // is left of it, and a time-out names the whole.
    const int total = m_requestTimeoutMs;
    const QDeadlineTimer deadline(total);
    // Never less than 1 ms: once the deadline has passed, the next step still gets a positive time
    // and fails by its own timer. With a total of 60000 ms and 59800 spent, initialize gets 200.
    const auto remaining = [deadline] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    m_transport->receive();
    // Nothing is spent yet, so the transport's connect gets the whole total.
    MCPFutures::whenFinished(
        m_transport->connect(total), this,
        [this, promise, fail, total, remaining] {
            const QJsonObject params{
                {QLatin1String("protocolVersion"), QLatin1String(protocolVersion)},
                {QLatin1String("capabilities"), QJsonObject()},
                {QLatin1String("clientInfo"),
                 QJsonObject{{QLatin1String("name"), m_name}, {QLatin1String("version"), m_version}}},
            };
            // The timer runs for what is left, but a time-out names the total. The user sees the
            // time of the whole connect, not the few milliseconds of its last step.
            MCPFutures::whenFinished(
                requestWithin(QStringLiteral("initialize"), params, remaining(), total), this,
                [this, promise, fail, total, remaining](const QJsonValue &result) {
                    const QJsonObject object = result.toObject();
                    // A result that is not an object, or that lacks a text protocolVersion, fails
                    // connect() as a protocol error, and m_initialized stays false. Any text
                    // version is taken; it is only logged.
                    if (!result.isObject() || !object.value(QLatin1String("protocolVersion")).isString()) {
                        fail(std::make_exception_ptr(MCPError::internal(
                            MCPError::Kind::protocol, QStringLiteral("The server's answer to initialize is not usable"))));
                        return;
                    }
                    // A server that sends no serverInfo leaves an empty object, and the log line
                    // shows empty name and version.
                    m_serverInfo = object.value(QLatin1String("serverInfo")).toObject();
                    qCInfo(lcMcp).noquote() << QStringLiteral("Initialized with server '%1' %2, protocol %3")
                                                   .arg(m_serverInfo.value(QLatin1String("name")).toString(),
                                                        m_serverInfo.value(QLatin1String("version")).toString(),
                                                        object.value(QLatin1String("protocolVersion")).toString());
                    // From here isConnected() can be true, before the notice below is sent.
                    m_initialized = true;
                    const QString notice = QStringLiteral("notifications/initialized");
                    // A notification has no id and no entry in m_pending: connect() finishes as
                    // soon as its POST does, and a time-out of that POST is renamed after the
                    // notice with the total.
                    MCPFutures::whenFinished(
                        m_transport->send(JsonRpcMessage::notification(notice), remaining()), this,
                        [promise] { promise->finish(); },
                        [fail, notice, total](std::exception_ptr error) { fail(namingTheMethod(error, notice, total)); });
                },
                fail);
        },
        fail);
    return promise->future();
}

void MCPClient::disconnect()
{
    // Nothing is failed here directly: pending calls end in handleClosed(), once the transport
    // signals closed.
    if (m_transport)
        m_transport->disconnect();
}

QFuture<QJsonValue> MCPClient::request(const QString &method, const QJsonObject &params, int timeoutMs)
{
    // A timeoutMs of 0 or below takes the client's time-out, and the timer and the time-out text
    // use the same value.
    const int deadline = timeoutMs > 0 ? timeoutMs : m_requestTimeoutMs;
    return requestWithin(method, params, deadline, deadline);
}

QFuture<QJsonValue> MCPClient::requestWithin(const QString &method, const QJsonObject &params, int deadline, int reportedMs)
{
    // After the stream has ended, every request fails at once with the stored reason, or "closed"
    // when it was empty, and no id is used up.
    if (m_closed || !m_transport) {
        return MCPFutures::failed<QJsonValue>(std::make_exception_ptr(MCPError::internal(
            MCPError::Kind::network, QStringLiteral("The connection to the server has ended: %1")
                                         .arg(m_closeReason.isEmpty() ? QStringLiteral("closed") : m_closeReason))));
    }
    // Ids start at 1 and only grow, so no id is used twice in a client, and a reply's id finds at
    // most one entry.
    const qint64 id = m_nextId++;
    auto call = std::make_shared<Pending>();
    call->method = method;
    call->promise.start();
    QFuture<QJsonValue> future = call->promise.future();
    // The entry exists before anything is sent, so even an immediate reply or failure finds it.
    m_pending.insert(id, call);
    // A server may keep its stream alive and still never answer: no request
    // waits longer than its deadline.
    call->timer = new QTimer(this);
    call->timer->setSingleShot(true);
    // raw identifies this very entry: once the call is settled, value(id) yields an empty pointer
    // that no longer equals raw, and a late firing does nothing.
    QObject::connect(call->timer, &QTimer::timeout, this, [this, id, method, reportedMs, raw = call.get()] {
        // Only a call still waiting has timed out.
        if (m_pending.value(id).get() != raw)
            return;
        qCWarning(lcMcp).noquote() << timeoutText(method, reportedMs);
        settle(id, [&method, reportedMs](QPromise<QJsonValue> &promise) {
            promise.setException(std::make_exception_ptr(MCPError::timeout(timeoutText(method, reportedMs))));
        });
    });
    // Started before the POST, so the time the POST takes counts against the deadline.
    call->timer->start(deadline);
    // The POST ends by the same deadline, whatever its answer trickles.
    MCPFutures::whenFinished(
        m_transport->send(JsonRpcMessage::request(id, method, params), deadline), this, [] {},
        [this, id, method, reportedMs](std::exception_ptr error) {
            const std::exception_ptr named = namingTheMethod(error, method, reportedMs);
            settle(id, [&named](QPromise<QJsonValue> &promise) { promise.setException(named); });
        });
    return future;
}

QString MCPClient::timeoutText(const QString &method, int milliseconds)
{
    return QStringLiteral("The server did not answer %1 within %2").arg(method, MCPDeadline::text(milliseconds));
}

void MCPClient::settle(qint64 id, const std::function<void(QPromise<QJsonValue> &)> &how)
{
    // take() removes the entry before how() runs, so a second settle for the same id, from a
    // timer, a reply or a failed POST, returns at once.
    const std::shared_ptr<Pending> call = m_pending.take(id);
    if (!call)
        return;
    // Stopped, not only let go: a thread held busy past the deadline would
    // still find the time-out due after the answer.
    if (call->timer) {
        call->timer->stop();
        call->timer->deleteLater();
    }
    // how() adds a result or sets an exception, then the promise is finished once here.
    how(call->promise);
    call->promise.finish();
}

QFuture<MCPToolsPage> MCPClient::listTools(const std::optional<QString> &cursor, int timeoutMs)
{
    QJsonObject params;
    // Without a cursor the key is left out and the first page is asked for; a given cursor is sent
    // even when empty.
    if (cursor)
        params.insert(QLatin1String("cursor"), *cursor);
    auto promise = std::make_shared<QPromise<MCPToolsPage>>();
    promise->start();
    MCPFutures::whenFinished(
        request(QStringLiteral("tools/list"), params, timeoutMs), this,
        [promise](const QJsonValue &result) {
            // The result must be an object whose "tools" is an array; a missing or differently
            // typed result fails as a protocol error before any page is read.
            if (!result.toObject().value(QLatin1String("tools")).isArray()) {
                promise->setException(std::make_exception_ptr(
                    MCPError::internal(MCPError::Kind::protocol, QStringLiteral("The server's tool list is not usable"))));
            } else {
                promise->addResult(MCPResults::readToolsPage(result));
            }
            promise->finish();
        },
        [promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        });
    return promise->future();
}

QFuture<MCPCallToolResult> MCPClient::callTool(const QString &name, const QJsonObject &arguments, int timeoutMs)
{
    // The arguments go even when empty.
    const QJsonObject params{{QLatin1String("name"), name}, {QLatin1String("arguments"), arguments}};
    auto promise = std::make_shared<QPromise<MCPCallToolResult>>();
    promise->start();
    MCPFutures::whenFinished(
        request(QStringLiteral("tools/call"), params, timeoutMs), this,
        [promise](const QJsonValue &result) {
            // Only the object shape is checked here; a result of any other type fails as a
            // protocol error.
            if (!result.isObject()) {
                promise->setException(std::make_exception_ptr(
                    MCPError::internal(MCPError::Kind::protocol, QStringLiteral("The server's tool result is not usable"))));
            } else {
                promise->addResult(MCPResults::readCallToolResult(result));
            }
            promise->finish();
        },
        [promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        });
    return promise->future();
}

QFuture<void> MCPClient::ping(int timeoutMs)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    MCPFutures::whenFinished(
        request(QStringLiteral("ping"), {}, timeoutMs), this, [promise](const QJsonValue &) { promise->finish(); },
        [promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        });
    return promise->future();
}

void MCPClient::handleMessage(const QByteArray &bytes)
{
    QString problem;
    const QList<JsonRpcMessage> messages = JsonRpcMessage::read(bytes, &problem);
    // An empty list is logged with whatever read() wrote into problem, and nothing else happens.
    if (messages.isEmpty()) {
        qCWarning(lcMcp).noquote()
            << QStringLiteral("Ignored a message of %1 bytes from the server: %2").arg(bytes.size()).arg(problem);
        return;
    }
    // A batch is handled element by element, in its order.
    for (const JsonRpcMessage &message : messages) {
        switch (message.kind) {
        case JsonRpcMessage::Kind::result:
        case JsonRpcMessage::Kind::error: {
            // Only a JSON number counts as an id. A text id such as "7", or a number that is not
            // whole, gives -1, which no request ever has, since ids start at 1.
            const qint64 id = message.id.isDouble() ? message.id.toInteger(-1) : -1;
            // A reply that comes after its request has timed out or failed finds no entry and is
            // dropped with a warning.
            if (!m_pending.contains(id)) {
                qCWarning(lcMcp).noquote() << QStringLiteral("Ignored a reply to no pending request (%1 bytes)").arg(bytes.size());
                break;
            }
            if (message.kind == JsonRpcMessage::Kind::result) {
                settle(id, [&message](QPromise<QJsonValue> &promise) { promise.addResult(message.result); });
            } else {
                settle(id, [&message](QPromise<QJsonValue> &promise) {
                    promise.setException(std::make_exception_ptr(MCPError::server(message.errorCode, message.errorMessage)));
                });
            }
            break;
        }
        case JsonRpcMessage::Kind::request:
            // Answered with the server's own id, whatever its type.
            answerServerRequest(message.id, message.method);
            break;
        case JsonRpcMessage::Kind::notification:
            // Notifications change no state here; they are only logged at debug level.
            qCDebug(lcMcp).noquote() << QStringLiteral("Notification from the server: %1").arg(message.method);
            break;
        case JsonRpcMessage::Kind::invalid:
            qCWarning(lcMcp).noquote() << QStringLiteral("Ignored a message that is not JSON-RPC (%1 bytes)").arg(bytes.size());
            break;
        }
    }
}

void MCPClient::answerServerRequest(const QJsonValue &id, const QString &method)
{
    if (!m_transport)
        return;
    // Only "ping" gets an empty result; every other method gets the JSON-RPC error -32601.
    const QByteArray answer = method == QLatin1String("ping")
        ? JsonRpcMessage::response(id, QJsonObject())
        : JsonRpcMessage::errorResponse(id, -32601, QStringLiteral("Method not found"));
    // There is no retry: a failed answer is only logged, and the server gets nothing.
    MCPFutures::whenFinished(
        m_transport->send(answer), this, [] {},
        [method](std::exception_ptr error) {
            qCWarning(lcMcp).noquote()
                << QStringLiteral("Could not answer the server's %1 request: %2").arg(method, describeError(error));
        });
}

void MCPClient::handleClosed(const QString &reason)
{
    // Only the first close counts: later ones neither change the reason nor signal again.
    if (m_closed)
        return;
    m_closed = true;
    // Kept for requestWithin(), which fails later requests with it.
    m_closeReason = reason;
    const MCPError error = MCPError::internal(
        MCPError::Kind::network,
        QStringLiteral("The connection to the server has ended: %1").arg(reason.isEmpty() ? QStringLiteral("closed") : reason));
    // Each timer is stopped before its promise finishes, so none fires for a call that has already
    // failed.
    const auto pending = std::exchange(m_pending, {});
    for (const std::shared_ptr<Pending> &call : pending) {
        if (call->timer) {
            call->timer->stop();
            call->timer->deleteLater();
        }
        call->promise.setException(std::make_exception_ptr(error));
        call->promise.finish();
    }
    // Signalled after every pending call has failed, so a handler already sees them finished.
    Q_EMIT closed(reason);
}
