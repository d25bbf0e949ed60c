// The test harness itself: the HTTP fake and the Node peers behave as later tests rely on.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include "httpfake.h"
#include "peerprocess.h"

class HarnessTest : public QObject
{
    Q_OBJECT

private:
    // Connecting before checking isFinished closes the gap in which the reply could finish unseen.
    // The loop runs only for an unfinished reply, since an already emitted finished would never
    // quit it. The same reply is returned.
    static QNetworkReply *waitFor(QNetworkReply *reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        return reply;
    }

private Q_SLOTS:
    void httpFakeAnswersQueuedThenStandingReplies()
    {
        HttpFake fake;
        QVERIFY(fake.listen());
        fake.route("GET", "/usage", HttpFake::Reply::json(R"({"standing":true})"));
        // Enqueued after the standing route, yet it answers the first request; later requests fall
        // back to the route.
        fake.enqueue("GET", "/usage", HttpFake::Reply::json(R"({"first":true})", 201));

        QNetworkAccessManager nam;
        QNetworkRequest request(fake.url("/usage?x=1"));
        request.setRawHeader("Authorization", "Bearer abc");
        std::unique_ptr<QNetworkReply> first(waitFor(nam.get(request)));
        QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(first->readAll(), QByteArray(R"({"first":true})"));
        std::unique_ptr<QNetworkReply> second(waitFor(nam.get(request)));
        QCOMPARE(second->readAll(), QByteArray(R"({"standing":true})"));
        // A path with neither a route nor a queued reply is answered with 404.
        std::unique_ptr<QNetworkReply> missing(waitFor(nam.get(QNetworkRequest(fake.url("/nope")))));
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

        // All three requests are recorded, the 404 included.
        QCOMPARE(fake.requests().size(), 3);
        const HttpFake::Request recorded = fake.requests().first();
        QCOMPARE(recorded.method, QByteArray("GET"));
        // The recorded path has no query; the query is kept apart in recorded.query.
        QCOMPARE(recorded.path, QStringLiteral("/usage"));
        QCOMPARE(recorded.query.queryItemValue("x"), QStringLiteral("1"));
        // Looked up in lower case though sent as "Authorization", so the header name is matched
        // without regard to case.
        QCOMPARE(recorded.header("authorization"), QByteArray("Bearer abc"));
    }

    void httpFakeRecordsBodiesAndDropsConnections()
    {
        HttpFake fake;
        QVERIFY(fake.listen());
        HttpFake::Reply half = HttpFake::Reply::text(QByteArray(10000, 'x'));
        // Of the 10000-byte body only 5000 bytes are sent before the connection drops, so the
        // client sees an error, while the request body is still recorded.
        half.dropAfterBytes = 5000;
        fake.route("POST", "/half", half);

        QNetworkAccessManager nam;
        QNetworkRequest request(fake.url("/half"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(waitFor(nam.post(request, QByteArray(R"({"a":1})"))));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QCOMPARE(fake.requests().first().body, QByteArray(R"({"a":1})"));
    }

    void nodePeerListensReportsAndTakesCommands()
    {
        PeerProcess peer;
        // Needs the Node packages installed in tests/peers.
        QVERIFY2(peer.start("smoke.js"), "node peer did not start (run npm ci in tests/peers)");
        QVERIFY(peer.port() > 0);

        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(waitFor(nam.get(QNetworkRequest(peer.url("/hello")))));
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        QCOMPARE(peer.waitForEvent("request").value("url").toString(), QStringLiteral("/hello"));

        QVERIFY(peer.command(QJsonObject{{"say", "hi"}}));
        // Checked right after command() returns, so the echo event must already have arrived by
        // then.
        QCOMPARE(peer.eventsOf("echo").size(), 1);
        peer.stop();
        QVERIFY(!peer.isRunning());
    }
};

// No GUI is needed here, so the test runs without one.
QTEST_GUILESS_MAIN(HarnessTest)
#include "tst_harness.moc"
