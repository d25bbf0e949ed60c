/*
 * Queues analytics events in memory, stamping each with a time and a fresh id, and posts them
 * together with the API key to the configured batch URL. Only one request is out at a time, and
 * events that arrive meanwhile wait in a new queue. A batch that fails for a reason that may pass
 * goes back to the front of the queue, while a refused batch is dropped. setup must run first, and
 * only once. The anonymous id persists in QSettings, and identify switches the id that later
 * events carry.
 */
#include "platform/analyticsclient.h"

#include "platform/console.h"
#include "platform/endpoints.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>
#include <QUuid>

namespace {
const QString anonymousIdSetting = QStringLiteral("analytics/anonymousDistinctId");
constexpr int requestTimeoutMs = 30000;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

AnalyticsClient::AnalyticsClient(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
}

AnalyticsClient::~AnalyticsClient() = default;

AnalyticsClient &AnalyticsClient::shared()
{
    // Never destroyed: events may be recorded until the very end of the process.
    static AnalyticsClient *client = new AnalyticsClient;
    return *client;
}

void AnalyticsClient::setup(const Configuration &configuration)
{
    if (m_setUp)
        return;
    m_configuration = configuration;
    // Values below 1 become 1, which makes every event go out as soon as it is queued.
    m_configuration.flushAt = qMax(1, configuration.flushAt);
    m_anonymousId = loadOrCreateAnonymousId();
    m_setUp = true;
}

QString AnalyticsClient::loadOrCreateAnonymousId()
{
    QSettings settings;
    QString id = settings.value(anonymousIdSetting).toString();
    // A missing or empty stored id is replaced by a new one, which is saved so later launches
    // reuse it.
    if (id.isEmpty()) {
        id = newId();
        settings.setValue(anonymousIdSetting, id);
    }
    return id;
}

QString AnalyticsClient::distinctId() const
{
    return m_identifiedId.isEmpty() ? m_anonymousId : m_identifiedId;
}

QUrl AnalyticsClient::batchUrl() const
{
    return Endpoints::join(QUrl(m_configuration.host), QStringLiteral("/batch/"));
}

void AnalyticsClient::capture(const QString &event, const QVariantMap &properties)
{
    // Before setup, events are discarded rather than kept for later.
    if (!m_setUp)
        return;
    enqueue(QJsonObject{
        {QStringLiteral("event"), event},
        {QStringLiteral("distinct_id"), distinctId()},
        {QStringLiteral("properties"), QJsonObject::fromVariantMap(properties)},
    });
}

void AnalyticsClient::identify(const QString &distinctId, const std::optional<QVariantMap> &userProperties)
{
    if (!m_setUp || distinctId.isEmpty())
        return;
    // The identify event carries the anonymous id next to the new id, and $set appears only when
    // user properties are given.
    QJsonObject properties{{QStringLiteral("$anon_distinct_id"), m_anonymousId}};
    if (userProperties)
        properties.insert(QStringLiteral("$set"), QJsonObject::fromVariantMap(*userProperties));
    m_identifiedId = distinctId;
    enqueue(QJsonObject{
        {QStringLiteral("event"), QStringLiteral("$identify")},
        {QStringLiteral("distinct_id"), distinctId},
        {QStringLiteral("properties"), properties},
    });
}

void AnalyticsClient::reset()
{
    if (!m_setUp)
        return;
    m_identifiedId.clear();
    // Events already queued keep the ids they were stamped with at capture time, and the new
    // anonymous id replaces the stored one.
    m_anonymousId = newId();
    QSettings().setValue(anonymousIdSetting, m_anonymousId);
}

void AnalyticsClient::enqueue(QJsonObject event)
{
    // The time is taken at queueing, not at sending, and the id travels with the event, so a
    // retried batch resends the same ids.
    event.insert(QStringLiteral("timestamp"),
                 QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    event.insert(QStringLiteral("uuid"), newId());
    m_queue.append(event);
    // The queue grows by one per call, so removing one event keeps it at 1000.
    if (m_queue.size() > maxQueueSize) {
        m_queue.removeFirst();
        Console::print(QStringLiteral("⚠️ [PostHog] Too many unsent events; dropping the oldest"));
    }
    // If a request is already out, flush returns at once and the events wait for its answer.
    if (m_queue.size() >= m_configuration.flushAt)
        flush();
}

void AnalyticsClient::flush()
{
    if (!m_setUp || m_inFlight || m_queue.isEmpty())
        return;

    // The whole queue is taken and left empty, and this copy is captured by value so a failed
    // batch can be put back.
    const QList<QJsonObject> batch = std::exchange(m_queue, {});
    QJsonArray items;
    for (const QJsonObject &event : batch)
        items.append(event);
    const QJsonObject body{
        {QStringLiteral("api_key"), m_configuration.apiKey},
        {QStringLiteral("batch"), items},
    };

    QNetworkRequest request(batchUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(requestTimeoutMs);
    m_inFlight = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QNetworkReply *reply = m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, reply, batch] { onBatchFinished(reply, batch); });
}

void AnalyticsClient::onBatchFinished(QNetworkReply *reply, const QList<QJsonObject> &batch)
{
    // deleteLater keeps the reply readable for the rest of this function.
    reply->deleteLater();
    m_inFlight = nullptr;
    // With no HTTP answer, such as a refused connection, the status reads as 0, which counts
    // neither as delivered nor as refused.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    // The service refusing the payload or the key will refuse it again; anything
    // else (no connection, time-out, overload) is worth another try later.
    const bool refused = status >= 400 && status < 500 && status != 408 && status != 429;

    if (!delivered) {
        if (refused) {
            Console::print(QStringLiteral("❌ [PostHog] The analytics service refused %1 events (HTTP %2)")
                               .arg(batch.size())
                               .arg(status));
        } else {
            Console::print(QStringLiteral("⚠️ [PostHog] Sending %1 events failed, keeping them for later: %2")
                               .arg(batch.size())
                               .arg(status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString()));
            // Putting the batch first keeps the original order, and trimming drops the oldest. For
            // example, a failed 20-event batch ahead of 990 waiting events makes 1010, so 10 of
            // the batch go.
            m_queue = batch + m_queue;
            while (m_queue.size() > maxQueueSize)
                m_queue.removeFirst();
        }
    }
    Q_EMIT batchFinished(delivered, !delivered && !refused);
    // Draining continues only after a success, and a failed batch waits for the next enqueue or
    // flush.
    if (delivered && m_queue.size() >= m_configuration.flushAt)
        flush();
}

void AnalyticsClient::flushAndWait(int timeoutMs)
{
    if (!m_setUp)
        return;
    QElapsedTimer clock;
    clock.start();
    // Events still queued when the time runs out stay in memory unsent.
    while (clock.elapsed() < timeoutMs && (m_inFlight || !m_queue.isEmpty())) {
        if (!m_inFlight)
            flush();
        QEventLoop loop;
        // The wait is whatever time is left, at least 1 ms. For example, a 2000 ms limit with 1500
        // ms gone waits 500 ms.
        QTimer::singleShot(int(qMax<qint64>(1, timeoutMs - clock.elapsed())), &loop, &QEventLoop::quit);
        connect(this, &AnalyticsClient::batchFinished, &loop, &QEventLoop::quit);
        bool kept = false;
        // Both connections are tied to this loop and end with it, and a refused batch leaves kept
        // false, so the loop goes on with the rest of the queue.
        connect(this, &AnalyticsClient::batchFinished, &loop, [&kept](bool, bool k) { kept = k; });
        loop.exec();
        if (kept)
            return; // the service is not taking events now; do not hold up the quit
    }
}
