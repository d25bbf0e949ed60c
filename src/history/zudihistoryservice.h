#pragma once

#include "history/userzudidata.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

class AnalyticsClient;
class BackendClient;
class Clock;
class KeychainManager;
class ZudiHistoryCache;
class ZudiHistoryCacheFile;
struct ZudiDecodingError;

// What the service talks to; each left null is the process-wide one.
struct ZudiHistoryServiceEnvironment {
    KeychainManager *keychain = nullptr;
    BackendClient *client = nullptr;
    AnalyticsClient *analytics = nullptr;
};

// The signed-in user's past calls from the backend's GET "/calls", published
// to the call-history page with a loading flag, an error text and the time of
// the last update, and kept in the session's cache for 300 s so that a page
// opened again within five minutes shows the list at once without asking,
// unless a call has ended since: then the list shows and is asked for again,
// until the backend lists that call (ZudiHistoryCache).
//
// One service per page, made with the page and dropped with it; the cache it
// reads and writes belongs to the signed-in session. The service only reads
// from the backend.
//
// Off the main thread: decoding a reply, and reading and writing the cached
// list (10 000 calls of a few KB each must not stall the window). Published
// state changes on the main thread only. Requests may overlap (the page's
// own, a refresh, the one after a call's end) and their replies come in any
// order: a reply to a request older than the one whose list is shown changes
// nothing, is not cached and does not make the list fresh; the list loads
// while any request runs. A reply that arrives after the service is gone, or
// after the session ended (sign-out), changes nothing and writes nothing.
// Reply bodies carry transcripts: only their status and size are logged.
class ZudiHistoryService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the call-history page")
    Q_PROPERTY(int count READ count NOTIFY callsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
    // Invalid while absent.
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdatedValue NOTIFY lastUpdatedChanged)

public:
    static constexpr int cacheExpiryInterval = 300;

    using Environment = ZudiHistoryServiceEnvironment;

    struct CacheInfo {
        int count = 0;
        std::optional<QDateTime> lastUpdated;
        std::optional<QDateTime> expiry;
    };

    // Loads the cached list: its dates are checked at once, the list itself is
    // read and published a moment later.
    explicit ZudiHistoryService(ZudiHistoryCache &cache, Environment environment = {}, QObject *parent = nullptr);
    ~ZudiHistoryService() override;

    const QList<UserZudiData> &calls() const { return m_calls; }
    int count() const { return int(m_calls.size()); }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QDateTime> &lastUpdated() const { return m_lastUpdated; }

    // The cached list into calls, or an expired/unreadable cache cleared. The
    // future ends once the list is published (or found missing).
    QFuture<void> loadCachedData();
    // Writes the list with its dates; the future ends once it is on disk.
    QFuture<void> cacheCalls(const QList<UserZudiData> &calls);
    void clearCache();
    // One request and its outcome; the future ends when the outcome is
    // published and, after a success, written to the cache.
    QFuture<void> fetchZudiHistory(bool forceRefresh);
    Q_INVOKABLE void refreshZudiHistory();
    // Asks the backend unless calls are held and the cache is still valid; the
    // question waits for the cached list to be read.
    Q_INVOKABLE void loadZudiHistory();
    Q_INVOKABLE bool isCacheValid() const;
    CacheInfo getCacheInfo() const;
    // Empties the list and the cache at once, then asks the backend.
    Q_INVOKABLE void forceRefresh();
    // The error banner's "Dismiss".
    Q_INVOKABLE void clearErrorMessage();

    // A call that just ended reaches the backend's list when its session has
    // closed: a page showing the list asks this long after the end.
    static constexpr std::chrono::milliseconds defaultCallEndSettle{2000};
    void setCallEndSettle(std::chrono::milliseconds settle) { m_callEndSettle = settle; }

    // The last fetch started by refreshZudiHistory()/loadZudiHistory(), for tests.
    QFuture<void> lastFetch() const { return m_lastFetch; }

Q_SIGNALS:
    void callsChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void lastUpdatedChanged();

private:
    struct Decoded;
    void setCalls(const QList<UserZudiData> &calls);
    void setIsLoading(bool value);
    void setErrorMessage(const std::optional<QString> &message);
    void setLastUpdated(const std::optional<QDateTime> &date);
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    QDateTime lastUpdatedValue() const { return m_lastUpdated.value_or(QDateTime()); }
    bool sessionOpen() const;
    void onSessionEnded();
    QDateTime now() const;
    QFuture<void> publish(const Decoded &decoded, quint64 staleMark, quint64 request);
    // The request's outcome is in: it no longer keeps the list loading.
    void settle(quint64 request);
    bool isOvertaken(quint64 request) const { return request < m_shownRequest; }
    void publishCached(bool hasData, const std::optional<QList<UserZudiData>> &calls, const ZudiDecodingError &error,
                       const std::optional<QDateTime> &lastUpdated, quint64 generation);
    void showError(quint64 request, const QString &message);
    void failTransport(quint64 request, const QString &description);
    void reportDecodingError(const ZudiDecodingError &error);

    QPointer<ZudiHistoryCache> m_cache;
    std::shared_ptr<ZudiHistoryCacheFile> m_file;
    std::shared_ptr<Clock> m_clock;
    KeychainManager &m_keychain;
    BackendClient &m_client;
    AnalyticsClient &m_analytics;

    QList<UserZudiData> m_calls;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QDateTime> m_lastUpdated;

    QFuture<void> m_cacheLoad;
    QFuture<void> m_lastFetch;
    // Asks again after a call's end, and while the backend has not listed it.
    QTimer m_staleRefresh;
    std::chrono::milliseconds m_callEndSettle = defaultCallEndSettle;
    // Requests are numbered as they leave; the list shown came with
    // m_shownRequest (0: none, or the cached list).
    quint64 m_requestsSent = 0;
    quint64 m_shownRequest = 0;
    quint64 m_errorRequest = 0;
    QList<quint64> m_inFlight;
    // Bumped whenever calls are replaced, so that a cached list read before a
    // fetch published its outcome does not overwrite it.
    quint64 m_callsGeneration = 0;
};
