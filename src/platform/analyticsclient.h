#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// A small client for the analytics service's capture API. Events queue in
// memory and go out together as one POST to "<host>/batch/" once `flushAt`
// of them are waiting, and when the application quits. Events are sent under
// the identified user's id, or else under an anonymous id that is kept in the
// settings across launches.
class AnalyticsClient : public QObject
{
    Q_OBJECT
public:
    struct Configuration {
        QString apiKey;
        QString host;
        int flushAt = 20;
        bool debug = false;
    };

    // Past this many waiting events (a long stretch without a reachable
    // service) the oldest are dropped.
    static constexpr int maxQueueSize = 1000;

    explicit AnalyticsClient(QObject *parent = nullptr);
    ~AnalyticsClient() override;

    // The process-wide client.
    static AnalyticsClient &shared();

    // Before setup every call is ignored and nothing is sent.
    void setup(const Configuration &configuration);
    bool isSetUp() const { return m_setUp; }

    void capture(const QString &event, const QVariantMap &properties = {});
    // Later events go under distinctId; userProperties, when given, are set on that user.
    void identify(const QString &distinctId, const std::optional<QVariantMap> &userProperties = std::nullopt);
    QString distinctId() const;
    QString anonymousId() const { return m_anonymousId; }
    // Forgets the identified user and starts a new anonymous id.
    void reset();

    // Sends what is waiting. A batch the service did not take stays queued.
    void flush();
    // Sends what is waiting and waits for the answer, at most timeoutMs (used at quit).
    void flushAndWait(int timeoutMs);

    int queuedCount() const { return int(m_queue.size()); }
    QUrl batchUrl() const;

Q_SIGNALS:
    // kept: the batch was not delivered and waits for another try.
    void batchFinished(bool delivered, bool kept);

private:
    void enqueue(QJsonObject event);
    void onBatchFinished(QNetworkReply *reply, const QList<QJsonObject> &batch);
    static QString loadOrCreateAnonymousId();

    QNetworkAccessManager *m_network;
    Configuration m_configuration;
    bool m_setUp = false;
    QString m_anonymousId;
    QString m_identifiedId;
    QList<QJsonObject> m_queue;
    QNetworkReply *m_inFlight = nullptr;
};
