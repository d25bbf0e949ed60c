#pragma once

#include "platform/socketio/enginetransport.h"

#include <QNetworkReply>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Engine.IO over HTTP long-polling: one GET waiting for the server's packets
// and at most one POST carrying ours at any time (the server refuses
// overlapping POSTs of one session).
class PollingTransport : public EngineTransport
{
    Q_OBJECT
public:
    // `url` is the Engine.IO endpoint with its query (connect parameters,
    // EIO, transport) but without sid and cache-buster.
    PollingTransport(QNetworkAccessManager *nam, const QUrl &url, bool compress, QObject *parent = nullptr);
    ~PollingTransport() override;

    Kind kind() const override { return Kind::Polling; }
    void open() override;
    void setSid(const QString &sid) override { m_sid = sid; }
    bool isWritable() const override { return !m_stopped && !m_post; }
    void send(const QList<EnginePacket> &packets) override;
    void pause() override;
    void stop() override;
    void closeGracefully(const QList<EnginePacket> &last) override;

private:
    QNetworkRequest request() const;
    void poll();
    void post(const QByteArray &body);
    void onPollFinished(QNetworkReply *reply);
    void onPostFinished(QNetworkReply *reply);
    void finishPauseIfIdle();
    // Aborts a request whose answer no longer matters.
    void abandon(QPointer<QNetworkReply> &reply);
    // Non-empty when the reply failed: the text says why, without the query.
    QString failureOf(QNetworkReply *reply, const QByteArray &body, int *engineCode) const;

    QNetworkAccessManager *m_nam;
    QUrl m_url;
    QString m_sid;
    bool m_compress;
    QPointer<QNetworkReply> m_get;
    QPointer<QNetworkReply> m_post;
    bool m_stopped = false;
    bool m_pausing = false;
    bool m_closing = false;
    QList<QByteArray> m_closingBodies; // the farewell POSTs, one after the other
    quint64 m_requestCount = 0;
};
