// ModelDownloader against a loopback model host serving a "resolve/main/" tree.
#include <QtTest>

#include "capture/modelcatalog.h"
#include "capture/modeldownloader.h"
#include "futures.h"
#include "httpfake.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "requirement.h"
#include "testpaths.h"

namespace {
// Drives ModelDownloader against an HttpFake host on loopback that serves model files under a
// "resolve/main/" tree, and checks what lands in a temporary documents folder, what the downloader
// publishes (status, detail, progress, busy flag, error) and what it prints to the console. Each
// test function gets a fresh host, folder, downloader and console capture from init(), and
// cleanup() tears them down in a fixed order. Replies are shaped per test (chunk size, chunk
// delay, dropped connections, redirects) to drive progress, overlap, failure and cancellation
// paths. The quick magic-prefix check stands in for the speech engine, except in the tests that
// install ModelDownloader::speechEngineLoads.
const QString hostPrefix = QStringLiteral("/ggerganov/whisper.cpp/");

// Builds the request path the downloader should produce for a catalogue entry's remote file name,
// so routes match the exact path asked for; a route on any other path would go unanswered by the
// host.
QString remotePath(const QString &remoteFileName)
{
    return hostPrefix + QStringLiteral("resolve/main/") + remoteFileName;
}

// Stands in for the speech engine's loader where a test is about the transfer.
bool hasModelMagic(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "lmgg";
}

// The result is exactly size bytes: the four prefix bytes hasModelMagic looks for, then size - 4
// copies of fill, so modelBody(100) is 100 bytes long; fill lets a test tell an earlier file from
// a fresh one.
QByteArray modelBody(int size, char fill = 'w')
{
    return QByteArray("lmgg") + QByteArray(size - 4, fill);
}

// Returns an empty array when the file cannot be opened, which the fixture-based data rows rely on
// to detect absent fixtures.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Time as the test moves it.
class ManualClock final : public Clock
{
public:
    QDateTime now() const override { return m_now; }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now = QDateTime(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
};

} // namespace

// Each test function runs between init() and cleanup(), so no route, file, signal connection or
// console line carries over from one test to the next.
class ModelDownloaderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpFake> host;
    // Owned here so cleanup() can delete the whole documents tree after the downloader is gone.
    std::unique_ptr<QTemporaryDir> documents;
    std::unique_ptr<ModelDownloader> downloader;
    // Every console line the downloader prints during the current test, in order, filled by the
    // sink set in init().
    QStringList console;

    // The downloader keeps its models in a WhisperModels subfolder of the documents folder; tests
    // build expected paths the same way.
    QString modelsFolder() const { return QDir(documents->path()).filePath(QStringLiteral("WhisperModels")); }
    // Uses the catalogue's local naming, so "base.en-q8" maps to ggml-base.en-q8.bin while its
    // remote file is ggml-base.en-q8_0.bin.
    QString modelFile(const QString &name) const
    {
        return QDir(modelsFolder()).filePath(ModelCatalog::localFileName(name));
    }
    // Everything in the models folder, hidden temporary files included.
    QStringList folderEntries() const
    {
        // Sorted by name, so a leftover ".part" file sorts ahead of the model files and any
        // temporary file left behind makes the comparison fail.
        return QDir(modelsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Seeds a model file as if an earlier run had left it; QVERIFY inside a void helper only
    // returns from the helper, so a failure here is reported but the test carries on.
    void putModelFile(const QString &name, const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(modelsFolder()));
        QVERIFY(writeFile(modelFile(name), bytes));
    }
    // Matches on a prefix because the tail of such a line (an error text or path) varies from case
    // to case.
    bool printed(const QString &prefix) const
    {
        return std::any_of(console.cbegin(), console.cend(), [&](const QString &line) { return line.startsWith(prefix); });
    }

private Q_SLOTS:
    // The model-file check is the cheap prefix test so transfer tests need no real model; the
    // speech-engine tests replace it. The console sink is set last, after the downloader exists,
    // so the list starts empty for every test.
    void init()
    {
        host = std::make_unique<HttpFake>();
        QVERIFY(host->listen());
        documents = std::make_unique<QTemporaryDir>();
        QVERIFY(documents->isValid());
        downloader = std::make_unique<ModelDownloader>(host->url(hostPrefix));
        downloader->setDocumentsFolder(documents->path());
        downloader->setModelFileCheck(&hasModelMagic);
        console.clear();
        Console::setSink([this](const QString &line) { console.append(line); });
    }

    // The downloader goes first, while the sink and the host still exist, so anything it prints or
    // sends while ending its transfers still has somewhere to go; the documents tree is removed
    // last, once nothing writes to it.
    void cleanup()
    {
        downloader.reset();
        Console::setSink({});
        host.reset();
        documents.reset();
    }

    // Sizes come from the catalogue by exact name; anything it does not hold, an empty name or a
    // name in other letter case included, falls back to 148 MB.
    void approximateSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("megabytes");
        QTest::newRow("catalogued") << "large-v3" << 3100;
        QTest::newRow("quantised") << "tiny.en-q8" << 44;
        QTest::newRow("empty name") << "" << 148;
        QTest::newRow("other letter case") << "TINY.EN" << 148;
        QTest::newRow("not catalogued") << "whisper-9000" << 148;
    }
    void approximateSize()
    {
        QFETCH(QString, name);
        QFETCH(int, megabytes);
        QCOMPARE(ModelDownloader::approximateSizeMB(name), megabytes);
    }

    // The detail line of the downloads under way.
    void progressText_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<bool>("sizesKnown");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing yet") << 0LL << 570000000LL << 5000LL << true << "0.0 MB of 570.0 MB";
        QTest::newRow("sizes not announced") << 41000000LL << 570000000LL << 10000LL << false << "41.0 MB of 570.0 MB";
        QTest::newRow("too soon to tell the rate") << 41000000LL << 570000000LL << 1500LL << true
                                                   << "41.0 MB of 570.0 MB";
        // 100 MB in 10 s is 10 MB/s; the 20 MB left take 2 s.
        QTest::newRow("seconds") << 100000000LL << 120000000LL << 10000LL << true
                                 << "100.0 MB of 120.0 MB, about 2 s left";
        // 100 MB in 50 s is 2 MB/s; 470 MB left take 235 s, about 3.9 min, shown rounded up as 4
        // min.
        QTest::newRow("minutes, rounded up") << 100000000LL << 570000000LL << 50000LL << true
                                             << "100.0 MB of 570.0 MB, about 4 min left";
        // 10 MB in 60 s is 1/6 MB/s; 3090 MB left take 18540 s, which is 5 h 9 min.
        QTest::newRow("hours") << 10000000LL << 3100000000LL << 60000LL << true
                               << "10.0 MB of 3100.0 MB, about 5 h 9 min left";
        // With nothing left to receive the estimate still reads 1 s rather than 0, while the file
        // is checked.
        QTest::newRow("all in, still checking") << 570000000LL << 570000000LL << 60000LL << true
                                                << "570.0 MB of 570.0 MB, about 1 s left";
    }
    // The two static helpers are exercised as a pair, secondsLeft feeding progressText, without a
    // download running.
    void progressText()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, expected);
        QFETCH(qint64, elapsedMs);
        QFETCH(bool, sizesKnown);
        QFETCH(QString, text);
        QCOMPARE(ModelDownloader::progressText(received, expected,
                                               ModelDownloader::secondsLeft(received, expected, elapsedMs, sizesKnown)),
                 text);
    }

    // The first sign-in fetches two models at once: the screens name both,
    // the progress follows the bytes of both, and the detail gives those
    // bytes and, once the sizes are announced and a few seconds tell the
    // rate, the time left.
    void overlappingDownloadsShowAsOne()
    {
        // Shared with the downloader so the test can move time while the transfers run.
        auto clock = std::make_shared<ManualClock>();
        downloader->setClock(clock);
        // 200 KB in 8 KB chunks every 40 ms and 100 KB in 4 KB chunks every 40 ms: 25 chunks each,
        // so both transfers run for about a second side by side.
        HttpFake::Reply first = HttpFake::Reply::text(modelBody(200 * 1024), 200, "application/octet-stream");
        first.chunkBytes = 8 * 1024;
        first.chunkDelayMs = 40;
        HttpFake::Reply second = HttpFake::Reply::text(modelBody(100 * 1024), 200, "application/octet-stream");
        second.chunkBytes = 4 * 1024;
        second.chunkDelayMs = 40;
        host->route("GET", remotePath("ggml-base.en-q8_0.bin"), first);
        host->route("GET", remotePath("ggml-small.en.bin"), second);

        QList<double> published;
        connect(downloader.get(), &ModelDownloader::downloadProgressChanged, this,
                [&] { published.append(downloader->downloadProgress()); });
        QStringList details;
        connect(downloader.get(), &ModelDownloader::downloadDetailChanged, this,
                [&] { details.append(downloader->downloadDetail()); });

        const QFuture<ModelDownloader::Outcome> base = downloader->downloadModel(QStringLiteral("base.en-q8"));
        const QFuture<ModelDownloader::Outcome> small = downloader->downloadModel(QStringLiteral("small.en"));
        // Both names appear in the order the downloads were started.
        QCOMPARE(downloader->downloadStatus(), QStringLiteral("Now downloading models: base.en-q8 and small.en..."));
        // Until the host announces the sizes, the catalogue's: 82 MB and 488 MB.
        QCOMPARE(downloader->downloadDetail(), QStringLiteral("0.0 MB of 570.0 MB"));

        // Waits until both hosts' sizes have replaced the catalogue figures: 200 KB + 100 KB =
        // 307200 bytes, which reads as 0.3 MB.
        QTRY_COMPARE(downloader->expectedBytes(), qint64(300 * 1024));
        // Five seconds on the manual clock are past the threshold the progressText table shows, so
        // the next detail can carry a time left.
        clock->advance(5000);
        // The transfers may end before another progress step arrives, hence the second way out;
        // the check below then relies on what was recorded.
        QTRY_VERIFY(downloader->downloadDetail().contains(QLatin1String(" left")) || !downloader->isDownloading());
        // At least one detail must give the announced total of 0.3 MB with a time left in seconds;
        // on failure every recorded detail is printed.
        QVERIFY2(std::any_of(details.cbegin(), details.cend(),
                             [](const QString &d) {
                                 return QRegularExpression(QStringLiteral("^0\\.\\d MB of 0\\.3 MB, about \\d+ s left$"))
                                     .match(d)
                                     .hasMatch();
                             }),
                 qPrintable(details.join(QStringLiteral(" | "))));

        QVERIFY(waitFor(base));
        QVERIFY(waitFor(small));
        // A default-constructed Outcome carries no error, meaning success.
        QCOMPARE(base.result(), ModelDownloader::Outcome{});
        QCOMPARE(small.result(), ModelDownloader::Outcome{});
        QVERIFY(!downloader->isDownloading());
        QCOMPARE(downloader->downloadStatus(), QStringLiteral("✅ Model ready"));
        QCOMPARE(downloader->downloadProgress(), 1.0);
        // The detail is cleared once nothing is downloading.
        QCOMPARE(downloader->downloadDetail(), QString());

        // The bar moved with the bytes, never back.
        const int between = int(std::count_if(published.cbegin(), published.cend(),
                                              [](double p) { return p > 0.0 && p < 1.0; }));
        QVERIFY2(between >= 5, qPrintable(QStringLiteral("only %1 values on the way").arg(between)));
        for (int i = 1; i < published.size(); ++i)
            QVERIFY2(published[i] >= published[i - 1],
                     qPrintable(QStringLiteral("%1 after %2").arg(published[i]).arg(published[i - 1])));
    }

    void storesQuantisedModelUnderItsLocalName()
    {
        const QByteArray body = modelBody(50000);
        host->route("GET", remotePath("ggml-base.en-q8_0.bin"), HttpFake::Reply::text(body, 200, "application/octet-stream"));

        const QFuture<ModelDownloader::Outcome> future = downloader->downloadModel(QStringLiteral("base.en-q8"));
        QVERIFY(downloader->isDownloading());
        QCOMPARE(downloader->downloadStatus(), QStringLiteral("Now downloading model: base.en-q8..."));
        QVERIFY(waitFor(future));

        QCOMPARE(future.result(), ModelDownloader::Outcome{});
        // One request only: the remote name carries the "_0" suffix while the stored file drops
        // it.
        QCOMPARE(host->requests().size(), 1);
        QCOMPARE(host->requests().first().path, remotePath("ggml-base.en-q8_0.bin"));
        // Only the final file remains; no temporary file is left next to it.
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("ggml-base.en-q8.bin")});
        QCOMPARE(readFile(modelFile("base.en-q8")), body);
        QCOMPARE(downloader->getModelPath(QStringLiteral("base.en-q8")), modelFile("base.en-q8"));
        QVERIFY(!downloader->isDownloading());
        QCOMPARE(downloader->downloadProgress(), 1.0);
        QCOMPARE(downloader->downloadStatus(), QStringLiteral("✅ Model ready"));
        QCOMPARE(downloader->downloadError(), QString());

        const QString address = host->url(remotePath("ggml-base.en-q8_0.bin")).toString();
        QVERIFY(console.contains(QStringLiteral("📥 Downloading Whisper model: base.en-q8")));
        QVERIFY(console.contains(QStringLiteral("📍 From: ") + address));
        QVERIFY(console.contains(QStringLiteral("💾 To: ") + modelFile("base.en-q8")));
        QVERIFY(console.contains(QStringLiteral("✅ Model downloaded successfully: ") + modelFile("base.en-q8")));
    }

    // The redirect target is on the same host, so one HttpFake serves both the 302 and the file
    // body.
    void followsTheHostsRedirect()
    {
        // The model host answers "resolve/main/" with a redirect to its file store.
        HttpFake::Reply redirect = HttpFake::Reply::text("Found. Redirecting", 302);
        redirect.headers.append({"Location", host->url(QStringLiteral("/store/abc123")).toEncoded()});
        host->route("GET", remotePath("ggml-tiny.en.bin"), redirect);
        const QByteArray body = modelBody(20000);
        host->route("GET", QStringLiteral("/store/abc123"), HttpFake::Reply::text(body, 200, "application/octet-stream"));

        const QFuture<ModelDownloader::Outcome> future = downloader->downloadModel(QStringLiteral("tiny.en"));
        QVERIFY(waitFor(future));

        QCOMPARE(future.result(), ModelDownloader::Outcome{});
        QCOMPARE(readFile(modelFile("tiny.en")), body);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("ggml-tiny.en.bin")});
    }

    void reportsProgressInOrder()
    {
        // The network layer reports progress at most every 100 ms or so: spread the body over a second.
        HttpFake::Reply reply = HttpFake::Reply::text(modelBody(320 * 1024), 200, "application/octet-stream");
        reply.chunkBytes = 16 * 1024;
        reply.chunkDelayMs = 50;
        host->route("GET", remotePath("ggml-tiny.en.bin"), reply);

        QList<double> published;
        QList<bool> busyWhilePublished;
        connect(downloader.get(), &ModelDownloader::downloadProgressChanged, this, [&] {
            published.append(downloader->downloadProgress());
            busyWhilePublished.append(downloader->isDownloading());
        });
        QVERIFY(waitFor(downloader->downloadModel(QStringLiteral("tiny.en"))));

        QVERIFY2(published.size() >= 5, qPrintable(QStringLiteral("only %1 progress values").arg(published.size())));
        QCOMPARE(published.last(), 1.0);
        // Each published value is strictly greater than the one before it, so no repeated value is
        // published either.
        for (int i = 1; i < published.size(); ++i)
            QVERIFY2(published[i] > published[i - 1], qPrintable(QStringLiteral("value %1 after %2").arg(published[i]).arg(published[i - 1])));
        // The final value, 1.0, may be published after the busy flag has dropped, so only the
        // values before it must have been published while busy.
        busyWhilePublished.removeLast();
        QVERIFY(!busyWhilePublished.contains(false));
        QVERIFY(!downloader->isDownloading());
    }

    void failureKeepsEarlierFileAndLeavesNoPartialFile_data()
    {
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<ModelDownloadError>("error");

        // Every HTTP-level failure maps to downloadFailed; only a body that fails the model-file
        // check gives invalidModelFile.
        QTest::newRow("not found") << HttpFake::Reply::text("Entry not found", 404) << ModelDownloadError::downloadFailed;
        QTest::newRow("server error") << HttpFake::Reply::text(modelBody(4000), 500) << ModelDownloadError::downloadFailed;
        // 400 KB promised, the connection cut after 200 KB, so the body arrives short.
        HttpFake::Reply dropped = HttpFake::Reply::text(modelBody(400 * 1024), 200, "application/octet-stream");
        dropped.dropAfterBytes = 200 * 1024;
        QTest::newRow("connection dropped halfway") << dropped << ModelDownloadError::downloadFailed;
        // A default reply with dropConnection set closes the connection before any answer.
        HttpFake::Reply closed;
        closed.dropConnection = true;
        QTest::newRow("closed without an answer") << closed << ModelDownloadError::downloadFailed;
        QTest::newRow("not a model") << HttpFake::Reply::text("<html>rate limited</html>", 200, "text/html")
                                     << ModelDownloadError::invalidModelFile;
    }
    // An earlier copy of the model is on disk before each failing download; it must come through
    // byte for byte, with no temporary file beside it, and the published status and error carry
    // the same failure text.
    void failureKeepsEarlierFileAndLeavesNoPartialFile()
    {
        QFETCH(HttpFake::Reply, reply);
        QFETCH(ModelDownloadError, error);
        const QByteArray earlier = modelBody(1000, 'o');
        putModelFile(QStringLiteral("small.en"), earlier);
        host->route("GET", remotePath("ggml-small.en.bin"), reply);

        const QFuture<ModelDownloader::Outcome> future = downloader->downloadModel(QStringLiteral("small.en"));
        QVERIFY(waitFor(future));

        QCOMPARE(future.result(), ModelDownloader::Outcome(error));
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("ggml-small.en.bin")});
        QCOMPARE(readFile(modelFile("small.en")), earlier);
        const QString status = QStringLiteral("❌ Download failed: ") + ModelDownloadErrors::description(error);
        QVERIFY(!downloader->isDownloading());
        QCOMPARE(downloader->downloadProgress(), 0.0);
        QCOMPARE(downloader->downloadStatus(), status);
        QCOMPARE(downloader->downloadError(), status);
        QVERIFY(printed(QStringLiteral("❌ Model download failed: ")));
    }

    void refusesFilesTheSpeechEngineCannotLoad_data()
    {
        QTest::addColumn<QByteArray>("body");
        // 300 KB of random bytes, fresh on each run; it almost surely fails the prefix check as
        // well as the engine load.
        QByteArray garbage(300 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < garbage.size(); ++i)
            garbage[i] = char(QRandomGenerator::global()->bounded(256));
        QTest::newRow("garbage") << garbage;
        QTest::newRow("error page") << QByteArray("<!doctype html><title>Not here</title>");
        // Passes the prefix check hasModelMagic would make but is not a loadable model, which is
        // why this test installs the speech engine's check.
        QTest::newRow("magic only") << QByteArray("lmgg");
        // Empty when the fixtures are absent: the case then says so.
        const QByteArray model = readFile(TestPaths::whisperFixtures() + QStringLiteral("/models/rand-s64-q8_0.bin"));
        // Both truncated rows come from a real model fixture; when it is absent readFile gives an
        // empty array and the test function skips them.
        QTest::newRow("model cut in half") << model.left(model.size() / 2);
        QTest::newRow("model without its last bytes") << model.left(model.size() - 100);
    }
    void refusesFilesTheSpeechEngineCannotLoad()
    {
        QFETCH(QByteArray, body);
        LQ_REQUIRE(!body.isEmpty(), "the whisper fixtures (models/rand-s64-q8_0.bin) are absent");
        // Replaces the prefix check from init() with the real engine load, so rejection depends on
        // the engine reading the file.
        downloader->setModelFileCheck(&ModelDownloader::speechEngineLoads);
        host->route("GET", remotePath("ggml-tiny.en-q8_0.bin"), HttpFake::Reply::text(body, 200, "application/octet-stream"));

        const QFuture<ModelDownloader::Outcome> future = downloader->downloadModel(QStringLiteral("tiny.en-q8"));
        // Loading through the speech engine can be slow, hence the longer wait.
        QVERIFY(waitFor(future, 60000));

        QCOMPARE(future.result(), ModelDownloader::Outcome(ModelDownloadError::invalidModelFile));
        // A rejected download leaves nothing at all, neither a final file nor a temporary one.
        QCOMPARE(folderEntries(), QStringList());
        QVERIFY(!downloader->isModelDownloaded(QStringLiteral("tiny.en-q8")));
    }

    void acceptsAModelTheSpeechEngineLoads()
    {
        const QString fixture = TestPaths::whisperFixtures() + QStringLiteral("/models/rand-s64-q5_1.bin");
        // Skipped rather than failed when the fixture is absent; the direct load check then
        // separates an engine that cannot load the fixture from a downloader fault.
        LQ_REQUIRE(QFile::exists(fixture), "the whisper fixtures (models/rand-s64-q5_1.bin) are absent");
        QVERIFY2(ModelDownloader::speechEngineLoads(fixture), "the speech engine cannot load the test model");
        const QByteArray model = readFile(fixture);
        downloader->setModelFileCheck(&ModelDownloader::speechEngineLoads);
        host->route("GET", remotePath("ggml-small.en-q8_0.bin"), HttpFake::Reply::text(model, 200, "application/octet-stream"));

        const QFuture<ModelDownloader::Outcome> future = downloader->downloadModel(QStringLiteral("small.en-q8"));
        QVERIFY(waitFor(future, 60000));

        QCOMPARE(future.result(), ModelDownloader::Outcome{});
        QCOMPARE(readFile(modelFile("small.en-q8")), model);
    }

    // A file already on disk does not stop downloadModel from fetching; the fresh body replaces it
    // under the same name.
    void redownloadReplacesThePresentFile()
    {
        putModelFile(QStringLiteral("tiny.en"), modelBody(100, 'o'));
        const QByteArray fresh = modelBody(3000, 'n');
        host->route("GET", remotePath("ggml-tiny.en.bin"), HttpFake::Reply::text(fresh, 200, "application/octet-stream"));

        const QFuture<ModelDownloader::Outcome> future = downloader->downloadModel(QStringLiteral("tiny.en"));
        QVERIFY(waitFor(future));

        QCOMPARE(future.result(), ModelDownloader::Outcome{});
        QCOMPARE(host->requests().size(), 1);
        QCOMPARE(readFile(modelFile("tiny.en")), fresh);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("ggml-tiny.en.bin")});
    }

    void joinsARunningDownloadOfTheSameModel()
    {
        // 128 KB in 16 KB chunks every 20 ms keeps the first transfer running while the other two
        // calls are made.
        const QByteArray body = modelBody(128 * 1024);
        HttpFake::Reply reply = HttpFake::Reply::text(body, 200, "application/octet-stream");
        reply.chunkBytes = 16 * 1024;
        reply.chunkDelayMs = 20;
        host->route("GET", remotePath("ggml-small.en.bin"), reply);

        const QFuture<ModelDownloader::Outcome> first = downloader->downloadModel(QStringLiteral("small.en"));
        const QFuture<ModelDownloader::Outcome> second = downloader->downloadModel(QStringLiteral("small.en"));
        // downloadModelIfNeeded finds the model not yet on disk but under way and waits on the
        // same transfer rather than starting another.
        const QFuture<void> ensured = downloader->downloadModelIfNeeded(QStringLiteral("small.en"));
        QVERIFY(waitFor(first));
        QVERIFY(waitFor(second));
        QVERIFY(waitFor(ensured));

        // Three callers, one request to the host.
        QCOMPARE(host->requestsTo(remotePath("ggml-small.en.bin")).size(), 1);
        QCOMPARE(first.result(), ModelDownloader::Outcome{});
        QCOMPARE(second.result(), ModelDownloader::Outcome{});
        QCOMPARE(readFile(modelFile("small.en")), body);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("ggml-small.en.bin")});
        QVERIFY(console.contains(QStringLiteral("✅ Model 'small.en' download completed successfully")));
        QVERIFY(!downloader->isDownloading());
    }

    void staysBusyWhileAnotherModelStillDownloads()
    {
        // 96 KB in 8 KB chunks every 40 ms keeps medium.en running long after the 2000-byte
        // tiny.en is done.
        HttpFake::Reply slow = HttpFake::Reply::text(modelBody(96 * 1024), 200, "application/octet-stream");
        slow.chunkBytes = 8 * 1024;
        slow.chunkDelayMs = 40;
        host->route("GET", remotePath("ggml-medium.en.bin"), slow);
        host->route("GET", remotePath("ggml-tiny.en.bin"), HttpFake::Reply::text(modelBody(2000), 200, "application/octet-stream"));

        QSignalSpy steps(downloader.get(), &ModelDownloader::modelProgressChanged);
        const QFuture<ModelDownloader::Outcome> large = downloader->downloadModel(QStringLiteral("medium.en"));
        const QFuture<ModelDownloader::Outcome> small = downloader->downloadModel(QStringLiteral("tiny.en"));
        // A model just started reports 0.0 before any bytes arrive.
        QCOMPARE(downloader->progressOf(QStringLiteral("tiny.en")), 0.0);
        QVERIFY(waitFor(small));
        QVERIFY(!large.isFinished());
        // Each model's own progress, whichever one the published progress follows.
        QCOMPARE(downloader->progressOf(QStringLiteral("tiny.en")), -1.0);
        const double medium = downloader->progressOf(QStringLiteral("medium.en"));
        QVERIFY(medium >= 0.0 && medium < 1.0);
        // modelProgressChanged carries the model's name as its only argument.
        QVERIFY(steps.contains(QVariantList{QStringLiteral("tiny.en")}));

        QVERIFY(downloader->isDownloading());
        // Once tiny.en is done the status names only the download still running.
        QCOMPARE(downloader->downloadStatus(), QStringLiteral("Now downloading model: medium.en..."));
        QVERIFY(downloader->downloadProgress() < 1.0);

        QVERIFY(waitFor(large));
        QCOMPARE(downloader->progressOf(QStringLiteral("medium.en")), -1.0);
        QCOMPARE(steps.last(), QVariantList{QStringLiteral("medium.en")});
        QVERIFY(!downloader->isDownloading());
        QCOMPARE(downloader->downloadStatus(), QStringLiteral("✅ Model ready"));
        QCOMPARE(downloader->downloadProgress(), 1.0);
        // Sorted by name, medium before tiny; no temporary file remains for either.
        QCOMPARE(folderEntries(), (QStringList{QStringLiteral("ggml-medium.en.bin"), QStringLiteral("ggml-tiny.en.bin")}));
    }

    // While a download runs, the status line is its own: a check for a
    // model, or another model failing, never stands in its place beside the
    // spinner (a stalled transfer sends no progress that would put it back).
    // A failure still reaches the error.
    void aRunningDownloadKeepsTheStatus_data()
    {
        QTest::addColumn<bool>("useDefault");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("error");
        const QString failed = ModelDownloadErrors::description(ModelDownloadError::downloadFailed);
        // A name the catalogue does not hold fails with invalidURL, as in
        // writesOnlyCatalogueFiles.
        const QString notCatalogued = ModelDownloadErrors::description(ModelDownloadError::invalidURL);
        // A check that finds its model on disk sets no error; only failures fill the error column.
        QTest::newRow("check of a model on disk") << false << "tiny.en" << true << 200 << "";
        QTest::newRow("check of the default model on disk") << true << "base.en-q8" << true << 200 << "";
        QTest::newRow("check of the model under way") << false << "medium.en" << false << 200 << "";
        QTest::newRow("another model not found") << false << "tiny.en" << false << 404
                                                 << "❌ Failed to download tiny.en: " + failed;
        QTest::newRow("the default model not found") << true << "base.en-q8" << false << 404
                                                     << "❌ Failed to download default model: " + failed;
        QTest::newRow("a model not catalogued") << false << "nope" << false << 200
                                                << "❌ Failed to download nope: " + notCatalogued;
    }
    void aRunningDownloadKeepsTheStatus()
    {
        QFETCH(bool, useDefault);
        QFETCH(QString, name);
        QFETCH(bool, onDisk);
        QFETCH(int, httpStatus);
        QFETCH(QString, error);
        // The headers, then nothing.
        HttpFake::Reply stalled = HttpFake::Reply::text(modelBody(64 * 1024), 200, "application/octet-stream");
        // Each 8 KB chunk is held back ten minutes, so the medium.en transfer cannot finish within
        // the test.
        stalled.chunkBytes = 8 * 1024;
        stalled.chunkDelayMs = 10 * 60 * 1000;
        host->route("GET", remotePath("ggml-medium.en.bin"), stalled);
        if (onDisk)
            putModelFile(name, modelBody(100));
        // Routes only catalogued names other than medium.en, which keeps the stalled route; "nope"
        // gets no route and makes no request.
        if (const ModelCatalog::Entry *entry = ModelCatalog::find(name); entry && name != QLatin1String("medium.en"))
            host->route("GET", remotePath(entry->remoteFileName), HttpFake::Reply::text(modelBody(5000), httpStatus));

        const QFuture<ModelDownloader::Outcome> running = downloader->downloadModel(QStringLiteral("medium.en"));
        // The status is read only once the host has seen the stalled request, so the download is
        // surely under way.
        QVERIFY(host->waitForRequests(1));
        const QString status = QStringLiteral("Now downloading model: medium.en...");
        QCOMPARE(downloader->downloadStatus(), status);

        QStringList shown;
        connect(downloader.get(), &ModelDownloader::downloadStatusChanged, this,
                [&] { shown.append(downloader->downloadStatus()); });
        const QFuture<void> done = useDefault ? downloader->downloadDefaultModelIfNeeded() : downloader->downloadModelIfNeeded(name);
        // A check of medium.en joins the stalled transfer and would never finish, so it is not
        // awaited.
        if (name != QLatin1String("medium.en"))
            QVERIFY(waitFor(done));
        // Delivers any queued status change, so a line that would replace the running status has
        // been recorded in shown before the comparisons.
        QCoreApplication::processEvents();

        QCOMPARE(downloader->downloadStatus(), status);
        for (const QString &line : std::as_const(shown))
            QVERIFY2(line.startsWith(QStringLiteral("Now downloading model")), qPrintable(line));
        QVERIFY(downloader->isDownloading());
        QCOMPARE(downloader->downloadError(), error);
        QVERIFY(!running.isFinished());
    }

    void makesSureOfAModel_data()
    {
        QTest::addColumn<bool>("useDefault");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("presentAfter");

        const QString failed = ModelDownloadErrors::description(ModelDownloadError::downloadFailed);
        const QString notCatalogued = ModelDownloadErrors::description(ModelDownloadError::invalidURL);
        // A default model found on disk leaves the status "✅ Setting up" where a named one reads
        // "✅ Model ready"; models on disk cause no request.
        QTest::newRow("named, on disk") << false << "small.en" << true << 200 << "✅ Model ready" << 1.0 << 0 << true;
        QTest::newRow("default, on disk") << true << "base.en-q8" << true << 200 << "✅ Setting up" << 1.0 << 0 << true;
        QTest::newRow("named, fetched") << false << "small.en" << false << 200 << "✅ Model ready" << 1.0 << 1 << true;
        QTest::newRow("default, fetched") << true << "base.en-q8" << false << 200 << "✅ Model ready" << 1.0 << 1 << true;
        QTest::newRow("named, not found") << false << "small.en" << false << 404
                                          << "❌ Failed to download small.en: " + failed << 0.0 << 1 << false;
        QTest::newRow("default, not found") << true << "base.en-q8" << false << 404
                                            << "❌ Failed to download default model: " + failed << 0.0 << 1 << false;
        // Not catalogued: no route, no request, and the failure text names the model as given.
        QTest::newRow("not catalogued") << false << "nope" << false << 200
                                        << "❌ Failed to download nope: " + notCatalogued << 0.0 << 0 << false;
    }
    void makesSureOfAModel()
    {
        QFETCH(bool, useDefault);
        QFETCH(QString, name);
        QFETCH(bool, onDisk);
        QFETCH(int, httpStatus);
        QFETCH(QString, status);
        QFETCH(double, progress);
        QFETCH(int, requests);
        QFETCH(bool, presentAfter);
        if (onDisk)
            putModelFile(name, modelBody(100));
        // An uncatalogued name has no entry, so no route is registered and no request can be made.
        const ModelCatalog::Entry *entry = ModelCatalog::find(name);
        if (entry)
            host->route("GET", remotePath(entry->remoteFileName), HttpFake::Reply::text(modelBody(5000), httpStatus));

        const QFuture<void> done = useDefault ? downloader->downloadDefaultModelIfNeeded() : downloader->downloadModelIfNeeded(name);
        QVERIFY(waitFor(done));

        QCOMPARE(downloader->downloadStatus(), status);
        QCOMPARE(downloader->downloadProgress(), progress);
        QVERIFY(!downloader->isDownloading());
        QCOMPARE(host->requests().size(), requests);
        QCOMPARE(downloader->isModelDownloaded(name), presentAfter);
        // getModelPath is empty exactly when the model is absent.
        QCOMPARE(!downloader->getModelPath(name).isEmpty(), presentAfter);
        // The error is empty exactly when the status reports success.
        QCOMPARE(downloader->downloadError().isEmpty(), status.startsWith(QStringLiteral("✅")));
    }

    void createsTheModelsFolderOnFirstUse()
    {
        QVERIFY(!QFileInfo::exists(modelsFolder()));
        // The check itself creates the models folder as a side effect, and says so on the console.
        QVERIFY(!downloader->isModelDownloaded(QStringLiteral("base.en-q8")));
        QVERIFY(QFileInfo(modelsFolder()).isDir());
        QCOMPARE(console.value(0), QStringLiteral("📁 Created WhisperModels directory at: ") + modelsFolder());

        // A second use finds the folder and prints that instead; an absent model gives an empty
        // path.
        QCOMPARE(downloader->getModelPath(QStringLiteral("small.en")), QString());
        QCOMPARE(console.value(1), QStringLiteral("📁 Using existing WhisperModels directory at: ") + modelsFolder());

        // Any name a user put a file under is found, catalogued or not.
        putModelFile(QStringLiteral("my-own"), "x");
        QCOMPARE(downloader->getModelPath(QStringLiteral("my-own")), modelFile("my-own"));
    }

    void withoutAModelsFolderNothingIsPublished()
    {
        // A plain file in place of a folder makes the Documents folder beneath it impossible to
        // create.
        const QString blocker = QDir(documents->path()).filePath(QStringLiteral("not-a-folder"));
        QVERIFY(writeFile(blocker, "file"));
        downloader->setDocumentsFolder(QDir(blocker).filePath(QStringLiteral("Documents")));
        QSignalSpy status(downloader.get(), &ModelDownloader::downloadStatusChanged);
        QSignalSpy busy(downloader.get(), &ModelDownloader::isDownloadingChanged);

        QVERIFY(!downloader->isModelDownloaded(QStringLiteral("tiny.en")));
        QCOMPARE(downloader->getModelPath(QStringLiteral("tiny.en")), QString());
        const QFuture<ModelDownloader::Outcome> future = downloader->downloadModel(QStringLiteral("tiny.en"));
        QVERIFY(waitFor(future));

        QCOMPARE(future.result(), ModelDownloader::Outcome(ModelDownloadError::fileSystemError));
        QVERIFY(printed(QStringLiteral("❌ Failed to create WhisperModels directory: ")));
        // Neither the status nor the busy flag changes, and nothing is requested.
        QCOMPARE(status.size(), 0);
        QCOMPARE(busy.size(), 0);
        QCOMPARE(host->requests().size(), 0);
    }

    void writesOnlyCatalogueFiles_data()
    {
        QTest::addColumn<QString>("name");
        // Each of these names is rejected before anything touches the disk or the network.
        QTest::newRow("parent folder") << "../escape";
        QTest::newRow("through a catalogued name") << "tiny.en/../../escape";
        // The catalogue lookup is case sensitive, so an upper-case spelling of a catalogued name
        // is refused.
        QTest::newRow("other letter case") << "TINY.EN";
        QTest::newRow("empty") << "";
    }
    void writesOnlyCatalogueFiles()
    {
        QFETCH(QString, name);
        QSignalSpy status(downloader.get(), &ModelDownloader::downloadStatusChanged);

        const QFuture<ModelDownloader::Outcome> future = downloader->downloadModel(name);
        QVERIFY(waitFor(future));

        QCOMPARE(future.result(), ModelDownloader::Outcome(ModelDownloadError::invalidURL));
        QCOMPARE(status.size(), 0);
        QCOMPARE(host->requests().size(), 0);
        // Not even the WhisperModels folder is created for a refused name.
        QCOMPARE(QDir(documents->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void endingMidDownloadLeavesTheEarlierFileAndNoPartial()
    {
        const QByteArray earlier = modelBody(1000, 'o');
        putModelFile(QStringLiteral("base.en"), earlier);
        // 512 KB in 8 KB chunks every 30 ms is 64 chunks, about two seconds, so the transfer is
        // surely still running once some progress shows.
        HttpFake::Reply slow = HttpFake::Reply::text(modelBody(512 * 1024), 200, "application/octet-stream");
        slow.chunkBytes = 8 * 1024;
        slow.chunkDelayMs = 30;
        host->route("GET", remotePath("ggml-base.en.bin"), slow);

        const QFuture<ModelDownloader::Outcome> future = downloader->downloadModel(QStringLiteral("base.en"));
        QTRY_VERIFY(downloader->downloadProgress() > 0.0);

        // Destroying the downloader mid-transfer must cancel the pending future and remove the
        // temporary file while keeping the earlier model untouched; cleanup() then resets an
        // already empty pointer.
        downloader.reset();

        QCOMPARE(folderEntries(), QStringList{QStringLiteral("ggml-base.en.bin")});
        QCOMPARE(readFile(modelFile("base.en")), earlier);
        QVERIFY(future.isCanceled());
    }

    void dropsPartialFilesLeftByAnEarlierRun()
    {
        putModelFile(QStringLiteral("tiny.en"), modelBody(100));
        // Hidden ".part" leftovers as an interrupted run would leave them, one for the model about
        // to be fetched and one for another model.
        QVERIFY(writeFile(QDir(modelsFolder()).filePath(QStringLiteral(".ggml-tiny.en.bin.AbC123.part")), "half"));
        QVERIFY(writeFile(QDir(modelsFolder()).filePath(QStringLiteral(".ggml-tiny.en-q8.bin.XyZ789.part")), "other"));
        host->route("GET", remotePath("ggml-tiny.en.bin"), HttpFake::Reply::text("gone", 404));

        // The download fails with 404, yet its own model's leftover is removed while the other
        // model's leftover and the existing file stay.
        QVERIFY(waitFor(downloader->downloadModel(QStringLiteral("tiny.en"))));

        QCOMPARE(folderEntries(), (QStringList{QStringLiteral(".ggml-tiny.en-q8.bin.XyZ789.part"), QStringLiteral("ggml-tiny.en.bin")}));
    }
};

QTEST_GUILESS_MAIN(ModelDownloaderTest)
#include "tst_modeldownloader.moc"
