/*
 * Runs a loopback HTTP server that a test scripts to play a remote MCP server. Each accepted
 * socket gets a byte buffer, and onReadyRead cuts complete requests out of it, records them, emits
 * requestReceived and passes each one to handle. handle either keeps a GET as an event stream or
 * answers a POST with the scripted status and body, after answer has put any JSON-RPC reply on the
 * streams. Replies travel as SSE events through write to every connected stream, so a stream must
 * be open before a POST's answer can reach the client. Tests read what was recorded through posts
 * and postedMessages, and wait with helpers that spin the event loop.
 */
#include "ssefake.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {
// Gives the reason phrase for the codes the fake uses. Any other code, such as 418, gets the
// generic "Status", which still keeps the status line well formed.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Pumps the event loop in slices of at most 20 ms until done holds or timeoutMs passes. done is
// checked before the deadline, so a condition that already holds returns true even with a zero
// timeout.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
} // namespace

// Linear scan in which the first match wins, so a repeated header yields only its first value. An
// absent header yields an empty array, the same as an empty value; hasHeader tells the two apart.
QByteArray SseFake::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool SseFake::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A body that is not a JSON object, including the empty body of a GET, gives an empty object, so a
// lookup of "method" in it reads as an empty string.
QJsonObject SseFake::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// The newConnection link drives all request handling. callResult gets its default here, so a test
// can overwrite the public field after construction.
SseFake::SseFake(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &SseFake::onNewConnection);
    callResult = QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "ok"}}}}};
}

// Each socket is detached from this object before it is aborted, so the disconnected handler,
// which edits m_buffers and deletes the socket, does not run during destruction. The keys are
// copied first so the loop never walks a hash that is changing.
SseFake::~SseFake()
{
    const auto sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
    }
}

// Port 0 lets the system pick a free port; port() and url() read it back.
bool SseFake::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

// The keys are copied because abort can emit disconnected, whose handler removes the socket from
// m_buffers while the loop runs. Clearing m_streams means write and openStreams no longer see
// those sockets.
void SseFake::close()
{
    m_server.close();
    const auto sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets)
        socket->abort();
    m_streams.clear();
}

quint16 SseFake::port() const
{
    return m_server.serverPort();
}

QUrl SseFake::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void SseFake::onNewConnection()
{
    // Drains every pending connection, because one newConnection signal can stand for several. The
    // disconnected handler drops the socket's buffer, and onReadyRead checks for that removal to
    // stop parsing a closed socket.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void SseFake::onReadyRead(QTcpSocket *socket)
{
    // The buffer for each socket lasts across readyRead calls, so a request split over several TCP
    // segments is assembled before it is parsed.
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    // Loops because one read can hold several pipelined requests; each pass handles one of them.
    for (;;) {
        // The headers end at the first blank line. Until that line arrives, nothing is parsed and
        // the bytes wait for the next readyRead.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        // Splitting on LF and then trimming each line also drops the CR of each CRLF.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // A request line such as "POST /messages?sessionId=s1 HTTP/1.1" gives the method POST, the
        // path /messages and the query sessionId=s1.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QUrl target(QString::fromLatin1(first.value(1)));
        request.path = target.path();
        request.query = QUrlQuery(target.query());
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // A line with no colon, or one that starts with a colon, is skipped instead of failing
            // the parse.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            // length stays 0 without Content-Length, and a non-numeric value also reads as 0. If
            // the header repeats, the last value wins.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // If the body has not fully arrived, the method returns and parses the headers again on
        // the next read, because nothing has been removed from the buffer yet. For example, end =
        // 100 and length = 20 need 124 bytes.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        // The consumed bytes go before handling, so the next pass starts at the following request.
        buffer.remove(0, end + 4 + length);
        m_requests.append(request);
        // The request is recorded and signalled before handle runs, so observers see it before any
        // reply is written.
        Q_EMIT requestReceived(request);
        handle(socket, request);
        // handle can end the connection, for example by refusing a stream. The disconnected
        // handler then removes the buffer and the reference above would dangle, so parsing stops
        // here.
        if (!m_buffers.contains(socket))
            return;
    }
}

void SseFake::handle(QTcpSocket *socket, const Request &request)
{
    // A GET opens an event stream. With sendHeaders false, the socket counts as a stream but
    // receives nothing, not even headers.
    if (request.method == "GET") {
        if (!streamReply.sendHeaders) {
            m_streams.append(socket);
            return;
        }
        // A status other than 200, or a content type without "event-stream" (checked
        // case-insensitively), is a refusal. It sends a complete response with Content-Length and
        // closes the connection, and the socket is never kept as a stream.
        if (streamReply.status != 200 || !streamReply.contentType.toLower().contains("event-stream")) {
            socket->write("HTTP/1.1 " + QByteArray::number(streamReply.status) + ' ' + reasonPhrase(streamReply.status)
                          + "\r\nContent-Type: " + streamReply.contentType
                          + "\r\nContent-Length: " + QByteArray::number(streamReply.body.size())
                          + "\r\nConnection: close\r\n\r\n" + streamReply.body);
            socket->disconnectFromHost();
            return;
        }
        // There is no Content-Length, so the body runs until the connection closes; that is how
        // later events get appended. The endpoint event comes before any scripted body, and flush
        // sends it at once.
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + streamReply.contentType
            + "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
        if (streamReply.announceEndpoint)
            head += "event: endpoint\ndata: " + endpointPath + "\n\n";
        head += streamReply.body;
        socket->write(head);
        socket->flush();
        m_streams.append(socket);
        return;
    }
    // Every method other than GET is treated as a posted message. A body that is not JSON still
    // gets here, as an empty object with method "".
    const QJsonObject message = request.json();
    if (onMessage)
        onMessage(message);
    // The JSON-RPC reply reaches the stream before this POST's own HTTP answer is written.
    // onMessage sees every non-GET request, but only a POST is answered automatically.
    if (autoAnswer && request.method == "POST")
        answer(message);
    // onMessage, or a test reacting to it, may have closed this socket already.
    if (!socket->isOpen())
        return;
    // Looked up by the method the message carries. A notification has a method too, so its POST
    // can trickle as well.
    if (const auto how = trickledAnswers.constFind(message.value("method").toString()); how != trickledAnswers.constEnd()) {
        trickle(socket, *how);
        return;
    }
    // This default answer carries no Content-Type and does not close the connection, so the client
    // can send more requests on it.
    socket->write("HTTP/1.1 " + QByteArray::number(postStatus) + ' ' + reasonPhrase(postStatus)
                  + "\r\nContent-Length: " + QByteArray::number(postBody.size()) + "\r\n\r\n" + postBody);
}

// In body mode, the response announces a 1000000-byte body, sends "{" and then one space per tick.
// In headers mode, it stops inside a header value and adds "a" per tick. Either way the client
// never receives a complete response.
void SseFake::trickle(QTcpSocket *socket, Trickle how)
{
    socket->write(how == Trickle::body
                      ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{")
                      : QByteArray("HTTP/1.1 200 OK\r\nX-Slow: "));
    socket->flush();
    // QPointer entries turn null once the socket is deleted after a disconnect, and tricklingPosts
    // skips those.
    m_trickling.append(socket);
    // Goes with the socket, when the client gives up.
    auto *timer = new QTimer(socket);
    // The socket is the lambda's context object, so the connection ends when the socket is
    // destroyed.
    connect(timer, &QTimer::timeout, socket, [socket, how] {
        socket->write(how == Trickle::body ? " " : "a");
        socket->flush();
    });
    timer->start(trickleIntervalMs);
}

// Counts only sockets still connected, so a client that gave up drops out of the count.
int SseFake::tricklingPosts() const
{
    int count = 0;
    for (const QPointer<QTcpSocket> &socket : m_trickling) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

// The timer is created once and reused. A later call only changes the interval, and a value of 0
// or less stops it. The comment goes out through write, so only connected streams receive it.
void SseFake::setKeepAlive(int intervalMs)
{
    if (!m_keepAlive) {
        m_keepAlive = new QTimer(this);
        connect(m_keepAlive, &QTimer::timeout, this, [this] { write(": keep-alive\n\n"); });
    }
    if (intervalMs > 0)
        m_keepAlive->start(intervalMs);
    else
        m_keepAlive->stop();
}

// Checks run in a fixed order: a message without an id (a notification) gets nothing, then come
// unanswered, the delay, the scripted error, and finally the built-in answers. A method outside
// the four built-in ones gets no reply.
void SseFake::answer(const QJsonObject &message)
{
    if (!message.contains("id"))
        return;
    const QString method = message.value("method").toString();
    const QJsonValue id = message.value("id");
    if (unanswered.contains(method))
        return;
    // The delay is taken out of the table during the re-entrant call, so that call does not wait
    // again, and is then restored so the next request for the method is also late. For example,
    // answerDelayMs["ping"] = 300 answers every ping 300 ms late.
    if (const int delay = answerDelayMs.value(method); delay > 0) {
        QTimer::singleShot(delay, this, [this, message, method] {
            const int kept = answerDelayMs.take(method);
            answer(message);
            answerDelayMs.insert(method, kept);
        });
        return;
    }
    if (errorAnswers.contains(method)) {
        const QJsonObject error = errorAnswers.value(method);
        // A scripted error without a code field sends code 0.
        replyError(id, error.value("code").toInt(), error.value("message").toString());
        return;
    }
    if (method == "initialize") {
        reply(id, QJsonObject{{"protocolVersion", "2024-11-05"},
                              {"capabilities", QJsonObject{{"tools", QJsonObject()}}},
                              {"serverInfo", QJsonObject{{"name", "sse-fake"}, {"version", "1"}}}});
    } else if (method == "tools/list") {
        if (toolsPageSize <= 0) {
            reply(id, QJsonObject{{"tools", tools}});
            return;
        }
        // The cursor is the index of the first tool, as decimal text, and a missing cursor reads
        // as 0. With 5 tools and a page size of 2: no cursor gives tools 0–1 with nextCursor "2",
        // "2" gives tools 2–3 with "4", and "4" gives tool 4 with no nextCursor.
        const int start = message.value("params").toObject().value("cursor").toString().toInt();
        // The page index is start / toolsPageSize. With toolPagesAnswered = 1 and a page size of
        // 2, cursor "2" asks for page 1, which is never answered.
        if (toolPagesAnswered >= 0 && start / toolsPageSize >= toolPagesAnswered)
            return; // this page never comes
        QJsonObject page{{"tools", QJsonArray::fromVariantList(tools.toVariantList().mid(start, toolsPageSize))}};
        if (start + toolsPageSize < tools.size())
            page.insert("nextCursor", QString::number(start + toolsPageSize));
        reply(id, page);
    } else if (method == "ping") {
        reply(id, QJsonObject());
    } else if (method == "tools/call") {
        reply(id, callResult);
    }
}

// Disconnected or deleted sockets are skipped but stay in m_streams. flush pushes the bytes out
// without waiting for the event loop.
void SseFake::write(const QByteArray &bytes)
{
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_streams)) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
        }
    }
}

// Produces one SSE frame, such as "event: message\ndata: {...}\n\n". reply and replyError pass
// compact JSON, which has no line breaks, so each message stays on one data line.
void SseFake::sendEvent(const QByteArray &data, const QByteArray &type)
{
    write("event: " + type + "\ndata: " + data + "\n\n");
}

void SseFake::reply(const QJsonValue &id, const QJsonValue &result)
{
    const QJsonObject message{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
    sendEvent(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void SseFake::replyError(const QJsonValue &id, int code, const QString &message)
{
    const QJsonObject answer{{"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject{{"code", code}, {"message", message}}}};
    sendEvent(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// disconnectFromHost lets pending bytes go out before closing, while abortStreams below drops them
// and resets the connection. Both forget the streams, so later writes reach no one.
void SseFake::closeStreams()
{
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_streams)) {
        if (socket)
            socket->disconnectFromHost();
    }
    m_streams.clear();
}

void SseFake::abortStreams()
{
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_streams)) {
        if (socket)
            socket->abort();
    }
    m_streams.clear();
}

// Counts only streams still connected, so it falls when the client closes one.
int SseFake::openStreams() const
{
    int count = 0;
    for (const QPointer<QTcpSocket> &socket : m_streams) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

// Filters on POST alone; a request with another non-GET method is handled as a message but is not
// listed here.
QList<SseFake::Request> SseFake::posts() const
{
    QList<Request> result;
    for (const Request &request : m_requests) {
        if (request.method == "POST")
            result.append(request);
    }
    return result;
}

// An empty method matches every posted message, including notifications and bodies that were not
// JSON (these appear as empty objects).
QList<QJsonObject> SseFake::postedMessages(const QString &method) const
{
    QList<QJsonObject> result;
    for (const Request &request : posts()) {
        const QJsonObject message = request.json();
        if (method.isEmpty() || message.value("method").toString() == method)
            result.append(message);
    }
    return result;
}

// Counts every GET ever received, refused ones included, whereas openStreams counts only the
// streams still connected.
int SseFake::streamRequests() const
{
    int count = 0;
    for (const Request &request : m_requests)
        count += request.method == "GET";
    return count;
}

// n counts all recorded requests, GETs included; the method returns false on timeout.
bool SseFake::waitForRequests(int n, int timeoutMs)
{
    return spinUntil([this, n] { return m_requests.size() >= n; }, timeoutMs);
}

// Each poll parses every posted body again, and n counts only messages with that method.
bool SseFake::waitForPosted(const QString &method, int n, int timeoutMs)
{
    return spinUntil([this, method, n] { return postedMessages(method).size() >= n; }, timeoutMs);
}
