/*
 * Implements the call-history service. The constructor starts the cached-list load and wires the
 * cache's session-end and stale signals. fetchZudiHistory numbers each request, gets "/calls"
 * through BackendClient and decodes the body on a worker thread; publish then decides whether the
 * outcome replaces the list, shows an error or is dropped as overtaken. m_inFlight drives
 * isLoading, while m_shownRequest and m_errorRequest order outcomes by request number.
 * m_callsGeneration keeps a slow cache read from overwriting a fetched list. loadZudiHistory waits
 * on m_cacheLoad because its skip test reads m_calls.
 */
#include "history/zudihistoryservice.h"

#include "account/authenticationservice.h"
#include "account/backendclient.h"
#include "account/keychainmanager.h"
#include "history/zudihistorycache.h"
#include "history/zudihistoryresponse.h"
#include "platform/analyticsclient.h"
#include "platform/clock.h"
#include "platform/console.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString decodingFailedEmpty = QStringLiteral("Unable to load call history. Please try again.");
// The list on screen stays, but the user learns that it was not refreshed.
const QString decodingFailedStale = QStringLiteral("Unable to refresh call history. The calls shown may be out of date.");
// What the platform says of an address it cannot use.
const QString badUrlDescription = QStringLiteral("unsupported URL");

// An already finished future, for paths with nothing asynchronous to do, so callers can chain on
// every result the same way.
QFuture<void> finished()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}
} // namespace

// What the background task makes of a reply body.
struct ZudiHistoryService::Decoded
{
    std::optional<ZudiHistoryResponse> response;
    // Meaningful only when response is empty; decode fills it on failure.
    ZudiDecodingError error;
};

// Dependencies left null in the environment fall back to the shared instances. The file and clock
// come from the cache as shared pointers, and worker tasks capture copies of them.
ZudiHistoryService::ZudiHistoryService(ZudiHistoryCache &cache, Environment environment, QObject *parent)
    : QObject(parent),
      m_cache(&cache),
      m_file(cache.file()),
      m_clock(cache.clock()),
      m_keychain(environment.keychain ? *environment.keychain : KeychainManager::shared()),
      m_client(environment.client ? *environment.client : BackendClient::shared()),
      m_analytics(environment.analytics ? *environment.analytics : AnalyticsClient::shared())
{
    connect(&cache, &ZudiHistoryCache::sessionEnded, this, &ZudiHistoryService::onSessionEnded);
    m_staleRefresh.setSingleShot(true);
    connect(&m_staleRefresh, &QTimer::timeout, this, &ZudiHistoryService::loadZudiHistory);
    // The timer is single-shot and start() restarts it, so a burst of stale marks leads to one
    // loadZudiHistory, m_callEndSettle after the last mark.
    connect(&cache, &ZudiHistoryCache::staleMarked, this, [this] { m_staleRefresh.start(m_callEndSettle); });
    // Kept so that loadZudiHistory can run only after the cached list has been read and published.
    m_cacheLoad = loadCachedData();
}

ZudiHistoryService::~ZudiHistoryService() = default;

QDateTime ZudiHistoryService::now() const
{
    return m_clock->now();
}

bool ZudiHistoryService::sessionOpen() const
{
    return m_file->isOpen();
}

void ZudiHistoryService::setCalls(const QList<UserZudiData> &calls)
{
    // Any cached list whose read started before this call is now discarded by publishCached.
    ++m_callsGeneration;
    m_calls = calls;
    Q_EMIT callsChanged();
}

void ZudiHistoryService::setIsLoading(bool value)
{
    // The setters notify only on a real change, so repeated settle() calls with the same outcome
    // do not signal QML.
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void ZudiHistoryService::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void ZudiHistoryService::setLastUpdated(const std::optional<QDateTime> &date)
{
    if (m_lastUpdated == date)
        return;
    m_lastUpdated = date;
    Q_EMIT lastUpdatedChanged();
}

void ZudiHistoryService::onSessionEnded()
{
    // Signed out: nothing of this user stays on screen, and nothing more is asked.
    m_staleRefresh.stop();
    // Replies already on their way are dropped by their own sessionOpen() checks; emptying
    // m_inFlight lets isLoading drop now.
    m_inFlight.clear();
    setCalls({});
    setLastUpdated(std::nullopt);
    setErrorMessage(std::nullopt);
    setIsLoading(false);
}

QFuture<void> ZudiHistoryService::loadCachedData()
{
    const ZudiHistoryCacheFile::Entries dates = m_file->readDates();
    // An expiry equal to now counts as expired: the test needs now strictly earlier.
    if (!dates.expiry || !(now() < *dates.expiry)) {
        Console::print(QStringLiteral("📞 Cache expired or not found, will fetch fresh data"));
        clearCache();
        return finished();
    }

    struct Loaded {
        bool hasData = false;
        std::optional<QList<UserZudiData>> calls;
        ZudiDecodingError error;
        std::optional<QDateTime> lastUpdated;
    };
    // Captured before the read; if a fetch calls setCalls in the meantime, the numbers differ and
    // the cached list is ignored.
    const quint64 generation = m_callsGeneration;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Both reading and decoding happen on the worker; it captures only the file pointer.
    QtConcurrent::run([file = m_file] {
        Loaded loaded;
        const ZudiHistoryCacheFile::Entries entries = file->read();
        if (!entries.calls)
            return loaded;
        loaded.hasData = true;
        loaded.calls = UserZudiData::decodeList(*entries.calls, &loaded.error);
        loaded.lastUpdated = entries.lastUpdated;
        return loaded;
    }).then(this, [this, generation, promise](const Loaded &loaded) {
        // Never during construction, even when the list was read that fast.
        QMetaObject::invokeMethod(
            this,
            [this, generation, promise, loaded] {
                // Runs queued on the main thread, where all published state changes.
                publishCached(loaded.hasData, loaded.calls, loaded.error, loaded.lastUpdated, generation);
                // Only now: a load waiting for the cached list must find it in place.
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    return promise->future();
}

void ZudiHistoryService::publishCached(bool hasData, const std::optional<QList<UserZudiData>> &calls,
                                       const ZudiDecodingError &error, const std::optional<QDateTime> &lastUpdated,
                                       quint64 generation)
{
    // Nothing was cached, or the session ended while the file was read.
    if (!hasData || !sessionOpen())
        return;
    // An undecodable cache is cleared so that the next load does not try it again.
    if (!calls) {
        Console::print(QStringLiteral("❌ Failed to decode cached call history: ") + error.description());
        clearCache();
        return;
    }
    // A fetch published its outcome while the list was read: that one is newer.
    if (generation != m_callsGeneration)
        return;
    setCalls(*calls);
    setLastUpdated(lastUpdated);
    Console::print(QStringLiteral("📞 Loaded %1 calls from cache").arg(calls->size()));
}

QFuture<void> ZudiHistoryService::cacheCalls(const QList<UserZudiData> &calls)
{
    if (!sessionOpen())
        return finished();
    // Taken on the main thread when the list is published, so each write carries its place in
    // publishing order to write().
    const quint64 sequence = m_file->nextSequence();
    const QDateTime written = now();
    // Example: written at 12:00:00 with the 300 s interval gives an expiry of 12:05:00.
    const QDateTime expiry = written.addSecs(cacheExpiryInterval);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QtConcurrent::run([file = m_file, sequence, calls, expiry, written] {
        QString error;
        if (!file->write(sequence, UserZudiData::encodeList(calls), expiry, written, &error)) {
            // Overtaken by a newer write, a clear or the end of the session: not a failure.
            if (!error.isEmpty())
                Console::print(QStringLiteral("❌ Failed to cache call history: ") + error);
            return false;
        }
        Console::print(QStringLiteral("📞 Cached %1 calls (expires in %2 minutes)")
                           .arg(calls.size())
                           .arg(cacheExpiryInterval / 60));
        return true;
    }).then(this, [this, expiry, promise](bool written) {
        // m_cache is a QPointer, so a cache deleted during the write is skipped.
        if (written && m_cache)
            m_cache->watchExpiry(expiry);
        promise->finish();
    });
    return promise->future();
}

void ZudiHistoryService::clearCache()
{
    m_file->clear();
    Console::print(QStringLiteral("📞 Zudi history cache cleared"));
}

bool ZudiHistoryService::isCacheValid() const
{
    // Same rule as in loadCachedData: the cache is valid only while now is strictly before the
    // stored expiry.
    const auto expiry = m_file->readDates().expiry;
    return expiry && now() < *expiry;
}

ZudiHistoryService::CacheInfo ZudiHistoryService::getCacheInfo() const
{
    const ZudiHistoryCacheFile::Entries dates = m_file->readDates();
    // The count is of the list on screen, while the dates are read from the file.
    return {count(), dates.lastUpdated, dates.expiry};
}

void ZudiHistoryService::refreshZudiHistory()
{
    // Passing true skips the freshness test; m_lastFetch lets tests wait for the outcome.
    m_lastFetch = fetchZudiHistory(true);
}

void ZudiHistoryService::loadZudiHistory()
{
    // Whether calls are held is known once the cached list has been read.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Assigned before the wait, so the future a test sees covers the cache read as well as the
    // fetch.
    m_lastFetch = promise->future();
    m_cacheLoad.then(this, [this, promise] {
        fetchZudiHistory(false).then([promise] { promise->finish(); });
    });
}

void ZudiHistoryService::forceRefresh()
{
    // Emptying m_calls first also means that a decoding failure of the coming reply shows
    // decodingFailedEmpty.
    clearCache();
    setCalls({});
    setLastUpdated(std::nullopt);
    refreshZudiHistory();
}

void ZudiHistoryService::clearErrorMessage()
{
    setErrorMessage(std::nullopt);
}

void ZudiHistoryService::settle(quint64 request)
{
    // Removing an id that is no longer listed (after onSessionEnded) does nothing.
    m_inFlight.removeOne(request);
    // Example: requests 3 and 4 in flight, 3 settles; isLoading stays true until 4 settles too.
    setIsLoading(!m_inFlight.isEmpty());
}

void ZudiHistoryService::showError(quint64 request, const QString &message)
{
    // A newer list is shown: this request's failure is no news.
    if (isOvertaken(request))
        return;
    // Recorded so that a later list clears only errors of older requests.
    m_errorRequest = request;
    setErrorMessage(message);
}

void ZudiHistoryService::failTransport(quint64 request, const QString &description)
{
    showError(request, QStringLiteral("Failed to fetch calls: ") + description);
    settle(request);
    Console::print(QStringLiteral("❌ Zudi history fetch error: ") + description);
}

QFuture<void> ZudiHistoryService::fetchZudiHistory(bool forceRefresh)
{
    if (!sessionOpen())
        return finished();
    const bool stale = m_cache && m_cache->isStale();
    // Skipped only when not forced, calls are shown, the cache has not expired and no call has
    // ended since the last list.
    if (!forceRefresh && !m_calls.isEmpty() && isCacheValid() && !stale)
        return finished();
    // Read before the request leaves and handed to noteList with the reply, so a mark set while
    // the request is out is not taken as answered.
    const quint64 staleMark = m_cache ? m_cache->staleMark() : 0;
    // Numbering starts at 1, so 0 in m_shownRequest or m_errorRequest means none.
    const quint64 request = ++m_requestsSent;

    m_inFlight.append(request);
    setIsLoading(true);
    setErrorMessage(std::nullopt);

    const QUrl url = BackendClient::url(QStringLiteral("/calls"));
    // An unusable address fails like a transport error, settling the request just added to
    // m_inFlight.
    if (!url.isValid()) {
        failTransport(request, badUrlDescription);
        return finished();
    }
    const std::optional<QString> token = m_keychain.getAPIKey(AuthenticationService::accessTokenKeychainKey);
    const QNetworkRequest networkRequest = BackendClient::request(url, token, m_client.transferTimeoutMs());

    // Every path finishes the promise; if the service goes first, dropping the
    // continuation drops the promise, which ends the future as cancelled.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_client.get(networkRequest).then(this, [this, promise, staleMark, request](const BackendReply &reply) {
        if (!sessionOpen()) {
            promise->finish();
            return;
        }
        if (reply.transportError) {
            failTransport(request, reply.transportError->localizedDescription());
            promise->finish();
            return;
        }
        Console::print(QStringLiteral("📞 Zudi history response status: %1").arg(reply.status));
        Console::print(QStringLiteral("📞 Raw API response: <redacted, %1 bytes>").arg(reply.body.size()));
        // The body is captured by value into the worker task; only the decoded result comes back.
        QtConcurrent::run([body = reply.body] {
            Decoded decoded;
            decoded.response = ZudiHistoryResponse::decode(body, &decoded.error);
            return decoded;
        }).then(this, [this, promise, staleMark, request](const Decoded &decoded) {
            if (!sessionOpen()) {
                promise->finish();
                return;
            }
            publish(decoded, staleMark, request).then([promise] { promise->finish(); });
        });
    });
    return promise->future();
}

QFuture<void> ZudiHistoryService::publish(const Decoded &decoded, quint64 staleMark, quint64 request)
{
    // The failure goes to analytics even for an overtaken request; only the banner is dropped,
    // inside showError.
    if (!decoded.response) {
        // What the backend sent is worth knowing even when no longer shown.
        reportDecodingError(decoded.error);
        showError(request, m_calls.isEmpty() ? decodingFailedEmpty : decodingFailedStale);
        settle(request);
        return finished();
    }
    // Example: requests 5 and 6 are out; 6's list sets m_shownRequest to 6, so a later success for
    // 5 is ignored and not cached.
    if (isOvertaken(request)) {
        Console::print(QStringLiteral("📞 Ignored an older reply: a newer list is shown"));
        settle(request);
        return finished();
    }
    const ZudiHistoryResponse &response = *decoded.response;
    QFuture<void> written = finished();
    // success false: the error is shown, while the list and m_shownRequest stay as they were.
    if (!response.success) {
        showError(request, response.error.value_or(QStringLiteral("Failed to fetch calls")));
    } else {
        // A success without "data" publishes and caches an empty list.
        const QList<UserZudiData> list = response.data.value_or(QList<UserZudiData>());
        m_shownRequest = request;
        // The failure of a request older than this list is no news either.
        if (m_errorRequest < request)
            setErrorMessage(std::nullopt);
        setCalls(list);
        setLastUpdated(now());
        if (m_cache) {
            // Never later than a question already due (another call's end).
            const auto askAgain = m_cache->noteList(staleMark, list);
            // Restarted only when idle or due later, so the earlier deadline wins.
            if (askAgain && (!m_staleRefresh.isActive() || m_staleRefresh.remainingTimeAsDuration() > *askAgain))
                m_staleRefresh.start(*askAgain);
        }
        // Returned, so that the fetch's future ends only once the list is on disk.
        written = cacheCalls(list);
        Console::print(QStringLiteral("📞 Loaded %1 calls from API").arg(list.size()));
    }
    // Settled after the list is set, so isLoading drops with the new list already in place.
    settle(request);
    return written;
}

void ZudiHistoryService::reportDecodingError(const ZudiDecodingError &error)
{
    // Two events: this general one, then a detail event whose fields depend on the error's kind.
    m_analytics.capture(QStringLiteral("zudi_history_decoding_error"),
                        {{QStringLiteral("error_type"), QStringLiteral("decoding_error")},
                         {QStringLiteral("error_description"), error.localizedDescription()},
                         {QStringLiteral("has_existing_data"), !m_calls.isEmpty()}});
    Console::print(QStringLiteral("❌ Zudi history decoding error: ") + error.description());

    const QString path = error.pathText();
    QVariantMap detail;
    switch (error.kind) {
    case ZudiDecodingError::Kind::TypeMismatch:
        Console::print(QStringLiteral("❌ Type mismatch for type %1 at path: %2").arg(error.expectedType, path));
        detail = {{QStringLiteral("error_type"), QStringLiteral("type_mismatch")},
                  {QStringLiteral("expected_type"), error.expectedType},
                  {QStringLiteral("coding_path"), path}};
        break;
    case ZudiDecodingError::Kind::ValueNotFound:
        Console::print(QStringLiteral("❌ Value not found for type %1 at path: %2").arg(error.expectedType, path));
        detail = {{QStringLiteral("error_type"), QStringLiteral("value_not_found")},
                  {QStringLiteral("expected_type"), error.expectedType},
                  {QStringLiteral("coding_path"), path}};
        break;
    case ZudiDecodingError::Kind::KeyNotFound:
        Console::print(QStringLiteral("❌ Missing key '%1' at path: %2").arg(error.key, path));
        detail = {{QStringLiteral("error_type"), QStringLiteral("key_not_found")},
                  {QStringLiteral("missing_key"), error.key},
                  {QStringLiteral("coding_path"), path}};
        break;
    case ZudiDecodingError::Kind::DataCorrupted:
        Console::print(QStringLiteral("❌ Data corrupted at path: ") + path);
        detail = {{QStringLiteral("error_type"), QStringLiteral("data_corrupted")},
                  {QStringLiteral("coding_path"), path}};
        break;
    }
    // Sent after the kind-specific fields have been chosen by the switch.
    m_analytics.capture(QStringLiteral("zudi_history_decoding_error_detail"), detail);
}
