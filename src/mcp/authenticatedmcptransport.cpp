/*
 * A client transport for a server that speaks through an event stream. connect() opens a
 * long-lived GET whose bytes go through SseEventParser: an "endpoint" event sets the address that
 * send() POSTs messages to, and every other event is a JSON message. Each message is emitted as
 * messageReceived, except an unasked tool list with names, which is kept in m_discoveredTools.
 * connect's future ends on the first data chunk, or fails on a bad status or type, on the
 * deadline, or on an early end. finishStream sets m_ended and emits closed once; an ended
 * transport cannot connect again. The token goes only to https or loopback addresses.
 */
#include "mcp/authenticatedmcptransport.h"

#include "account/integrationkeychain.h"
#include "mcp/jsonrpcmessage.h"
#include "mcp/mcplog.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Sent as MCP-Protocol-Version on the stream request and on every POST.
constexpr auto protocolVersion = "2024-11-05";

QString prefixed(const QString &text)
{
    return QStringLiteral("AuthenticatedMCPTransport: ") + text;
}

QString namesText(const QStringList &names)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString &name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The response body as text, or a placeholder when it is not UTF-8.
QString bodyText(const QByteArray &body)
{
    // Only a body whose complete-UTF-8 prefix is its whole length is shown; anything else gets the
    // placeholder instead of partly decoded text.
    if (SseEventParser::completeUtf8Prefix(body) != body.size())
        return QStringLiteral("No readable response body");
    return QString::fromUtf8(body);
}

QString replyUrl(const QNetworkReply *reply, const QString &unknown = QStringLiteral("unknown URL"))
{
    // A null reply or one without a URL gets the fallback text.
    return reply && !reply->request().url().isEmpty() ? MCPLog::url(reply->request().url()) : unknown;
}

std::optional<int> httpStatus(const QNetworkReply *reply)
{
    // Invalid while no HTTP status line has arrived, or when the reply is not HTTP.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

// A future that has already failed with the error, so callers handle immediate and asynchronous
// failures the same way.
QFuture<void> failed(const MCPError &error)
{
    QPromise<void> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

} // namespace

// The POST address starts as the stream's address until an endpoint event moves it; the parser's
// two callbacks route endpoint data and message bodies.
AuthenticatedMCPTransport::AuthenticatedMCPTransport(const QUrl &sseURL, const std::optional<QString> &authToken,
                                                     QNetworkAccessManager *network, QObject *parent)
    : MCPTransport(parent), m_sseConnectURL(sseURL), m_messagePostURL(sseURL), m_authToken(authToken),
      m_network(network),
      m_parser({[this](const QString &data) { handleEndpoint(data); },
                [this](const QByteArray &message) { handleMessage(message); }})
{
}

// The reply is disconnected before the abort so that its finished signal does not reach this
// object; a pending connect fails as cancelled. Unlike disconnect(), closed is not emitted here.
AuthenticatedMCPTransport::~AuthenticatedMCPTransport()
{
    if (m_sseReply) {
        m_sseReply->disconnect(this);
        m_sseReply->abort();
        m_sseReply->deleteLater();
    }
    if (m_connectPromise) {
        m_connectPromise->setException(std::make_exception_ptr(
            MCPError::internal(MCPError::Kind::cancelled, QStringLiteral("Connection cancelled during disconnect."))));
        m_connectPromise->finish();
    }
    abortPosts();
}

void AuthenticatedMCPTransport::abortPosts()
{
    // Each fails its send as it ends.
    const QList<QPointer<QNetworkReply>> posts = std::exchange(m_posts, {});
    for (const QPointer<QNetworkReply> &reply : posts) {
        if (reply)
            reply->abort();
    }
}

void AuthenticatedMCPTransport::setMaxEventBytes(qsizetype bytes)
{
    // A new parser with the same callbacks and the given size limit; whatever the old one had
    // buffered is dropped.
    m_parser = SseEventParser({[this](const QString &data) { handleEndpoint(data); },
                               [this](const QByteArray &message) { handleMessage(message); }},
                              bytes);
}

bool AuthenticatedMCPTransport::mayCarryToken(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void AuthenticatedMCPTransport::receive()
{
    // Only logs: messages arrive through the messageReceived signal.
    qCDebug(lcMcp).noquote() << prefixed(
        QStringLiteral("receive() called for %1, returning message stream.").arg(MCPLog::url(m_sseConnectURL)));
}

QString AuthenticatedMCPTransport::authFlag() const
{
    return m_authToken ? QStringLiteral("true") : QStringLiteral("false");
}

QNetworkRequest AuthenticatedMCPTransport::baseRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_requestTimeoutMs);
    // AlwaysNetwork keeps both the stream and the POSTs off the HTTP cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A redirect must not carry the token to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QFuture<void> AuthenticatedMCPTransport::connect(int timeoutMs)
{
    const QString url = MCPLog::url(m_sseConnectURL);
    // The checks run in order: already connected, attempt pending, ended, token scheme, token
    // content, network.
    if (m_connected) {
        qCInfo(lcMcp).noquote() << prefixed(QStringLiteral("Already connected to %1.").arg(url));
        return QtFuture::makeReadyFuture();
    }
    // A second attempt fails instead of sharing the first one's future.
    if (m_connectPromise) {
        qCWarning(lcMcp).noquote() << prefixed(QStringLiteral("Connection attempt already in progress."));
        return failed(MCPError::internal(MCPError::Kind::protocol, QStringLiteral("Connection already in progress")));
    }
    // m_ended never goes back to false, so one transport serves one stream.
    if (m_ended) {
        return failed(MCPError::internal(
            MCPError::Kind::network,
            prefixed(QStringLiteral("The connection to %1 has ended; a new connection needs a new transport").arg(url))));
    }
    if (m_authToken && !mayCarryToken(m_sseConnectURL)) {
        const QString detail = prefixed(
            QStringLiteral("Refusing to send the access token over unencrypted HTTP to %1; use an https address")
                .arg(m_sseConnectURL.host()));
        qCWarning(lcMcp).noquote() << detail;
        return failed(MCPError::internal(MCPError::Kind::configuration, detail));
    }
    if (m_authToken && !IntegrationKeychain::isUsableKey(*m_authToken)) {
        // It would end the header and start another one of the server's choosing.
        const QString detail = prefixed(
            QStringLiteral("Refusing to send an access token that contains a line break or another control character to %1")
                .arg(m_sseConnectURL.host()));
        qCWarning(lcMcp).noquote() << detail;
        return failed(MCPError::internal(MCPError::Kind::authentication, detail));
    }
    if (!m_network) {
        return failed(MCPError::internal(MCPError::Kind::network, prefixed(QStringLiteral("No network access"))));
    }

    qCInfo(lcMcp).noquote() << prefixed(QStringLiteral("Connecting to %1 (SSE) with auth: %2").arg(url, authFlag()));
    QNetworkRequest request = baseRequest(m_sseConnectURL);
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("MCP-Protocol-Version", protocolVersion);
    if (m_authToken) {
        request.setRawHeader("Authorization", "Bearer " + m_authToken->toUtf8());
        qCDebug(lcMcp).noquote() << prefixed(QStringLiteral("Added Authorization header to connect request for %1.").arg(url));
    }

    // Held until first data, the deadline, a refusal, the end of the reply or disconnect(); each
    // of these takes it out of the member.
    m_connectPromise = std::make_unique<QPromise<void>>();
    m_connectPromise->start();
    QFuture<void> future = m_connectPromise->future();

    // The transfer time-out counts only silence: headers that trickle in
    // must not hold the attempt open past its deadline.
    m_connectTimeoutMs = timeoutMs > 0 ? timeoutMs : m_requestTimeoutMs;
    // Made once and reused by later attempts; the handler reads m_connectTimeoutMs, so it reports
    // the current attempt's value.
    if (!m_connectDeadline) {
        m_connectDeadline = new QTimer(this);
        m_connectDeadline->setSingleShot(true);
        QObject::connect(m_connectDeadline, &QTimer::timeout, this, [this] {
            // A timeout that fires after the attempt has settled does nothing.
            if (!m_connectPromise)
                return;
            const QString detail = QStringLiteral("The event stream of %1 sent nothing within %2")
                                       .arg(MCPLog::url(m_sseConnectURL), MCPDeadline::text(m_connectTimeoutMs));
            qCCritical(lcMcp).noquote() << prefixed(detail);
            // Detached before the abort so that its finished signal does not reach
            // handleTaskCompletion.
            if (QNetworkReply *reply = m_sseReply) {
                m_sseReply = nullptr;
                reply->disconnect(this);
                reply->abort();
                reply->deleteLater();
            }
            failPendingConnect(MCPError::timeout(detail));
            m_connected = false;
            finishStream(detail);
        });
    }
    m_connectDeadline->start(m_connectTimeoutMs);

    // Reset for each attempt so that the new reply's status is checked once.
    m_responseChecked = false;
    m_sseReply = m_network->get(request);
    // metaDataChanged brings the headers, readyRead the body, and finished the end; each handler
    // first checks m_sseReply.
    QObject::connect(m_sseReply, &QNetworkReply::metaDataChanged, this, &AuthenticatedMCPTransport::handleSseResponse);
    QObject::connect(m_sseReply, &QNetworkReply::readyRead, this, &AuthenticatedMCPTransport::handleSseData);
    QObject::connect(m_sseReply, &QNetworkReply::finished, this, &AuthenticatedMCPTransport::handleTaskCompletion);
    return future;
}

void AuthenticatedMCPTransport::handleSseResponse()
{
    QNetworkReply *reply = m_sseReply;
    // The status is judged once per reply, and never after the stream ended.
    if (!reply || m_responseChecked || m_ended)
        return;
    const std::optional<int> status = httpStatus(reply);
    if (!status) {
        // No status yet: wait for more metadata. Once the reply has finished without one, the
        // response is not HTTP.
        if (!reply->isFinished())
            return; // the headers are not complete yet
        m_responseChecked = true;
        qCWarning(lcMcp).noquote()
            << prefixed(QStringLiteral("Received non-HTTP response for data task to %1.").arg(replyUrl(reply)));
        refuse(MCPError::internal(MCPError::Kind::protocol,
                                  prefixed(QStringLiteral("Invalid SSE response type for %1").arg(replyUrl(reply)))));
        return;
    }
    m_responseChecked = true;
    const QString url = MCPLog::url(m_sseConnectURL);
    qCInfo(lcMcp).noquote()
        << prefixed(QStringLiteral("URLSession didReceive response for SSE to %1 with status: %2").arg(url).arg(*status));
    // Only 200 opens the stream; any other status, a 204 for example, is refused below.
    if (*status == 200) {
        QString mime = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // Example: "text/event-stream; charset=utf-8" becomes "text/event-stream".
        mime = mime.section(QLatin1Char(';'), 0, 0).trimmed();
        if (mime.isEmpty())
            mime = QStringLiteral("unknown");
        if (mime.toLower().contains(QLatin1String("text/event-stream"))) {
            qCInfo(lcMcp).noquote() << prefixed(
                QStringLiteral("SSE connection headers OK for %1. Waiting for first data to confirm full connection.")
                    .arg(url));
            // The headers alone do not confirm the connection; the first data chunk does.
            return;
        }
        qCCritical(lcMcp).noquote()
            << prefixed(QStringLiteral("Connected to %1, but MimeType is not text/event-stream: %2").arg(url, mime));
        refuse(MCPError::internal(MCPError::Kind::protocol,
                                  prefixed(QStringLiteral("Invalid MimeType for %1: %2").arg(url, mime))));
        return;
    }
    qCCritical(lcMcp).noquote()
        << prefixed(QStringLiteral("Failed to establish SSE connection to %1, HTTP status: %2").arg(url).arg(*status));
    // 401 and 403 fail as authentication errors; every other status fails as a network error. Both
    // carry the status.
    if (*status == 401 || *status == 403) {
        refuse(MCPError::internal(
            MCPError::Kind::authentication,
            QStringLiteral("SSE Connection to %1 failed due to authentication (HTTP %2)").arg(url).arg(*status), *status));
    } else {
        refuse(MCPError::internal(MCPError::Kind::network,
                                  QStringLiteral("SSE Connection to %1 failed (HTTP %2)").arg(url).arg(*status), *status));
    }
}

void AuthenticatedMCPTransport::refuse(const MCPError &error)
{
    // The connect fails first, then closed is emitted, then the reply is dropped without an abort.
    failPendingConnect(error);
    finishStream(error.description());
    m_connected = false;
    if (QNetworkReply *reply = m_sseReply) {
        // Deleting the reply ends its request; aborting it from inside its own
        // signal would report its end twice.
        m_sseReply = nullptr;
        reply->disconnect(this);
        reply->deleteLater();
    }
}

void AuthenticatedMCPTransport::failPendingConnect(const MCPError &error)
{
    if (m_connectDeadline)
        m_connectDeadline->stop();
    if (!m_connectPromise)
        return;
    // Taken out of the member before the future fails, so code reacting to the failure sees no
    // attempt in progress.
    const std::unique_ptr<QPromise<void>> promise = std::move(m_connectPromise);
    promise->setException(std::make_exception_ptr(error));
    promise->finish();
}

void AuthenticatedMCPTransport::finishStream(const QString &reason)
{
    // closed is emitted at most once per transport.
    if (m_ended)
        return;
    m_ended = true;
    Q_EMIT closed(reason);
}

void AuthenticatedMCPTransport::handleSseData()
{
    QNetworkReply *reply = m_sseReply;
    if (!reply)
        return;
    // Data can arrive before metaDataChanged was handled, so the status is checked first.
    if (!m_responseChecked) {
        handleSseResponse();
        if (!m_sseReply)
            return; // refused
    }
    // Reads everything buffered, so an empty chunk means nothing new.
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    qCDebug(lcMcp).noquote() << prefixed(QStringLiteral("URLSession didReceive data (length: %1) for task to %2.")
                                             .arg(chunk.size())
                                             .arg(replyUrl(reply)));
    appendToSseBufferAndProcessEvents(chunk);
    // Stops when the chunk ended the stream (overflow) or no connect is pending (already
    // connected).
    if (m_ended || !m_connectPromise)
        return;
    // Any first chunk confirms the stream, also one that could not be used.
    if (m_connectDeadline)
        m_connectDeadline->stop();
    m_connected = true;
    qCInfo(lcMcp).noquote() << prefixed(
        QStringLiteral("First data received, SSE connection fully established to %1.").arg(MCPLog::url(m_sseConnectURL)));
    // Taken out before the future finishes, as in failPendingConnect.
    const std::unique_ptr<QPromise<void>> promise = std::move(m_connectPromise);
    promise->finish();
}

void AuthenticatedMCPTransport::appendToSseBufferAndProcessEvents(QByteArrayView chunk)
{
    if (m_ended)
        return;
    const QString operation = QStringLiteral("[appendToSseBufferAndProcessEvents] ");
    // feed hands complete events to handleEndpoint and handleMessage before it returns.
    switch (m_parser.feed(chunk)) {
    case SseEventParser::ChunkOutcome::appended:
        qCDebug(lcMcp).noquote() << prefixed(operation
                                             + QStringLiteral("Received %1 bytes: %2 complete events, %3 bytes buffered.")
                                                   .arg(chunk.size())
                                                   .arg(m_parser.lastEventCount())
                                                   .arg(m_parser.bufferedBytes()));
        return;
    // A chunk that is not UTF-8 is dropped, but the stream stays open.
    case SseEventParser::ChunkOutcome::droppedNotUtf8:
        qCWarning(lcMcp).noquote()
            << prefixed(operation + QStringLiteral("Received non-UTF8 data chunk, cannot append to SSE buffer."));
        return;
    // An event larger than the parser's limit ends the stream through refuse.
    case SseEventParser::ChunkOutcome::overflow: {
        const QString detail = prefixed(QStringLiteral("An event of the stream from %1 exceeds %2 bytes")
                                            .arg(MCPLog::url(m_sseConnectURL))
                                            .arg(m_parser.maxEventBytes()));
        qCCritical(lcMcp).noquote() << detail;
        refuse(MCPError::internal(MCPError::Kind::protocol, detail));
        return;
    }
    case SseEventParser::ChunkOutcome::stopped:
        return;
    }
}

void AuthenticatedMCPTransport::handleEndpoint(const QString &data)
{
    // StrictMode makes malformed data an invalid URL, which is rejected below.
    const QUrl reference(data, QUrl::StrictMode);
    const QString shownData = MCPLog::url(reference);
    qCInfo(lcMcp).noquote() << prefixed(QStringLiteral("Received 'endpoint' event with data: %1").arg(shownData));
    if (!m_sseConnectURL.isValid()) {
        qCCritical(lcMcp).noquote()
            << prefixed(QStringLiteral("Could not parse sseConnectURL: %1").arg(MCPLog::url(m_sseConnectURL)));
        return;
    }
    if (!reference.isValid()) {
        qCCritical(lcMcp).noquote() << prefixed(QStringLiteral("Could not parse new endpoint path string: %1").arg(shownData));
        return;
    }
    // Only the path and the query are taken: the server cannot move the
    // messages, and the token with them, to another host.
    QUrl next = m_sseConnectURL;
    next.setPath(reference.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    // An endpoint without a query also clears any query taken from the stream's address.
    next.setQuery(reference.hasQuery() ? reference.query(QUrl::FullyEncoded) : QString(), QUrl::TolerantMode);
    if (!next.isValid()) {
        qCCritical(lcMcp).noquote()
            << prefixed(QStringLiteral("Could not construct new message POST URL from sseConnectURL ('%1') and received data ('%2')")
                            .arg(MCPLog::url(m_sseConnectURL), shownData));
        return;
    }
    // Unchanged address: nothing to log or store.
    if (next == m_messagePostURL)
        return;
    qCInfo(lcMcp).noquote() << prefixed(QStringLiteral("Updating message POST URL from %1 to %2")
                                            .arg(MCPLog::url(m_messagePostURL), MCPLog::url(next)));
    m_messagePostURL = next;
}

void AuthenticatedMCPTransport::handleMessage(const QByteArray &message)
{
    // Read only for the log lines below.
    const SseEventParser::Dispatch dispatch = m_parser.currentDispatch();
    const QString variant = dispatch == SseEventParser::Dispatch::emptyLine ? QStringLiteral(" (on empty line)")
        : dispatch == SseEventParser::Dispatch::endOfEvent                  ? QStringLiteral(" (end of event)")
                                                                            : QString();
    // Whatever it is, it goes on to the client unless it is a tool list the
    // server sent unasked; its length stands in for its text.
    const QJsonDocument document = QJsonDocument::fromJson(message);
    std::optional<ToolListNotification> notice;
    if (!document.isObject()) {
        qCCritical(lcMcp).noquote() << prefixed(
            QStringLiteral("Failed to parse JSON from message (JSONSerialization failed or not a dictionary): <%1 bytes>")
                .arg(message.size()));
    } else if (document.object().contains(QLatin1String("id"))) {
        qCDebug(lcMcp).noquote() << prefixed(
            QStringLiteral("Message has an \"id\", treating as a client-handled response. Yielding to client. JSON: %1 bytes")
                .arg(message.size()));
    } else if (notice = ToolListNotification::fromObject(document.object()); !notice) {
        qCDebug(lcMcp).noquote() << prefixed(
            QStringLiteral("Message is NOT an ASYNCHRONOUS tools/list notification. Yielding to client. JSON: %1 bytes")
                .arg(message.size()));
    }
    if (notice) {
        const QString shape = QStringLiteral("notification (method=tools/list, params.tools)");
        qCDebug(lcMcp).noquote() << prefixed(QStringLiteral("Identified tools via '%1'. toolsArray count: %2")
                                                 .arg(shape)
                                                 .arg(notice->names.size() + notice->unnamed));
        // Entries without a name are only counted, never kept.
        if (notice->unnamed > 0) {
            qCWarning(lcMcp).noquote() << prefixed(QStringLiteral("Found %1 tool dictionaries in '%2' without a 'name' string")
                                                       .arg(notice->unnamed)
                                                       .arg(shape));
        }
        qCInfo(lcMcp).noquote() << prefixed(
            QStringLiteral("Message IS an ASYNCHRONOUS tools/list notification (via %1). Parsed %2 distinct tool names: %3")
                .arg(shape)
                .arg(notice->names.size())
                .arg(namesText(notice->names)));
        // An empty name list is passed on to the client and leaves m_discoveredTools as it was.
        if (!notice->names.isEmpty()) {
            qCInfo(lcMcp).noquote() << prefixed(
                QStringLiteral("Updating self.discoveredTools with %1 tools from ASYNC notification: %2")
                    .arg(notice->names.size())
                    .arg(namesText(notice->names)));
            // Replaced as a whole, not merged with the tools found earlier.
            m_discoveredTools = notice->names;
            qCInfo(lcMcp).noquote() << prefixed(
                QStringLiteral("CONFIRMED self.discoveredTools (from async notification) is now: %1 (count: %2)")
                    .arg(namesText(m_discoveredTools))
                    .arg(m_discoveredTools.size()));
            qCDebug(lcMcp).noquote()
                << prefixed(QStringLiteral("Consumed ASYNCHRONOUS tools/list notification. Not yielding to client."));
            qCDebug(lcMcp).noquote() << prefixed(QStringLiteral("[handleCompleteSseEvent] Consumed tools/list message internally")
                                                 + variant + QLatin1Char('.'));
            return;
        }
        qCInfo(lcMcp).noquote() << prefixed(
            QStringLiteral("ASYNCHRONOUS tools/list notification identified (via %1), but parsed tool names list is "
                           "empty. Yielding to client as it might be a valid empty response or clear event.")
                .arg(shape));
    }
    qCDebug(lcMcp).noquote() << prefixed(QStringLiteral("[handleCompleteSseEvent] Yielding JSON message to client")
                                         + variant + QStringLiteral(" (%1 bytes)").arg(message.size()));
    Q_EMIT messageReceived(message);
}

void AuthenticatedMCPTransport::handleTaskCompletion()
{
    QNetworkReply *reply = m_sseReply;
    if (!reply)
        return;
    // The status is known but was not handled yet (no metaDataChanged came), so it is judged
    // before the end.
    if (!m_responseChecked && httpStatus(reply)) {
        handleSseResponse();
        if (!m_sseReply)
            return; // refused: already settled
    }
    // Bytes that came with the end.
    if (reply->bytesAvailable() > 0)
        handleSseData();
    if (!m_sseReply)
        return;
    // deleteLater keeps the reply alive until the event loop runs, so its error can still be read
    // below.
    m_sseReply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    const QString url = replyUrl(reply, QStringLiteral("Unknown task URL"));
    const bool failedWithError = reply->error() != QNetworkReply::NoError;
    const QString description = reply->errorString();
    // An end before the first data fails the connect with the reply's error, or with a generic one
    // when there was none.
    if (m_connectPromise) {
        const MCPError error = failedWithError
            ? MCPError::network(description)
            : MCPError::internal(MCPError::Kind::network,
                                 QStringLiteral("SSE Task %1 completed with unknown error before connection fully established")
                                     .arg(url));
        qCCritical(lcMcp).noquote() << prefixed(
            QStringLiteral("Connection task %1 failed or was cancelled before first data. Resuming connect continuation "
                           "with error: %2")
                .arg(url, error.description()));
        failPendingConnect(error);
    }
    if (failedWithError) {
        qCCritical(lcMcp).noquote() << prefixed(
            QStringLiteral("URLSession task %1 didCompleteWithError: %2. Finishing message stream.").arg(url, description));
    } else {
        qCInfo(lcMcp).noquote()
            << prefixed(QStringLiteral("URLSession task %1 completed without error. Finishing message stream.").arg(url));
    }
    qCInfo(lcMcp).noquote() << prefixed(
        QStringLiteral("Main SSE task %1 completed/failed. Cleaning up SSE task and marking as disconnected.").arg(url));
    m_connected = false;
    // The reason is the reply's error text, or a note that the server closed the stream.
    finishStream(failedWithError ? description
                                 : QStringLiteral("The server at %1 closed the event stream").arg(MCPLog::url(m_sseConnectURL)));
}

void AuthenticatedMCPTransport::disconnect()
{
    // Neither connected nor connecting: nothing happens, and an ended transport stays ended.
    if (!m_connected && !m_connectPromise)
        return;
    const QString url = MCPLog::url(m_sseConnectURL);
    qCInfo(lcMcp).noquote() << prefixed(QStringLiteral("Disconnecting from %1 (SSE)...").arg(url));
    failPendingConnect(
        MCPError::internal(MCPError::Kind::cancelled, QStringLiteral("Connection cancelled during disconnect.")));
    if (QNetworkReply *reply = m_sseReply) {
        m_sseReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_connected = false;
    abortPosts();
    // Emits closed with an empty reason, unless the stream had already ended.
    finishStream(QString());
    qCInfo(lcMcp).noquote() << prefixed(QStringLiteral("Disconnected from %1 (SSE) and stream finished.").arg(url));
}

QFuture<void> AuthenticatedMCPTransport::send(const QByteArray &message, int timeoutMs)
{
    // The address is taken now; a later endpoint event does not move this POST.
    const QUrl target = m_messagePostURL;
    const QString url = MCPLog::url(target);
    // m_connected turns true only on the first data chunk, so sends wait for a confirmed stream.
    if (!m_connected) {
        qCCritical(lcMcp).noquote() << prefixed(QStringLiteral("Cannot send data to %1, not connected.").arg(url));
        return failed(MCPError::internal(MCPError::Kind::network, prefixed(QStringLiteral("Not connected to %1").arg(url))));
    }
    if (!m_network)
        return failed(MCPError::internal(MCPError::Kind::network, prefixed(QStringLiteral("No network access"))));

    QNetworkRequest request = baseRequest(target);
    // Bounded by its own deadline below, which is never later: the silence
    // time-out would only race it and end the POST as cancelled.
    request.setTransferTimeout(0);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("MCP-Protocol-Version", protocolVersion);
    if (m_authToken)
        request.setRawHeader("Authorization", "Bearer " + m_authToken->toUtf8());
    qCDebug(lcMcp).noquote() << prefixed(
        QStringLiteral("Sending POST data (length: %1) to %2 with auth: %3").arg(message.size()).arg(url, authFlag()));

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QNetworkReply *reply = m_network->post(request, message);
    // Tracked so that disconnect() and the destructor can abort it.
    m_posts.append(reply);
    // The transfer time-out counts only silence: an answer that trickles in,
    // headers or body, ends at the deadline all the same.
    const int deadline = timeoutMs > 0 ? timeoutMs : m_requestTimeoutMs;
    // Parented to the reply, so the timer goes when the reply is deleted.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, promise, url, deadline] {
        const QString detail =
            prefixed(QStringLiteral("The POST to %1 was not answered within %2").arg(url, MCPDeadline::text(deadline)));
        qCWarning(lcMcp).noquote() << detail;
        // The promise finishes before the abort, so the finished handler then finds it done and
        // returns.
        promise->setException(std::make_exception_ptr(MCPError::timeout(detail)));
        promise->finish();
        reply->abort();
    });
    timer->start(deadline);
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, timer, promise, url] {
        timer->stop();
        reply->deleteLater();
        m_posts.removeAll(reply);
        // A POST that timed out has already failed its future.
        if (promise->future().isFinished())
            return; // it timed out
        const std::optional<int> status = httpStatus(reply);
        // Errors below 200 are the connection's own (cut, aborted), also
        // after the status line: the answer did not come whole.
        const QNetworkReply::NetworkError failure = reply->error();
        // Errors with values below ContentAccessDenied belong to the connection. HTTP statuses map
        // at or above it (a 500 is InternalServerError), so those fall through to the status
        // checks below.
        if (!status || (failure != QNetworkReply::NoError && failure < QNetworkReply::ContentAccessDenied)) {
            if (failure != QNetworkReply::NoError) {
                promise->setException(std::make_exception_ptr(MCPError::network(reply->errorString())));
            } else {
                qCCritical(lcMcp).noquote() << prefixed(QStringLiteral("Send to %1 failed, invalid response type.").arg(url));
                promise->setException(std::make_exception_ptr(MCPError::internal(
                    MCPError::Kind::protocol,
                    prefixed(QStringLiteral("Invalid response type from server during send to %1.").arg(url)))));
            }
            promise->finish();
            return;
        }
        qCInfo(lcMcp).noquote()
            << prefixed(QStringLiteral("Send POST to %1 completed with HTTP status %2.").arg(url).arg(*status));
        // Any 2xx finishes the send; the body is not read.
        if (*status >= 200 && *status <= 299) {
            promise->finish();
            return;
        }
        const QByteArray body = reply->readAll();
        qCCritical(lcMcp).noquote() << prefixed(QStringLiteral("Send POST to %1 failed with status %2. Body: %3 bytes")
                                                    .arg(url)
                                                    .arg(*status)
                                                    .arg(body.size()));
        // 401 and 403 fail as authentication errors; any other status, a 404 or a 500 for example,
        // fails as a protocol error.
        const bool authentication = *status == 401 || *status == 403;
        const QString detail = authentication
            ? QStringLiteral("Send to %1 failed due to authentication (HTTP %2): %3").arg(url).arg(*status).arg(bodyText(body))
            : QStringLiteral("Send to %1 failed (HTTP %2): %3").arg(url).arg(*status).arg(bodyText(body));
        MCPError error = MCPError::internal(authentication ? MCPError::Kind::authentication : MCPError::Kind::protocol,
                                            detail, *status);
        // The body may echo what was sent: logs get its size only.
        error.setLogDescription(QStringLiteral("Internal error: Send to %1 failed (HTTP %2), %3 bytes of body")
                                    .arg(url)
                                    .arg(*status)
                                    .arg(body.size()));
        promise->setException(std::make_exception_ptr(error));
        promise->finish();
    });
    return promise->future();
}
