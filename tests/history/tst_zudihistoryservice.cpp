// The call-history service against a loopback backend double
// (tests/peers/calls-backend.js): every kind of reply and transport failure
// ends in the published state without losing what is cached; the cache is the
// signed-in user's own, owner-only, expires, and goes at sign-out; replies that
// come too late, or after a newer one, change nothing; after a call's end the
// list is asked for until it holds that call; reply bodies are never logged.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "../ui/analyticsrecorder.h"
#include "account/backendclient.h"
#include "account/keychainmanager.h"
#include "consolecapture.h"
#include "futures.h"
#include "history/zudiendedcall.h"
#include "history/zudihistorycache.h"
#include "history/zudihistoryservice.h"
#include "memorysecretstore.h"
#include "peerprocess.h"
#include "platform/clock.h"

namespace {
class SettableClock final : public Clock
{
public:
    QDateTime now() const override
    {
        QMutexLocker lock(&m_lock);
        return m_now;
    }
    void advance(qint64 seconds)
    {
        QMutexLocker lock(&m_lock);
        m_now = m_now.addSecs(seconds);
    }

private:
    mutable QMutex m_lock;
    QDateTime m_now = QDateTime(QDate(2024, 5, 15), QTime(13, 30), Qt::UTC);
};

// Turns a hang on a FIFO into a failure: if the step under test has not
// finished in time, whoever waits to open the FIFO for reading is let through
// (a writer comes and goes at once, so the reader sees an empty file), again
// and again until the step ends.
class FifoRelease
{
public:
    FifoRelease(const QString &fifo, std::chrono::seconds patience)
        : m_thread([this, path = QFile::encodeName(fifo), patience] {
              std::unique_lock lock(m_lock);
              if (m_done.wait_for(lock, patience, [this] { return m_finished; }))
                  return;
              m_hung = true;
              while (!m_done.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_finished; })) {
                  // Only succeeds while a reader is waiting in its open.
                  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0)
                      ::close(fd);
              }
          })
    {
    }
    ~FifoRelease() { finish(); }

    // Whether the step got through without help.
    bool finish()
    {
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return !m_hung;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_hung = false;
    std::thread m_thread;
};

// What can stand at a path of the cache besides a regular file. Links point
// into another folder, which the cache's clean-up never touches.
enum class Entry { Fifo, LinkToFifo, Folder, LinkToDevice, Socket, DanglingLink };

void makeEntry(Entry entry, const QString &path, const QString &elsewhere)
{
    const QString target = QDir(elsewhere).filePath(QFileInfo(path).fileName() + ".target");
    switch (entry) {
    case Entry::Fifo:
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Entry::LinkToFifo:
        QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        QVERIFY(QFile::link(target, path));
        break;
    case Entry::Folder:
        QVERIFY(QDir().mkpath(QDir(path).filePath("inner")));
        QVERIFY(QFile(QDir(path).filePath("inner/file")).open(QIODevice::WriteOnly));
        break;
    case Entry::LinkToDevice:
        QVERIFY(QFile::link("/dev/zero", path));
        break;
    case Entry::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::close(fd);
        QCOMPARE(bound, 0);
        break;
    }
    case Entry::DanglingLink:
        QVERIFY(QFile::link(target, path));
        break;
    }
}

// Every name in the folder, whatever stands there.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

using std::chrono::milliseconds;

// The id the session received for the call that just ended.
const QString endedCallId = QStringLiteral("zudi-just-ended");

const QString staleText = QStringLiteral("Unable to refresh call history. The calls shown may be out of date.");
const QString emptyText = QStringLiteral("Unable to load call history. Please try again.");
} // namespace

class ZudiHistoryServiceTest : public QObject
{
    Q_OBJECT

    PeerProcess peer;
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<SettableClock> clock;
    std::unique_ptr<KeychainManager> keychain;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<AnalyticsRecorder> analytics;
    std::unique_ptr<ZudiHistoryCache> cache;

    std::unique_ptr<ZudiHistoryService> makeService()
    {
        return std::make_unique<ZudiHistoryService>(
            *cache, ZudiHistoryService::Environment{keychain.get(), client.get(), &analytics->client});
    }

    // A service after one good fetch of the three calls.
    std::unique_ptr<ZudiHistoryService> serviceWithCalls()
    {
        auto service = makeService();
        fixture("valid");
        if (!waitFor(service->fetchZudiHistory(true)) || service->count() != 3)
            qFatal("the first fetch did not bring the three calls");
        peer.clearEvents();
        return service;
    }

    void fixture(const QString &name, int delayMs = 0)
    {
        QVERIFY(peer.command({{"cmd", "fixture"}, {"name", name}, {"delayMs", delayMs}}));
    }

    QString cachePath(const QString &userId = QStringLiteral("user-42")) const
    {
        return QDir(dir->path()).filePath(ZudiHistoryCache::fileNameFor(userId));
    }

    int requests() { return int(peer.eventsOf("request").size()); }

    // How the next requests are answered, one each.
    void answers(const QJsonArray &scripted)
    {
        QVERIFY(peer.command({{"cmd", "answers"}, {"answers", scripted}}));
    }

    // The call that just ended, once the backend has stored it.
    QJsonObject storedCall() const
    {
        return {{"id", endedCallId}, {"created_at", clock->now().toString(Qt::ISODateWithMs)}};
    }

    // A call ended on this device a moment ago.
    ZudiEndedCall endedCall() const { return {endedCallId, clock->now()}; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(peer.start("calls-backend.js"));
        qputenv("LUMENQUAY_BACKEND_URL", peer.url().toString().toUtf8());
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        clock = std::make_shared<SettableClock>();
        keychain = std::make_unique<KeychainManager>(std::make_unique<MemorySecretStore>(), "LumenquayHistoryTest");
        QVERIFY(keychain->saveAPIKey("tok-history", "com.lumenquay.accesstoken"));
        client = std::make_unique<BackendClient>();
        analytics = std::make_unique<AnalyticsRecorder>();
        cache = std::make_unique<ZudiHistoryCache>("user-42", dir->path(), clock);
        fixture("valid");
        QVERIFY(peer.command({{"cmd", "calls"}}));
        answers({});
        peer.clearEvents();
    }

    void cleanup()
    {
        cache.reset();
        analytics.reset();
        client.reset();
    }

    // Each reply ends in the published state; a failure keeps the calls, the
    // last update and the cache as they were.
    void outcomes_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("withCalls");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");

        QTest::newRow("valid") << "valid" << false << "" << 3;
        QTest::newRow("empty list") << "empty" << true << "" << 0;
        QTest::newRow("success without data empties the list") << "noData" << true << "" << 0;
        QTest::newRow("success false with error") << "successFalse" << true << "Database temporarily unavailable" << 3;
        QTest::newRow("success false without error") << "successFalseNoError" << false << "Failed to fetch calls" << 0;
        QTest::newRow("401 with a body") << "unauthorized" << true << "Invalid or expired token" << 3;
        QTest::newRow("no timestamp, nothing shown") << "missingTimestamp" << false << emptyText << 0;
        QTest::newRow("no timestamp, calls shown") << "missingTimestamp" << true << staleText << 3;
        QTest::newRow("duration as a number") << "durationNumber" << true << staleText << 3;
        QTest::newRow("not JSON") << "nonJson" << false << emptyText << 0;
        QTest::newRow("dropped connection") << "drop" << true
                                            << "Failed to fetch calls: The network connection was lost." << 3;
    }

    void outcomes()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, withCalls);
        QFETCH(QString, error);
        QFETCH(int, count);
        auto service = withCalls ? serviceWithCalls() : makeService();
        const ZudiHistoryCacheFile::Entries before = cache->file()->read();
        const auto lastUpdatedBefore = service->lastUpdated();
        clock->advance(10);
        this->fixture(fixture);

        QSignalSpy loading(service.get(), &ZudiHistoryService::isLoadingChanged);
        QVERIFY(waitFor(service->fetchZudiHistory(true)));
        QCOMPARE(loading.count(), 2);
        QVERIFY(!service->isLoading());
        QCOMPARE(service->errorMessage().value_or(QString()), error);
        QCOMPARE(service->count(), count);

        const ZudiHistoryCacheFile::Entries after = cache->file()->read();
        const bool succeeded = error.isEmpty();
        if (succeeded) {
            QCOMPARE(service->lastUpdated(), std::optional<QDateTime>(clock->now()));
            QCOMPARE(after.lastUpdated, std::optional<QDateTime>(clock->now()));
            QCOMPARE(after.expiry, std::optional<QDateTime>(clock->now().addSecs(300)));
            QCOMPARE(QJsonDocument::fromJson(*after.calls).array().size(), count);
        } else {
            QCOMPARE(service->lastUpdated(), lastUpdatedBefore);
            QCOMPARE(after.calls, before.calls);
            QCOMPARE(after.lastUpdated, before.lastUpdated);
        }
        // The peer's report of the request may come after its answer.
        QTRY_VERIFY(!peer.eventsOf("request").isEmpty());
        QCOMPARE(peer.eventsOf("request").constLast().value("authorization").toString(), QStringLiteral("Bearer tok-history"));
    }

    void slowReplyTimesOut()
    {
        auto service = serviceWithCalls();
        client->setTransferTimeoutMs(300);
        fixture("hang");
        QVERIFY(waitFor(service->fetchZudiHistory(true)));
        QCOMPARE(service->errorMessage(), std::optional<QString>("Failed to fetch calls: The request timed out."));
        QCOMPARE(service->count(), 3);
        QVERIFY(!service->isLoading());
    }

    void slowReplyArrives()
    {
        auto service = makeService();
        fixture("valid", 400);
        const QFuture<void> fetch = service->fetchZudiHistory(true);
        QVERIFY(service->isLoading());
        QVERIFY(waitFor(fetch));
        QCOMPARE(service->count(), 3);
    }

    void decodingErrorsAreReported_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("withCalls");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QVariantMap>("detail");
        QTest::newRow("missing key") << "missingTimestamp" << false << "❌ Missing key 'timestamp' at path: "
                                     << QVariantMap{{"error_type", "key_not_found"}, {"missing_key", "timestamp"},
                                                    {"coding_path", ""}};
        QTest::newRow("type mismatch") << "durationNumber" << true
                                       << "❌ Type mismatch for type String at path: data -> Index 1 -> duration"
                                       << QVariantMap{{"error_type", "type_mismatch"}, {"expected_type", "String"},
                                                      {"coding_path", "data -> Index 1 -> duration"}};
        QTest::newRow("data corrupted") << "nonJson" << false << "❌ Data corrupted at path: "
                                        << QVariantMap{{"error_type", "data_corrupted"}, {"coding_path", ""}};
    }

    void decodingErrorsAreReported()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, withCalls);
        QFETCH(QString, line);
        QFETCH(QVariantMap, detail);
        auto service = withCalls ? serviceWithCalls() : makeService();
        analytics->take();
        this->fixture(fixture);
        ConsoleCapture console;
        QVERIFY(waitFor(service->fetchZudiHistory(true)));

        QVERIFY2(console.contains(line), qPrintable(console.joined()));
        const auto events = analytics->take();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).first, QStringLiteral("zudi_history_decoding_error"));
        const QJsonObject summary = events.at(0).second;
        QCOMPARE(summary.value("error_type").toString(), QStringLiteral("decoding_error"));
        QVERIFY(!summary.value("error_description").toString().isEmpty());
        QCOMPARE(summary.value("has_existing_data"), QJsonValue(withCalls));
        QCOMPARE(summary.size(), 3);
        QCOMPARE(events.at(1).first, QStringLiteral("zudi_history_decoding_error_detail"));
        QCOMPARE(events.at(1).second.toVariantMap(), detail);
    }

    void requestWithoutTokenHasNoAuthorization()
    {
        keychain->deleteAPIKey("com.lumenquay.accesstoken");
        auto service = makeService();
        QVERIFY(waitFor(service->fetchZudiHistory(true)));
        QTRY_VERIFY(!peer.eventsOf("request").isEmpty());
        QCOMPARE(peer.eventsOf("request").constLast().value("authorization"), QJsonValue(QJsonValue::Null));
        QCOMPARE(service->count(), 3);
    }

    void badBaseUrl()
    {
        qputenv("LUMENQUAY_BACKEND_URL", "not an address");
        auto service = makeService();
        ConsoleCapture console;
        QVERIFY(waitFor(service->fetchZudiHistory(true)));
        qputenv("LUMENQUAY_BACKEND_URL", peer.url().toString().toUtf8());
        QCOMPARE(service->errorMessage(), std::optional<QString>("Failed to fetch calls: unsupported URL"));
        QVERIFY(console.contains("❌ Zudi history fetch error: unsupported URL"));
        QVERIFY(!service->isLoading());
    }

    // Bodies hold transcripts and conversations: the status and the size only.
    void bodiesAreNotLogged()
    {
        ConsoleCapture console;
        auto service = makeService();
        QVERIFY(waitFor(service->fetchZudiHistory(true)));
        QVERIFY(console.contains("📞 Zudi history response status: 200"));
        QVERIFY(console.contains("📞 Loaded 3 calls from API"));
        QVERIFY(console.contains("📞 Cached 3 calls (expires in 5 minutes)"));
        const QString joined = console.joined();
        QVERIFY(joined.contains(QRegularExpression("📞 Raw API response: <redacted, \\d+ bytes>")));
        for (const char *secret : {"Renewal", "twelve percent", "pricing", "call-renewal-001", "key unavailable"})
            QVERIFY2(!joined.contains(QLatin1String(secret)), secret);
    }

    // The cache: owner-only, valid 300 s, read by the next page of the same
    // session without a request, then expired and removed.
    void cacheServesTheNextPage()
    {
        { auto first = serviceWithCalls(); }
        QFileInfo file(cachePath());
        QVERIFY(file.exists());
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
        QCOMPARE(QFileInfo(dir->path()).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
        const QDateTime written = clock->now();

        clock->advance(299);
        ConsoleCapture console;
        auto second = makeService();
        QVERIFY(second->isCacheValid());
        const auto info = second->getCacheInfo();
        QCOMPARE(info.lastUpdated, std::optional<QDateTime>(written));
        QCOMPARE(info.expiry, std::optional<QDateTime>(written.addSecs(300)));
        // The list comes a moment later, off the window's thread.
        QCOMPARE(second->count(), 0);
        second->loadZudiHistory();
        QVERIFY(waitFor(second->lastFetch()));
        QCOMPARE(second->count(), 3);
        QCOMPARE(second->lastUpdated(), std::optional<QDateTime>(written));
        QVERIFY(console.contains("📞 Loaded 3 calls from cache"));
        QCOMPARE(requests(), 0);
        QVERIFY(!second->isLoading());

        // The expiry itself counts as expired.
        clock->advance(1);
        console.clear();
        auto third = makeService();
        QCOMPARE(console.lines(), (QStringList{"📞 Cache expired or not found, will fetch fresh data",
                                              "📞 Zudi history cache cleared"}));
        QVERIFY(!third->isCacheValid());
        QVERIFY(!QFileInfo::exists(cachePath()));
    }

    void emptyListAsksEvenWithAValidCache()
    {
        fixture("empty");
        auto first = makeService();
        QVERIFY(waitFor(first->fetchZudiHistory(true)));
        QVERIFY(first->isCacheValid());
        QCOMPARE(first->getCacheInfo().count, 0);
        peer.clearEvents();
        first->loadZudiHistory();
        QVERIFY(waitFor(first->lastFetch()));
        QCOMPARE(requests(), 1);
    }

    void cachedListThatDoesNotReadIsRemoved()
    {
        { auto first = serviceWithCalls(); }
        QFile file(cachePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray header = file.readLine();
        file.resize(0);
        file.write(header + R"([{"id":"only-an-id"}])");
        file.close();

        ConsoleCapture console;
        auto service = makeService();
        QVERIFY(waitFor(service->loadCachedData()));
        QTRY_VERIFY(!QFileInfo::exists(cachePath()));
        QCOMPARE(service->count(), 0);
        QVERIFY(console.joined().contains("❌ Failed to decode cached call history: keyNotFound"));
    }

    void validExpiryWithoutListLoadsNothing()
    {
        QDir().mkpath(dir->path());
        QFile file(cachePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"ZudiHistoryCacheExpiry\":\"" + clock->now().addSecs(100).toString(Qt::ISODateWithMs).toUtf8()
                   + "\"}\n");
        file.close();
        ConsoleCapture console;
        auto service = makeService();
        QVERIFY(waitFor(service->loadCachedData()));
        QVERIFY(console.lines().isEmpty());
        QVERIFY(service->isCacheValid());
        QCOMPARE(service->count(), 0);
    }

    void forceRefreshEmptiesAtOnce()
    {
        auto service = serviceWithCalls();
        fixture("valid", 300);
        service->forceRefresh();
        QCOMPARE(service->count(), 0);
        QVERIFY(!service->lastUpdated());
        QVERIFY(!service->isCacheValid());
        const auto info = service->getCacheInfo();
        QVERIFY(info.count == 0 && !info.lastUpdated && !info.expiry);
        QVERIFY(service->isLoading());
        QVERIFY(waitFor(service->lastFetch()));
        QCOMPARE(service->count(), 3);
        QVERIFY(service->isCacheValid());
    }

    // The end of a call makes the cached list stale however young it is: the
    // next page shows the list and asks the backend, and a page showing the
    // list asks by itself once the call's session has had time to close.
    void anEndedCallMakesTheListStale()
    {
        { auto first = serviceWithCalls(); }
        QVERIFY(peer.command({{"cmd", "calls"}, {"generate", 4}}));
        cache->markStale();
        QVERIFY(cache->isStale());

        auto next = makeService();
        QVERIFY(next->isCacheValid());
        next->loadZudiHistory();
        QVERIFY(waitFor(next->lastFetch()));
        QTRY_COMPARE(requests(), 1);
        QCOMPARE(next->count(), 4);
        QVERIFY(!cache->isStale());
        next.reset();

        // Fresh again: the cache serves the next page without asking.
        peer.clearEvents();
        auto third = makeService();
        third->loadZudiHistory();
        QVERIFY(waitFor(third->lastFetch()));
        QCOMPARE(requests(), 0);
        QCOMPARE(third->count(), 4);

        // The page on screen when the next call ends.
        third->setCallEndSettle(std::chrono::milliseconds(20));
        QVERIFY(peer.command({{"cmd", "calls"}, {"generate", 5}}));
        cache->markStale();
        QTRY_COMPARE(third->count(), 5);
        QTRY_COMPARE(requests(), 1);
        QVERIFY(!cache->isStale());
    }

    // A reply to a request sent before the call ended lacks that call: the
    // list stays stale.
    void aReplyAskedForBeforeTheEndLeavesItStale()
    {
        auto service = serviceWithCalls();
        fixture("valid", 300);
        const QFuture<void> fetch = service->fetchZudiHistory(true);
        QVERIFY(!peer.waitForEvent("request").isEmpty());
        cache->markStale();
        QVERIFY(waitFor(fetch));
        QVERIFY(cache->isStale());
        fixture("valid");
        service->loadZudiHistory();
        QVERIFY(waitFor(service->lastFetch()));
        QVERIFY(!cache->isStale());
    }

    // The page asks as it opens; a call ends meanwhile, and the refresh that
    // follows is answered first, with that call. Whatever the page's own
    // request brings later is older than the list shown: it is neither shown
    // nor cached, and the list stays fresh for the next page.
    void olderRepliesNeverReplaceNewerOnes_data()
    {
        QTest::addColumn<QString>("older");
        QTest::newRow("the list without the call") << "valid";
        QTest::newRow("a failure") << "successFalse";
        QTest::newRow("a reply that does not read") << "nonJson";
        QTest::newRow("no reply within the time-out") << "hang";
    }

    void olderRepliesNeverReplaceNewerOnes()
    {
        QFETCH(QString, older);
        if (older == QLatin1String("hang"))
            client->setTransferTimeoutMs(1000);
        answers({QJsonObject{{"fixture", older}, {"delayMs", 1500}}, QJsonObject{{"adding", QJsonArray{storedCall()}}}});
        auto page = makeService();
        page->setCallEndSettle(milliseconds(0));
        page->loadZudiHistory();
        const QFuture<void> pagesOwn = page->lastFetch();
        QVERIFY(!peer.waitForEvent("request").isEmpty());
        cache->markStale(endedCall());

        QTRY_COMPARE(page->count(), 4);
        QVERIFY(waitFor(pagesOwn));
        QTest::qWait(50);
        QCOMPARE(page->count(), 4);
        QCOMPARE(page->calls().constFirst().id, endedCallId);
        QVERIFY(!page->errorMessage());
        QVERIFY(!page->isLoading());
        QVERIFY(!cache->isStale());
        const auto cached = cache->file()->read().calls;
        QVERIFY(cached);
        QCOMPARE(QJsonDocument::fromJson(*cached).array().size(), 4);
        QTRY_COMPARE(requests(), 2);
        page.reset();

        peer.clearEvents();
        auto next = makeService();
        next->loadZudiHistory();
        QVERIFY(waitFor(next->lastFetch()));
        QCOMPARE(next->count(), 4);
        QCOMPARE(requests(), 0);
    }

    // The refresh after a call's end may reach a backend that has not stored
    // the call yet: the page asks again, waiting longer each time, until the
    // list holds it; after the last retry the list stands as it is and lives
    // its usual time. Nothing is asked beyond the schedule.
    void theEndedCallIsAskedForUntilListed_data()
    {
        QTest::addColumn<int>("without"); // answers without the call before one with it; -1: never with it
        QTest::addColumn<int>("asked");
        QTest::newRow("listed at once") << 0 << 1;
        QTest::newRow("listed on the second answer") << 1 << 2;
        QTest::newRow("listed on the last retry") << 3 << 4;
        QTest::newRow("never listed") << -1 << 4;
    }

    void theEndedCallIsAskedForUntilListed()
    {
        QFETCH(int, without);
        QFETCH(int, asked);
        auto page = serviceWithCalls();
        page->setCallEndSettle(milliseconds(20));
        cache->setListingRetries({milliseconds(20), milliseconds(40), milliseconds(60)});
        QJsonArray scripted;
        for (int i = 0; i < without; ++i)
            scripted.append(QJsonObject{});
        if (without >= 0)
            scripted.append(QJsonObject{{"adding", QJsonArray{storedCall()}}});
        answers(scripted);

        ConsoleCapture console;
        cache->markStale(endedCall());
        QTRY_COMPARE(requests(), asked);
        QTRY_VERIFY(!page->isLoading());
        QTest::qWait(300);
        QCOMPARE(requests(), asked);
        QVERIFY(!page->isLoading());
        QVERIFY(!cache->isStale());
        const bool listed = without >= 0;
        QCOMPARE(page->count(), listed ? 4 : 3);
        QCOMPARE(console.contains("📞 The call just ended is still not listed; the list stands until it expires"), !listed);

        peer.clearEvents();
        auto next = makeService();
        next->loadZudiHistory();
        QVERIFY(waitFor(next->lastFetch()));
        QCOMPARE(next->count(), listed ? 4 : 3);
        QCOMPARE(requests(), 0);
    }

    // The call just ended is known by the id its session received; without
    // one, by a call created after it started (the backend's clock may be a
    // little behind); knowing neither, any list asked for after the end.
    void theEndedCallIsRecognised_data()
    {
        QTest::addColumn<QString>("id"); // empty: none
        QTest::addColumn<qint64>("startedAgo"); // seconds; -1: not known
        QTest::addColumn<QString>("listedId");
        QTest::addColumn<QString>("created");
        QTest::addColumn<bool>("recognised");
        const QString none;
        const QString id = QStringLiteral("zudi-7");
        // Now is 2024-05-15T13:30:00Z.
        QTest::newRow("by its id") << id << qint64(60) << "zudi-7" << "2024-05-01T10:00:00Z" << true;
        QTest::newRow("another id, created during the call") << id << qint64(60) << "zudi-6" << "2024-05-15T13:29:30Z" << false;
        QTest::newRow("no id: created during the call") << none << qint64(60) << "c-1" << "2024-05-15T13:29:30.250+00:00" << true;
        QTest::newRow("no id: created within the clocks' allowance") << none << qint64(60) << "c-1" << "2024-05-15T13:28:40Z" << true;
        QTest::newRow("no id: created before the call") << none << qint64(60) << "c-1" << "2024-05-15T13:28:00Z" << false;
        QTest::newRow("no id: an unreadable date") << none << qint64(60) << "c-1" << "yesterday" << false;
        QTest::newRow("nothing known") << none << qint64(-1) << "c-1" << "2024-05-01T10:00:00Z" << true;
    }

    void theEndedCallIsRecognised()
    {
        QFETCH(QString, id);
        QFETCH(qint64, startedAgo);
        QFETCH(QString, listedId);
        QFETCH(QString, created);
        QFETCH(bool, recognised);
        ZudiEndedCall call;
        if (!id.isEmpty())
            call.id = id;
        if (startedAgo >= 0)
            call.startTime = clock->now().addSecs(-startedAgo);
        UserZudiData listed;
        listed.id = listedId;
        listed.createdAt = created;
        QCOMPARE(call.isListedIn({listed}), recognised);
        QCOMPARE(call.isListedIn({}), id.isEmpty() && startedAgo < 0);
    }

    void unforcedLoadWithCallsAndValidCacheDoesNothing()
    {
        auto service = serviceWithCalls();
        QSignalSpy loading(service.get(), &ZudiHistoryService::isLoadingChanged);
        ConsoleCapture console;
        service->loadZudiHistory();
        QVERIFY(waitFor(service->lastFetch()));
        QCOMPARE(requests(), 0);
        QCOMPARE(loading.count(), 0);
        QVERIFY(console.lines().isEmpty());
    }

    // One user's cache is never another's.
    void cacheBelongsToItsUser()
    {
        { auto first = serviceWithCalls(); }
        QVERIFY(QFileInfo::exists(cachePath("user-42")));
        QVERIFY(!cachePath("user-42").contains("user-42"));

        ZudiHistoryCache other("user-7", dir->path(), clock);
        ZudiHistoryService service(other, {keychain.get(), client.get(), &analytics->client});
        QVERIFY(!service.isCacheValid());
        QVERIFY(waitFor(service.loadCachedData()));
        QCOMPARE(service.count(), 0);
        QVERIFY(QFileInfo::exists(cachePath("user-42")));
    }

    // Sign-out: the list leaves the screen, every cache file leaves the disk,
    // and a reply still under way writes and shows nothing.
    void signOutLeavesNothing()
    {
        auto service = serviceWithCalls();
        QFile stranger(QDir(dir->path()).filePath(ZudiHistoryCache::fileNameFor("user-7")));
        QVERIFY(stranger.open(QIODevice::WriteOnly));
        stranger.close();
        fixture("valid", 400);
        service->refreshZudiHistory();
        QVERIFY(peer.waitForEvent("request").size() > 0);

        cache->endSession();
        QCOMPARE(service->count(), 0);
        QVERIFY(!service->lastUpdated());
        QVERIFY(!service->isLoading());
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        QVERIFY(waitFor(service->lastFetch()));
        QTest::qWait(100);
        QCOMPARE(service->count(), 0);
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // And nothing later either.
        QVERIFY(waitFor(service->fetchZudiHistory(true)));
        QCOMPARE(service->count(), 0);
    }

    // A page waiting to ask again for the call just ended asks nothing once
    // its user has signed out.
    void signOutEndsTheAskingAfterACall()
    {
        auto page = serviceWithCalls();
        page->setCallEndSettle(milliseconds(10));
        cache->setListingRetries({milliseconds(100)});
        cache->markStale(endedCall());
        QTRY_COMPARE(requests(), 1);
        QTRY_VERIFY(!page->isLoading());
        cache->endSession();
        QTest::qWait(400);
        QCOMPARE(requests(), 1);
        QCOMPARE(page->count(), 0);
    }

    void replyAfterThePageIsGoneWritesNothing()
    {
        fixture("valid", 300);
        auto service = makeService();
        const QFuture<void> fetch = service->fetchZudiHistory(true);
        QVERIFY(!peer.waitForEvent("request").isEmpty());
        service.reset();
        QVERIFY(waitFor(fetch));
        QTest::qWait(500);
        QVERIFY(!QFileInfo::exists(cachePath()));
    }

    // Something that is not a regular file at a cache path: the session
    // starts without waiting on it (a FIFO would block a plain open until a
    // writer came), the page fetches as if nothing was cached, and the next
    // list is cached in its place. Another user's such entry goes at once.
    void cachePathThatIsNotARegularFile_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<bool>("own"); // at the signed-in user's path, or another user's
        QTest::newRow("a FIFO") << Entry::Fifo << true;
        QTest::newRow("a link to a FIFO") << Entry::LinkToFifo << true;
        QTest::newRow("another user's link to a FIFO") << Entry::LinkToFifo << false;
        QTest::newRow("a folder") << Entry::Folder << true;
        QTest::newRow("a link to a device") << Entry::LinkToDevice << true;
    }

    void cachePathThatIsNotARegularFile()
    {
        QFETCH(Entry, entry);
        QFETCH(bool, own);
        QTemporaryDir elsewhere;
        cache.reset();
        QVERIFY(QDir().mkpath(dir->path()));
        const QString path = cachePath(own ? "user-42" : "user-7");
        makeEntry(entry, path, elsewhere.path());
        if (QTest::currentTestFailed())
            return;
        const QString fifo = entry == Entry::Fifo ? path : QDir(elsewhere.path()).filePath(QFileInfo(path).fileName() + ".target");

        ConsoleCapture console;
        FifoRelease release(fifo, std::chrono::seconds(10));
        // Sign-in: the session's cache and the page's service, both on the window's thread.
        cache = std::make_unique<ZudiHistoryCache>("user-42", dir->path(), clock);
        auto service = makeService();
        QVERIFY2(release.finish(), "signing in waited on the entry at the cache path");
        service->loadZudiHistory();
        QVERIFY(waitFor(service->lastFetch()));

        QCOMPARE(requests(), 1);
        QCOMPARE(service->count(), 3);
        QVERIFY(!service->errorMessage());
        QVERIFY(!console.joined().contains("❌"));
        // The list is cached in a regular file; nothing else of the entry is left.
        QVERIFY(QFileInfo(cachePath()).isFile() && !QFileInfo(cachePath()).isSymLink());
        QCOMPARE(entriesOf(dir->path()), QStringList{ZudiHistoryCache::fileNameFor("user-42")});
        QVERIFY(ZudiHistoryCacheFile(cachePath()).read().calls);
    }

    // Sign-out removes whatever stands at the cache's names (a link, not what
    // it points to) and nothing else in the folder.
    void signOutRemovesEveryEntryOfTheCache()
    {
        { auto first = serviceWithCalls(); }
        QTemporaryDir elsewhere;
        const QDir folder(dir->path());
        const QList<std::pair<Entry, QString>> entries = {
            {Entry::Fifo, ZudiHistoryCache::fileNameFor("user-1")},
            {Entry::LinkToFifo, ZudiHistoryCache::fileNameFor("user-2")},
            {Entry::Folder, ZudiHistoryCache::fileNameFor("user-3")},
            {Entry::Socket, ZudiHistoryCache::fileNameFor("user-4")},
            {Entry::DanglingLink, ZudiHistoryCache::fileNameFor("user-5")},
            {Entry::Fifo, ".zudi-history-abc123.tmp"},
        };
        for (const auto &[entry, name] : entries) {
            makeEntry(entry, folder.filePath(name), elsewhere.path());
            if (QTest::currentTestFailed())
                return;
        }
        QFile foreign(folder.filePath("notes.txt"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.close();
        const QStringList outside = entriesOf(elsewhere.path());
        QVERIFY(!outside.isEmpty());

        cache->endSession();
        QCOMPARE(entriesOf(dir->path()), QStringList{"notes.txt"});
        QCOMPARE(entriesOf(elsewhere.path()), outside);
    }

    // Writes overtaken by a newer one or ordered before a clear are dropped.
    void writesKeepTheirOrder()
    {
        ZudiHistoryCacheFile file(cachePath("order"));
        const QDateTime t = clock->now();
        const quint64 first = file.nextSequence();
        const quint64 second = file.nextSequence();
        QVERIFY(file.write(second, "[2]", t.addSecs(300), t));
        QVERIFY(!file.write(first, "[1]", t.addSecs(300), t));
        QCOMPARE(file.read().calls, std::optional<QByteArray>("[2]"));

        const quint64 beforeClear = file.nextSequence();
        file.clear();
        QVERIFY(!file.write(beforeClear, "[3]", t.addSecs(300), t));
        QVERIFY(!QFileInfo::exists(file.path()));
        QVERIFY(file.write(file.nextSequence(), "[4]", t.addSecs(300), t));

        file.close();
        QVERIFY(!QFileInfo::exists(file.path()));
        QVERIFY(!file.write(file.nextSequence(), "[5]", t.addSecs(300), t));
    }

    // Expired files go: those left in the folder when a session starts, and
    // the session's own once its time is up.
    void expiredFilesAreDeleted()
    {
        { auto first = serviceWithCalls(); }
        QFile leftover(QDir(dir->path()).filePath(".zudi-history-abc123.tmp"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        QVERIFY(leftover.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        leftover.close();
        clock->advance(120);
        ZudiHistoryCache::removeExpired(dir->path(), clock->now());
        QVERIFY(QFileInfo::exists(cachePath()));
        QVERIFY(!leftover.exists());

        QVERIFY(!cache->file()->removeIfExpired(clock->now()));
        clock->advance(180);
        QVERIFY(cache->file()->removeIfExpired(clock->now()));
        QVERIFY(!QFileInfo::exists(cachePath()));

        { auto again = serviceWithCalls(); }
        clock->advance(301);
        ZudiHistoryCache next("user-9", dir->path(), clock);
        QVERIFY(!QFileInfo::exists(cachePath()));
    }
};

QTEST_GUILESS_MAIN(ZudiHistoryServiceTest)
#include "tst_zudihistoryservice.moc"
