// The profile and refresh requests on the wire, and how their replies are judged.
#include <QtTest>

#include "account/backendrequests.h"
#include "accountfixture.h"
#include "consolecapture.h"

// Registers HttpFake::Reply with QMetaType so QTest data columns and QFETCH can carry whole fake
// replies between the _data and test functions.
Q_DECLARE_METATYPE(HttpFake::Reply)

namespace {
// What a request ended in, as one comparable text.
template <typename T>
QString outcome(const RequestResult<T> &result)
{
    // Checks run in a fixed order: success first, then a decoding failure, then the transport or
    // server error code, so each result maps to exactly one label.
    if (result.ok())
        return QStringLiteral("ok");
    // The coding path of the failed field is appended, so a profile missing its id reads
    // "decoding:profile.id" and an empty body reads just "decoding:".
    if (result.failure.decodingError)
        return QStringLiteral("decoding:") + result.failure.decodingError->codingPath;
    // Each listed BackendError code maps to its own fixed label; Other breaks out of the switch
    // and reaches the final "other" return.
    switch (result.failure.urlError->code) {
    case BackendError::Code::CannotConnectToHost: return QStringLiteral("cannot-connect");
    case BackendError::Code::NetworkConnectionLost: return QStringLiteral("connection-lost");
    case BackendError::Code::NotConnectedToInternet: return QStringLiteral("not-connected");
    case BackendError::Code::TimedOut: return QStringLiteral("timed-out");
    case BackendError::Code::BadServerResponse: return QStringLiteral("bad-server-response");
    case BackendError::Code::UserAuthenticationRequired: return QStringLiteral("user-authentication-required");
    case BackendError::Code::SecureConnectionFailed: return QStringLiteral("secure-connection-failed");
    case BackendError::Code::Other: break;
    }
    return QStringLiteral("other");
}
} // namespace

class BackendRequestsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a fake reply with the expected outcome label, whether the failure counts as a
    // refusal, and the expected first console line; an empty consoleLine leaves the console
    // unchecked.
    void profileRequest_data()
    {
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("consoleLine");
        // The file is read raw so the expected log line uses its real byte count and its first 200
        // characters with newlines turned into spaces, followed by an ellipsis because the excerpt
        // is cut.
        const QByteArray camel = accountData("profile_camel.json");
        QTest::newRow("200") << jsonFile("profile_snake.json") << "ok" << false << "";
        // For the profile request only 200 succeeds; the refresh request, by contrast, accepts 201
        // (see refreshRequest_data).
        QTest::newRow("201 is not 200") << jsonFile("profile_camel.json", 201) << "bad-server-response" << false
                                        << QString("Error fetching user profile. Status code: 201. Body: <%1 bytes>: %2…")
                                               .arg(camel.size())
                                               .arg(QString::fromUtf8(camel).replace('\n', ' ').left(200));
        // With an empty body the log shows only "<0 bytes>" and no excerpt after it.
        QTest::newRow("204") << HttpFake::Reply::text("", 204) << "bad-server-response" << false
                             << "Error fetching user profile. Status code: 204. Body: <0 bytes>";
        // 401 and 403 are the only profile rows marked as refusals; the 23 bytes are the exact
        // length of {"error":"jwt expired"}.
        QTest::newRow("401 refuses the token") << HttpFake::Reply::json(R"({"error":"jwt expired"})", 401) << "bad-server-response" << true
                                               << R"(Error fetching user profile. Status code: 401. Body: <23 bytes>: {"error":"jwt expired"})";
        QTest::newRow("403 refuses the token") << HttpFake::Reply::json("{}", 403) << "bad-server-response" << true
                                               << "Error fetching user profile. Status code: 403. Body: <2 bytes>: {}";
        // 404 fails like the other statuses but is not a refusal, and its console line is not
        // checked.
        QTest::newRow("404 does not") << HttpFake::Reply::json("{}", 404) << "bad-server-response" << false << "";
        // Bytes that are not valid UTF-8 are logged as a size plus "not UTF-8 text" in place of an
        // excerpt.
        QTest::newRow("500, body not text") << HttpFake::Reply::text("\xff\xfe", 500) << "bad-server-response" << false
                                            << "Error fetching user profile. Status code: 500. Body: <2 bytes, not UTF-8 text>";
        QTest::newRow("503") << HttpFake::Reply::text("<html>busy</html>", 503, "text/html") << "bad-server-response" << false
                             << "Error fetching user profile. Status code: 503. Body: <17 bytes>: <html>busy</html>";
        // A 200 reply with no body fails decoding with an empty coding path.
        QTest::newRow("200, empty body") << HttpFake::Reply::json("") << "decoding:" << false << "";
        QTest::newRow("200, profile without id") << HttpFake::Reply::json(R"({"profile":{"email":"a@b.c"}})") << "decoding:profile.id" << false << "";
        QTest::newRow("connection dropped") << dropped() << "connection-lost" << false << "";
        // The reply held back by slow(4000) is expected to outlast the client's timeout, so the
        // result is timed-out rather than a reply.
        QTest::newRow("no answer in time") << slow(4000) << "timed-out" << false << "";
    }
    void profileRequest()
    {
        QFETCH(HttpFake::Reply, reply);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        QFETCH(QString, consoleLine);
        // Each row builds its own fixture, so routes and recorded requests from one row never
        // reach the next.
        BackendFixture backend(QStringLiteral("LumenquayRequestsTest"));
        backend.fake.route("GET", "/auth/user", reply);
        // The capture starts before the request so it collects the line logged while the request
        // fails.
        ConsoleCapture console;

        const auto result = await(BackendRequests::fetchUserProfile(backend.client, QStringLiteral("tok-123")));
        // Comparing labels gives readable failure output and treats every decoding failure with
        // the same path as equal.
        QCOMPARE(outcome(result), expected);
        QCOMPARE(result.failure.isRefusal(), refused);
        // The first captured line is checked only when the row names one.
        if (!consoleLine.isEmpty())
            QCOMPARE(console.lines().value(0), consoleLine);

        // Qt sends a request once more by itself when the connection closes
        // before any answer; every copy must be the same.
        const QList<HttpFake::Request> sent = backend.fake.requestsTo("/auth/user");
        // At least one request must reach the fake before the loop checks every copy.
        QVERIFY(!sent.isEmpty());
        for (const HttpFake::Request &request : sent) {
            QCOMPARE(request.method, QByteArray("GET"));
            // The token passed in travels only as a Bearer header, never in a body.
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-123"));
            QVERIFY(request.body.isEmpty());
        }
    }

    // A failed reply is logged as its status, its size and a short, redacted
    // excerpt: a huge body must not become one huge console line.
    void failedRepliesAreLoggedShort_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("secrets");

        // The body is a small JSON prefix, 20 MiB of 'x' inside the detail string, then the
        // closing characters.
        QByteArray huge = "{\"error\":\"down\",\"detail\":\"";
        huge += QByteArray(20 * 1024 * 1024, 'x');
        huge += "\"}";
        // The expected start repeats the full byte count, so the size is reported whole while the
        // excerpt after it stays short.
        QTest::newRow("20 MB profile error") << "/auth/user" << HttpFake::Reply::json(huge, 500)
                                             << QString("Error fetching user profile. Status code: 500. Body: <%1 bytes>: {\"error\":\"down\"").arg(huge.size())
                                             << QStringList();
        // The same body with status 200 is not a profile, so it is logged as a decoding failure
        // instead of a status line.
        QTest::newRow("20 MB undecodable profile") << "/auth/user" << HttpFake::Reply::json(huge)
                                                   << "Error decoding user profile: " << QStringList();
        // Both token values must vanish from the log; the refresh token is shown as "<redacted, 16
        // chars>", 16 being the length of SECRET-REFRESH-1.
        QTest::newRow("refresh refusal echoing the tokens")
            << "/auth/refresh"
            << HttpFake::Reply::json(R"({"error":"refused","refresh_token":"SECRET-REFRESH-1","accessToken":"SECRET-ACCESS-2"})", 401)
            << "❌ Token refresh failed with status 401: <86 bytes>: {\"error\":\"refused\",\"refresh_token\":\"<redacted, 16 chars>\""
            << QStringList{"SECRET-REFRESH-1", "SECRET-ACCESS-2"};
    }
    void failedRepliesAreLoggedShort()
    {
        QFETCH(QString, path);
        QFETCH(HttpFake::Reply, reply);
        QFETCH(QString, start);
        QFETCH(QStringList, secrets);
        BackendFixture backend(QStringLiteral("LumenquayRequestsTest"));
        // The transfer timeout is raised to 20000 ms so the 20 MB body can arrive before the
        // client gives up on it.
        backend.client.setTransferTimeoutMs(20000);
        // The profile path is routed as GET and any other path as POST, matching the two request
        // kinds tested here.
        backend.fake.route(path == "/auth/user" ? "GET" : "POST", path, reply);
        ConsoleCapture console;

        if (path == "/auth/user")
            QVERIFY(!await(BackendRequests::fetchUserProfile(backend.client, "tok")).ok());
        else
            QVERIFY(!await(BackendRequests::requestTokenRefresh(backend.client, "ref")).ok());
        const QString line = console.lines().value(0);
        // Only the first line must carry the prefix; on failure its first 300 characters are
        // printed.
        QVERIFY2(line.startsWith(start), qPrintable(line.left(300)));
        // A 500-character cap on the line proves the 20 MB body was cut down.
        QVERIFY2(line.size() < 500, qPrintable(QString::number(line.size())));
        // The joined output is searched, so a secret in any captured line fails the row, not only
        // in the first.
        for (const QString &secret : secrets)
            QVERIFY2(!console.joined().contains(secret), qPrintable(secret));
    }

    void unreachableBackend()
    {
        BackendFixture backend(QStringLiteral("LumenquayRequestsTest"));
        // The URL is set after the fixture is built, so the test expects both requests to read it
        // when they start.
        qputenv("LUMENQUAY_BACKEND_URL", closedPort().toString().toUtf8());
        QCOMPARE(outcome(await(BackendRequests::fetchUserProfile(backend.client, "tok"))), QStringLiteral("cannot-connect"));
        QCOMPARE(outcome(await(BackendRequests::requestTokenRefresh(backend.client, "r"))), QStringLiteral("cannot-connect"));
    }

    // Refusals for refresh are 400, 401, 403 and a well-formed "success false" reply, all labelled
    // user-authentication-required; 404, 429 and 5xx are bad-server-response and not refusals.
    void refreshRequest_data()
    {
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("refused");
        QTest::newRow("200") << jsonFile("refresh_ok.json") << "ok" << false;
        // Unlike the profile request, refresh treats 201 as success.
        QTest::newRow("201 accepted like 200") << jsonFile("refresh_ok.json", 201) << "ok" << false;
        QTest::newRow("user with snake_case keys") << jsonFile("refresh_user_snake_keys.json") << "ok" << false;
        QTest::newRow("400") << HttpFake::Reply::json(R"({"error":"invalid_grant"})", 400) << "user-authentication-required" << true;
        QTest::newRow("401") << HttpFake::Reply::json(R"({"error":"expired"})", 401) << "user-authentication-required" << true;
        QTest::newRow("403") << HttpFake::Reply::json("{}", 403) << "user-authentication-required" << true;
        QTest::newRow("success false") << jsonFile("refresh_not_granted.json") << "user-authentication-required" << true;
        QTest::newRow("404: no such endpoint") << HttpFake::Reply::json("{}", 404) << "bad-server-response" << false;
        QTest::newRow("429: try later") << HttpFake::Reply::json("{}", 429) << "bad-server-response" << false;
        QTest::newRow("500") << HttpFake::Reply::json("{}", 500) << "bad-server-response" << false;
        QTest::newRow("502") << HttpFake::Reply::text("Bad Gateway", 502) << "bad-server-response" << false;
        QTest::newRow("503") << HttpFake::Reply::json("{}", 503) << "bad-server-response" << false;
        // "success false" without its data object is a decoding failure at "data", not a refusal.
        QTest::newRow("success false without data") << jsonFile("refresh_not_granted_without_data.json") << "decoding:data" << false;
        QTest::newRow("user without id") << jsonFile("refresh_user_without_id.json") << "decoding:data.user.id" << false;
        // expires_at given as a date string fails decoding at that field.
        QTest::newRow("expires_at as a date") << jsonFile("refresh_expires_at_as_date.json") << "decoding:data.expires_at" << false;
        QTest::newRow("connection dropped") << dropped() << "connection-lost" << false;
    }
    void refreshRequest()
    {
        QFETCH(HttpFake::Reply, reply);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        BackendFixture backend(QStringLiteral("LumenquayRequestsTest"));
        backend.fake.route("POST", "/auth/refresh", reply);
        ConsoleCapture console;

        const auto result = await(BackendRequests::requestTokenRefresh(backend.client, QStringLiteral("refresh-1")));
        QCOMPARE(outcome(result), expected);
        QCOMPARE(result.failure.isRefusal(), refused);
        // Every success row's fixture file carries these two token values, so they are checked
        // only when the result is ok.
        if (result.ok()) {
            QCOMPARE(result.value->accessToken, QStringLiteral("new-access-token"));
            QCOMPARE(result.value->refreshToken, QStringLiteral("new-refresh-token"));
        }

        const QList<HttpFake::Request> sent = backend.fake.requestsTo("/auth/refresh");
        QVERIFY(!sent.isEmpty());
        for (const HttpFake::Request &request : sent) {
            QCOMPARE(request.method, QByteArray("POST"));
            // The refresh request sends no Authorization header; the refresh token goes only in
            // the JSON body.
            QCOMPARE(request.header("Authorization"), QByteArray());
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            // The body is compared byte for byte, so key order and spacing are part of the request
            // format.
            QCOMPARE(request.body, QByteArray(R"({"refresh_token":"refresh-1"})"));
        }
    }
};

// Runs the tests under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(BackendRequestsTest)
#include "tst_backendrequests.moc"
