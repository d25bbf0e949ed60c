/*
 * A loopback HTTP/1.1 server for tests that records every request and answers each one from a
 * script. The server's newConnection handler gives each socket a byte buffer in m_buffers.
 * readyRead appends to that buffer and cuts complete requests out of it. Each request is stored in
 * m_requests, announced through requestReceived, and passed to answer(). answer() picks a reply
 * and hands it to writeReply(), either at once or after delayMs. writeReply() may abort the
 * connection, cut the body short, or write it in timed pieces.
 */
#include "httpfake.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include "testpaths.h"

namespace {
// Upper-cases only the method, so ("get", "/a") and ("GET", "/a") both become "GET /a", while
// paths stay case-sensitive.
QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

// Any status not listed still gets a valid status line, with the reason "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

HttpFake::Reply HttpFake::Reply::json(const QByteArray &body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

// qFatal ends the whole test run when the file cannot be read, rather than serving an empty body.
HttpFake::Reply HttpFake::Reply::jsonFile(const QString &relative)
{
    QFile file(TestPaths::data(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(relative));
    return json(file.readAll());
}

HttpFake::Reply HttpFake::Reply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return r;
}

// Returns an empty array both when the header is absent and when it is present with an empty
// value.
QByteArray HttpFake::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

HttpFake::HttpFake(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpFake::onNewConnection);
}

HttpFake::~HttpFake()
{
    // The sockets outlive our hash during member destruction; stop them calling back.
    const auto sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        // abort() drops the connection at once and discards any unsent reply data, so no pending
        // write outlives the fake.
        socket->abort();
    }
}

bool HttpFake::listen()
{
    // Port 0 lets the system pick a free port; port() and url() report it only after this
    // succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 HttpFake::port() const
{
    return m_server.serverPort();
}

QUrl HttpFake::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpFake::route(const QByteArray &method, const QString &path, const Reply &reply)
{
    m_routes.insert(routeKey(method, path), reply);
}

void HttpFake::enqueue(const QByteArray &method, const QString &path, const Reply &reply)
{
    // Each key holds a first-in, first-out list, so replies enqueued for the same method and path
    // are served in the order they were added.
    m_queued[routeKey(method, path)].append(reply);
}

// Recorded requests are kept; clearRequests() empties those separately.
void HttpFake::clearRoutes()
{
    m_routes.clear();
    m_queued.clear();
}

QList<HttpFake::Request> HttpFake::requestsTo(const QString &path) const
{
    QList<Request> out;
    for (const auto &r : m_requests) {
        // request.path holds the target without its query string, so "/a?x=1" is found by
        // requestsTo("/a").
        if (r.path == path)
            out.append(r);
    }
    return out;
}

bool HttpFake::waitForRequests(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Sockets deliver data only through the event loop, so it must be spun for requests to arrive
    // at all.
    while (m_requests.size() < n && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_requests.size() >= n;
}

void HttpFake::onNewConnection()
{
    // Drains every pending connection, since one newConnection signal may cover several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // deleteLater, because this runs inside the socket's own signal.
            socket->deleteLater();
        });
    }
}

void HttpFake::onReadyRead(QTcpSocket *socket)
{
    // A request can arrive split over several reads, so bytes collect here until a full head and
    // body are present.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();

    // Loops so that several requests sent back to back in one read are all answered.
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // A request line without at least a method and a target cannot be routed, so the
        // connection is dropped.
        if (requestLine.size() < 2) {
            socket->abort();
            return;
        }
        Request request;
        request.method = requestLine[0];
        const QUrl target(QString::fromLatin1(requestLine[1]));
        request.path = target.path();
        request.query = QUrlQuery(target);
        qsizetype contentLength = 0;
        // Lines were split on '\n' only; trimmed() strips the trailing '\r'. Lines without a name
        // before a colon are skipped.
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // With the blank line at headerEnd 40 and Content-Length 10, the request spans 40 + 4 + 10
        // = 54 bytes; fewer buffered bytes means wait for more.
        const qsizetype total = headerEnd + 4 + contentLength;
        if (buffer.size() < total)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        // Removes exactly this request, so the next loop pass starts at the following one.
        buffer.remove(0, total);

        m_requests.append(request);
        Q_EMIT requestReceived(request);
        answer(socket, request);
    }
}

void HttpFake::answer(QTcpSocket *socket, const Request &request)
{
    const QString key = routeKey(request.method, request.path);
    Reply reply;
    auto queued = m_queued.find(key);
    // Queued one-shot replies win over a standing route. An exhausted queue falls through to the
    // route, then to 404.
    if (queued != m_queued.end() && !queued->isEmpty()) {
        reply = queued->takeFirst();
    } else if (m_routes.contains(key)) {
        reply = m_routes.value(key);
    } else {
        reply = Reply::text("no route for " + key.toUtf8(), 404);
    }
    // HTTP/1.1 keeps the connection open unless the client sent "Connection: close".
    const bool keepAlive = request.header("Connection").compare("close", Qt::CaseInsensitive) != 0;
    // The guarded pointer lets a delayed reply detect that the socket was deleted meanwhile.
    QPointer<QTcpSocket> guarded(socket);
    if (reply.delayMs > 0) {
        QTimer::singleShot(reply.delayMs, this, [this, guarded, reply, keepAlive] { writeReply(guarded, reply, keepAlive); });
    } else {
        writeReply(guarded, reply, keepAlive);
    }
}

void HttpFake::writeReply(QPointer<QTcpSocket> socket, const Reply &reply, bool keepAlive)
{
    if (!socket)
        return;
    if (reply.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    // Content-Length is taken from the full body even when dropAfterBytes cuts it, so the client
    // sees a body shorter than announced.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    head += "\r\n";

    QByteArray body = reply.body;
    const bool drop = reply.dropAfterBytes >= 0;
    if (drop)
        body = body.left(reply.dropAfterBytes);

    auto finish = [socket, drop, keepAlive] {
        if (!socket)
            return;
        socket->flush();
        if (drop) {
            // Gives the cut body a chance to be sent before abort() discards unsent data.
            socket->waitForBytesWritten(1000);
            socket->abort();
        } else if (!keepAlive) {
            socket->disconnectFromHost();
        }
    };

    socket->write(head);
    if (reply.chunkBytes <= 0) {
        socket->write(body);
        finish();
        return;
    }
    // Write the body piece by piece, so that a client sees progress.
    auto offset = std::make_shared<qsizetype>(0);
    auto timer = new QTimer(this);
    timer->setInterval(reply.chunkDelayMs);
    // With a 10-byte body and chunkBytes 4, ticks write 4, 4 and 2 bytes. The offset goes 4, 8,
    // 12, and at 12 ≥ 10 the timer stops and finish() runs.
    connect(timer, &QTimer::timeout, this, [socket, body, offset, timer, step = reply.chunkBytes, finish] {
        if (!socket) {
            timer->deleteLater();
            return;
        }
        socket->write(body.mid(*offset, step));
        *offset += step;
        if (*offset >= body.size()) {
            timer->stop();
            timer->deleteLater();
            finish();
        }
    });
    timer->start();
}
