#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QTimer>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

class QTcpSocket;

// A scripted remote MCP server speaking HTTP with server-sent events on a
// loopback port, for the edge cases a real server does not produce.
//
// A GET opens an event stream (or is refused, as streamReply says) that stays
// open until the test closes it; the test writes any bytes into it. A POST is
// recorded and answered with postStatus/postBody; with autoAnswer, the JSON-RPC
// requests initialize, tools/list, ping and tools/call are answered on the
// stream first, the way a server does, unless a misbehaviour is scripted for
// the method (no answer, a late one, an error reply, a tool-list page that
// never comes, an HTTP answer to the POST that trickles in and never ends).
// Keep-alive comments keep a stream busy that answers nothing.
class SseFake : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const; // case-insensitive, first match
        bool hasHeader(const QByteArray &name) const;
        QJsonObject json() const;
    };

    struct StreamReply {
        int status = 200;
        QByteArray contentType = "text/event-stream";
        QByteArray body;              // written right after the headers (with a refusal: the whole body)
        bool announceEndpoint = true; // the first event names endpointPath
        bool sendHeaders = true;      // false: accept the connection and say nothing
    };

    explicit SseFake(QObject *parent = nullptr);
    ~SseFake() override;

    bool listen();
    void close(); // stops listening and cuts every connection
    quint16 port() const;
    QUrl url(const QString &path = QStringLiteral("/sse")) const;

    StreamReply streamReply;
    QByteArray endpointPath = "/messages?sessionId=s1";
    int postStatus = 202;
    QByteArray postBody = "Accepted";
    bool autoAnswer = true;
    QJsonArray tools;                       // tools/list answers these, in pages of toolsPageSize (0: one page)
    int toolsPageSize = 0;
    int toolPagesAnswered = -1;             // >= 0: later pages of the list are never answered
    QJsonObject callResult;                 // tools/call answers this ({content: [text "ok"]} unless set)
    // Misbehaviours of the automatic answers, by method: never answered,
    // answered late, answered with a JSON-RPC error {code, message}.
    QSet<QString> unanswered;
    QHash<QString, int> answerDelayMs;
    QHash<QString, QJsonObject> errorAnswers;
    // The POST's own HTTP answer, by the method it carried (a notification's
    // too), comes a byte every trickleIntervalMs and never ends: the headers
    // whole, then a long body; or already the headers.
    enum class Trickle { body, headers };
    QHash<QString, Trickle> trickledAnswers;
    int trickleIntervalMs = 50;
    // POSTs whose answer is still trickling on an open connection.
    int tricklingPosts() const;
    // > 0: every open stream gets a ": keep-alive" comment this often.
    void setKeepAlive(int intervalMs);
    // Every posted JSON-RPC message, before it is answered.
    std::function<void(const QJsonObject &message)> onMessage;

    // Bytes into every open event stream.
    void write(const QByteArray &bytes);
    void sendEvent(const QByteArray &data, const QByteArray &type = "message");
    void reply(const QJsonValue &id, const QJsonValue &result);
    void replyError(const QJsonValue &id, int code, const QString &message);
    // Ends every event stream cleanly, or cuts it.
    void closeStreams();
    void abortStreams();
    int openStreams() const;

    QList<Request> requests() const { return m_requests; }
    QList<Request> posts() const;
    QList<QJsonObject> postedMessages(const QString &method = QString()) const;
    int streamRequests() const;
    bool waitForRequests(int n, int timeoutMs = 5000);
    bool waitForPosted(const QString &method, int n = 1, int timeoutMs = 5000);

Q_SIGNALS:
    void requestReceived(const SseFake::Request &request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const Request &request);
    void answer(const QJsonObject &message);
    void trickle(QTcpSocket *socket, Trickle how);

    QTcpServer m_server;
    QTimer *m_keepAlive = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_streams;
    QList<QPointer<QTcpSocket>> m_trickling;
    QList<Request> m_requests;
};
