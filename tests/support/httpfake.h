#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

class QTcpSocket;

// A scripted HTTP/1.1 server on a loopback port, for tests.
//
// Replies are looked up by method and path (without the query): first the
// one-shot replies queued with enqueue(), in order, then the standing reply
// set with route(). Anything else gets 404. Every request is recorded.
class HttpFake : public QObject
{
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is added
        int delayMs = 0;            // wait before answering
        bool dropConnection = false; // close without answering
        int dropAfterBytes = -1;    // send the headers and this many body bytes, then close
        int chunkBytes = 0;         // > 0: write the body in pieces of this size, chunkDelayMs apart
        int chunkDelayMs = 0;

        static Reply json(const QByteArray &body, int status = 200);
        static Reply text(const QByteArray &body, int status = 200, const QByteArray &contentType = "text/plain");
        // The JSON of a file under tests/data (TestPaths::data).
        static Reply jsonFile(const QString &relative);
    };

    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const; // case-insensitive, first match
    };

    explicit HttpFake(QObject *parent = nullptr);
    ~HttpFake() override;

    bool listen();
    quint16 port() const;
    QUrl url(const QString &path = QString()) const; // http://127.0.0.1:<port><path>

    void route(const QByteArray &method, const QString &path, const Reply &reply);
    void enqueue(const QByteArray &method, const QString &path, const Reply &reply);
    void clearRoutes();

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    // Spins the event loop until at least n requests were recorded.
    bool waitForRequests(int n, int timeoutMs = 5000);

Q_SIGNALS:
    void requestReceived(const HttpFake::Request &request);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void writeReply(QPointer<QTcpSocket> socket, const Reply &reply, bool keepAlive);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, Reply> m_routes;
    QHash<QString, QList<Reply>> m_queued;
    QList<Request> m_requests;
};
