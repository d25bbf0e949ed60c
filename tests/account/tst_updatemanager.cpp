// The update manager and its feed checker against a feed served on loopback.
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include "account/updatemanager.h"
#include "httpfake.h"
#include "platform/console.h"
#include "platform/updatefeedchecker.h"
#include "recordingopener.h"
#include "testpaths.h"

namespace {
// Returns an empty array when the file cannot be opened, which the isEmpty check in
// checkReportsTheFeed catches.
QByteArray fixture(const QString &name)
{
    QFile file(TestPaths::data("updates/" + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class UpdateManagerTest : public QObject
{
    Q_OBJECT

    HttpFake fake;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fake.listen());
        QCoreApplication::setApplicationName("Lumenquay");
        // Discards console output so the checker's logging stays out of the test log.
        Console::setSink([](const QString &) {});
    }

    void init()
    {
        fake.clearRoutes();
        fake.clearRequests();
    }

    void checkReportsTheFeed_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<int>("status");
        QTest::addColumn<UpdateFeedChecker::Outcome>("outcome");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QUrl>("link");
        using O = UpdateFeedChecker::Outcome;
        // The feed's 1.10.0 beats the installed 1.2.0 only when versions are compared as numbers.
        QTest::newRow("newer") << fixture("newer.xml") << 200 << O::UpdateAvailable << "1.10.0"
                               << QUrl("https://lumenquay.example/download/1.10.0");
        QTest::newRow("same") << fixture("same.xml") << 200 << O::UpToDate << "" << QUrl();
        QTest::newRow("malformed") << fixture("malformed.xml") << 200 << O::Failed << "" << QUrl();
        QTest::newRow("not a feed") << QByteArray("<html><body>Hi</body></html>") << 200 << O::Failed << "" << QUrl();
        // A channel with no items is UpToDate, while an HTML page is Failed.
        QTest::newRow("empty channel") << QByteArray("<rss><channel><title>x</title></channel></rss>") << 200
                                       << O::UpToDate << "" << QUrl();
        // A 500 status fails even though the body is a valid feed.
        QTest::newRow("server error") << fixture("newer.xml") << 500 << O::Failed << "" << QUrl();
    }
    void checkReportsTheFeed()
    {
        QFETCH(QByteArray, feed);
        QFETCH(int, status);
        QFETCH(UpdateFeedChecker::Outcome, outcome);
        QFETCH(QString, version);
        QFETCH(QUrl, link);
        QVERIFY(!feed.isEmpty());
        fake.route("GET", "/appcast.xml", HttpFake::Reply::text(feed, status, "application/xml"));

        auto *checker = new UpdateFeedChecker(fake.url("/appcast.xml"), "1.2.0");
        // The recording opener captures the URL the checker would open, instead of starting a
        // browser.
        RecordingOpener opener;
        checker->setUrlOpener(&opener);
        UpdateManager manager(checker);
        QVERIFY(manager.canCheckForUpdates());
        QSignalSpy can(&manager, &UpdateManager::canCheckForUpdatesChanged);

        // canCheckForUpdates turns false while a check runs and true again afterwards, which gives
        // exactly two change signals and one request.
        manager.checkForUpdates();
        QVERIFY2(!manager.canCheckForUpdates(), "no second check while one runs");
        QTRY_VERIFY(manager.canCheckForUpdates());
        QCOMPARE(can.size(), 2);
        QCOMPARE(fake.requests().size(), 1);

        QCOMPARE(checker->outcome(), outcome);
        QCOMPARE(checker->availableVersion(), version);
        QCOMPARE(checker->downloadLink(), link);
        // Every outcome, Failed included, leaves a report title.
        QVERIFY(!checker->reportTitle().isEmpty());
        if (outcome == UpdateFeedChecker::Outcome::UpToDate)
            QCOMPARE(checker->reportText(), QStringLiteral("Lumenquay 1.2.0 is currently the newest version available."));
        if (outcome == UpdateFeedChecker::Outcome::UpdateAvailable)
            QCOMPARE(checker->reportText(), QStringLiteral("Lumenquay 1.10.0 is now available—you have 1.2.0."));

        // A link is opened only when one was parsed, and the opener receives exactly that link.
        QCOMPARE(checker->openDownloadLink(), !link.isEmpty());
        QCOMPARE(opener.opened, link.isEmpty() ? QList<QUrl>{} : QList<QUrl>{link});
        // dismissReport clears the report, so hasReport is false again.
        checker->dismissReport();
        QVERIFY(!checker->hasReport());
    }

    void onlyWebLinksReachTheBrowser_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QUrl>("link");
        QTest::newRow("page link") << "<link>https://x.example/dl</link>" << QUrl("https://x.example/dl");
        QTest::newRow("enclosure when no page")
            << R"(<enclosure url="https://x.example/f.tar.gz"/>)" << QUrl("https://x.example/f.tar.gz");
        // file: and javascript: links leave the link empty; an enclosure URL is used when the item
        // has no page link.
        QTest::newRow("file link") << "<link>file:///etc/passwd</link>" << QUrl();
        QTest::newRow("script link") << "<link>javascript:alert(1)</link>" << QUrl();
    }
    void onlyWebLinksReachTheBrowser()
    {
        QFETCH(QString, item);
        QFETCH(QUrl, link);
        // A minimal feed with one item at version 2.0; the row's fragment is inserted through %1.
        const QByteArray feed = QStringLiteral(
            R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
            "<item><sparkle:shortVersionString>2.0</sparkle:shortVersionString>%1</item></channel></rss>")
                                    .arg(item)
                                    .toUtf8();
        const auto parsed = UpdateFeedChecker::parseFeed(feed);
        QVERIFY(parsed.ok);
        QVERIFY(parsed.newest);
        QCOMPARE(parsed.newest->link, link);
    }

    void versionsCompareNumerically_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        // 10 beats 9 numerically, and a version with a missing component sorts before one that has
        // it.
        QTest::newRow("10 after 9") << "1.10.0" << "1.9.0" << 1;
        QTest::newRow("same") << "0.1.0" << "0.1.0" << 0;
        QTest::newRow("shorter") << "1.2" << "1.2.1" << -1;
    }
    void versionsCompareNumerically()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int c = UpdateFeedChecker::compareVersions(a, b);
        // (c > 0) - (c < 0) maps any result to -1, 0 or 1, so only the sign is compared.
        QCOMPARE((c > 0) - (c < 0), sign);
    }

    void unusableFeedAddressNeverAllowsACheck()
    {
        // With an unparsable feed address, checking is never allowed, checkForUpdates does
        // nothing, and no report appears.
        UpdateManager manager(new UpdateFeedChecker(QUrl("not a url"), "1.0"));
        QVERIFY(!manager.canCheckForUpdates());
        manager.checkForUpdates();
        QTest::qWait(20);
        QVERIFY(!manager.updater()->hasReport());
    }
};

QTEST_GUILESS_MAIN(UpdateManagerTest)
#include "tst_updatemanager.moc"
