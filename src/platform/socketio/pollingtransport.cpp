/*
 * Carries Engine.IO over HTTP long-polling, with at most one GET poll and one POST in flight,
 * tracked by m_get and m_post. Each finished poll emits its packets and starts the next poll. When
 * pausing, it instead emits paused once both requests are done. A finished POST emits drained so
 * the client can send more. stop() silently abandons both requests. closeGracefully queues the
 * last packets and a close packet as separate POSTs, and the transport deletes itself after the
 * last one finishes.
 */
#include "platform/socketio/pollingtransport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// The farewell POST must not keep a closed connection's transport alive for long.
constexpr int closingTimeoutMs = 5000;
} // namespace

PollingTransport::PollingTransport(QNetworkAccessManager *nam, const QUrl &url, bool compress, QObject *parent)
    : EngineTransport(parent), m_nam(nam), m_url(url), m_compress(compress)
{
}

PollingTransport::~PollingTransport()
{
    // Disconnecting before abort keeps the finished handlers from running on a half-destroyed
    // transport.
    for (QNetworkReply *reply : {m_get.data(), m_post.data()}) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            delete reply;
        }
    }
}

QNetworkRequest PollingTransport::request() const
{
    // Every request reuses the endpoint query, then adds sid once it is known and a t value made
    // of the current milliseconds in base 36, a dot and the request count.
    QString query = m_url.query(QUrl::FullyEncoded);
    if (!m_sid.isEmpty())
        query += QLatin1String("&sid=") + QString::fromLatin1(QUrl::toPercentEncoding(m_sid));
    // A unique value per request keeps caches and proxies from answering a poll.
    query += QStringLiteral("&t=%1.%2").arg(QDateTime::currentMSecsSinceEpoch(), 0, 36).arg(m_requestCount);
    QUrl url = m_url;
    url.setQuery(query, QUrl::StrictMode);

    QNetworkRequest request(url);
    if (!m_compress)
        request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

void PollingTransport::open()
{
    poll();
}

void PollingTransport::poll()
{
    // One poll at a time, and none once stopped or pausing.
    if (m_stopped || m_pausing || m_get)
        return;
    ++m_requestCount;
    QNetworkReply *reply = m_nam->get(request());
    reply->setParent(this);
    m_get = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPollFinished(reply); });
}

void PollingTransport::send(const QList<EnginePacket> &packets)
{
    // Nothing is posted while a POST is outstanding or after stop.
    if (m_stopped || m_post || packets.isEmpty())
        return;
    post(EnginePacket::encodePayload(packets));
}

void PollingTransport::post(const QByteArray &body)
{
    ++m_requestCount;
    QNetworkRequest req = request();
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain;charset=UTF-8"));
    // Only farewell POSTs get a transfer timeout.
    if (m_closing)
        req.setTransferTimeout(closingTimeoutMs);
    QNetworkReply *reply = m_nam->post(req, body);
    reply->setParent(this);
    m_post = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPostFinished(reply); });
}

// An empty result means HTTP 200. For another status, the Engine.IO code and message are read from
// the JSON body: for example, 400 with {"code":0,"message":"Transport unknown"} gives "server
// answered HTTP 400: Transport unknown" and engineCode 0, which is what makes the client fall back
// to a WebSocket.
QString PollingTransport::failureOf(QNetworkReply *reply, const QByteArray &body, int *engineCode) const
{
    *engineCode = -1;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        if (status.toInt() == 200)
            return {};
        const QJsonObject error = QJsonDocument::fromJson(body).object();
        if (error.value(QLatin1String("code")).isDouble())
            *engineCode = error.value(QLatin1String("code")).toInt();
        const QString message = error.value(QLatin1String("message")).toString();
        return message.isEmpty() ? QStringLiteral("server answered HTTP %1").arg(status.toInt())
                                 : QStringLiteral("server answered HTTP %1: %2").arg(status.toInt()).arg(message);
    }
    if (reply->error() == QNetworkReply::NoError)
        return QStringLiteral("no HTTP answer");
    return redactedError(reply->errorString(), reply->url());
}

void PollingTransport::onPollFinished(QNetworkReply *reply)
{
    // deleteLater, since this runs inside the reply's own finished signal. m_get is cleared only
    // if it still points to this reply.
    reply->deleteLater();
    if (m_get == reply)
        m_get = nullptr;
    // Once stopped or closing, poll results and errors are dropped; during closing, the poll stays
    // open until the transport is deleted.
    if (m_stopped)
        return;

    const QByteArray body = reply->readAll();
    int engineCode = -1;
    const QString failure = failureOf(reply, body, &engineCode);
    if (!failure.isEmpty()) {
        Q_EMIT failed(failure, engineCode);
        return;
    }
    const auto packets = EnginePacket::decodePayload(body);
    if (!packets) {
        Q_EMIT failed(QStringLiteral("parse error"), -1);
        return;
    }
    // A packet handler may stop or delete the transport, so this is checked after every packet.
    QPointer<PollingTransport> self(this);
    for (const EnginePacket &packet : *packets) {
        Q_EMIT packetReceived(packet);
        if (!self || m_stopped)
            return;
    }
    if (m_pausing)
        finishPauseIfIdle();
    else
        poll();
}

void PollingTransport::onPostFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_post == reply)
        m_post = nullptr;

    // While closing, each finished POST starts the next farewell body, or deletes the transport
    // after the last one. The outcome of farewell POSTs is not checked.
    if (m_closing) {
        if (!m_closingBodies.isEmpty()) {
            post(m_closingBodies.takeFirst());
            return;
        }
        deleteLater();
        return;
    }
    if (m_stopped)
        return;

    int engineCode = -1;
    const QString failure = failureOf(reply, reply->readAll(), &engineCode);
    if (!failure.isEmpty()) {
        Q_EMIT failed(failure, engineCode);
        return;
    }
    // While pausing, paused comes once the poll is done too; otherwise the client is told it may
    // send again.
    if (m_pausing)
        finishPauseIfIdle();
    else
        Q_EMIT drained();
}

void PollingTransport::pause()
{
    // With nothing in flight, paused is emitted before pause() returns.
    m_pausing = true;
    finishPauseIfIdle();
}

void PollingTransport::finishPauseIfIdle()
{
    if (!m_stopped && m_pausing && !m_get && !m_post)
        Q_EMIT paused();
}

// Disconnecting first keeps the abort's finished signal away from the handlers, and the pointer is
// cleared so no later check sees the reply.
void PollingTransport::abandon(QPointer<QNetworkReply> &reply)
{
    if (!reply)
        return;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
}

void PollingTransport::stop()
{
    m_stopped = true;
    abandon(m_get);
    abandon(m_post);
}

void PollingTransport::closeGracefully(const QList<EnginePacket> &last)
{
    // m_stopped silences poll results and errors, and m_closing sends POST completions into the
    // farewell chain.
    m_stopped = true;
    m_closing = true;
    // The last packets and the close go in POSTs of their own, in that order:
    // the server handles a namespace packet a turn after the close that
    // arrives with it, so the namespace would seem to vanish with the
    // connection. The poll stays open until the goodbye is delivered, too: a
    // poll cut short reaches the server first and ends the connection as a
    // transport error. The transport's deletion ends the poll.
    if (!last.isEmpty())
        m_closingBodies.append(EnginePacket::encodePayload(last));
    m_closingBodies.append(EnginePacket::encodePayload({EnginePacket::text(EnginePacket::Type::Close)}));
    // If a POST is already in flight, the chain starts from its completion in onPostFinished.
    if (!m_post)
        post(m_closingBodies.takeFirst());
}
