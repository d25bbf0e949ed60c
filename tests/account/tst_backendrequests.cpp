// The profile and refresh requests on the wire, and how their replies are judged.
#include <QtTest>

#include "account/backendrequests.h"
#include "accountfixture.h"
#include "consolecapture.h"

Q_DECLARE_METATYPE(HttpFake::Reply)

namespace {
// What a request ended in, as one comparable text.
template <typename T>
QString outcome(const RequestResult<T> &result)
{
    if (result.ok())
        return QStringLiteral("ok");
    if (result.failure.decodingError)
        return QStringLiteral("decoding:") + result.failure.decodingError->codingPath;
    switch (result.failure.urlError->code) {
    case BackendError::Code::CannotConnectToHost: return QStringLiteral("cannot-connect");
    case BackendError::Code::NetworkConnectionLost: return QStringLiteral("connection-lost");
    case BackendError::Code::NotConnectedToInternet: return QStringLiteral("not-connected");
    case BackendError::Code::TimedOut: return QStringLiteral("timed-out");
    case BackendError::Code::BadServerResponse: return QStringLiteral("bad-server-response");
    case BackendError::Code::UserAuthenticationRequired: return QStringLiteral("user-authentication-required");
    case BackendError::Code::Other: break;
    }
    return QStringLiteral("other");
}
} // namespace

class BackendRequestsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profileRequest_data()
    {
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("consoleLine");
        QTest::newRow("200") << jsonFile("profile_snake.json") << "ok" << "";
        QTest::newRow("201 is not 200") << jsonFile("profile_camel.json", 201) << "bad-server-response"
                                        << "Error fetching user profile. Status code: 201. Body: " + QString::fromUtf8(accountData("profile_camel.json"));
        QTest::newRow("204") << HttpFake::Reply::text("", 204) << "bad-server-response"
                             << "Error fetching user profile. Status code: 204. Body: ";
        QTest::newRow("401") << HttpFake::Reply::json(R"({"error":"jwt expired"})", 401) << "bad-server-response"
                             << R"(Error fetching user profile. Status code: 401. Body: {"error":"jwt expired"})";
        QTest::newRow("500, body not text") << HttpFake::Reply::text("\xff\xfe", 500) << "bad-server-response"
                                            << "Error fetching user profile. Status code: 500. Body: No response body";
        QTest::newRow("200, empty body") << HttpFake::Reply::json("") << "decoding:" << "";
        QTest::newRow("200, profile without id") << HttpFake::Reply::json(R"({"profile":{"email":"a@b.c"}})") << "decoding:profile.id" << "";
        QTest::newRow("connection dropped") << dropped() << "connection-lost" << "";
        QTest::newRow("no answer in time") << slow(4000) << "timed-out" << "";
    }
    void profileRequest()
    {
        QFETCH(HttpFake::Reply, reply);
        QFETCH(QString, expected);
        QFETCH(QString, consoleLine);
        BackendFixture backend(QStringLiteral("LumenquayRequestsTest"));
        backend.fake.route("GET", "/auth/user", reply);
        ConsoleCapture console;

        const auto result = await(BackendRequests::fetchUserProfile(backend.client, QStringLiteral("tok-123")));
        QCOMPARE(outcome(result), expected);
        if (!consoleLine.isEmpty())
            QCOMPARE(console.lines().value(0), consoleLine);

        // Qt sends a request once more by itself when the connection closes
        // before any answer; every copy must be the same.
        const QList<HttpFake::Request> sent = backend.fake.requestsTo("/auth/user");
        QVERIFY(!sent.isEmpty());
        for (const HttpFake::Request &request : sent) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-123"));
            QVERIFY(request.body.isEmpty());
        }
    }

    void unreachableBackend()
    {
        BackendFixture backend(QStringLiteral("LumenquayRequestsTest"));
        qputenv("LUMENQUAY_BACKEND_URL", closedPort().toString().toUtf8());
        QCOMPARE(outcome(await(BackendRequests::fetchUserProfile(backend.client, "tok"))), QStringLiteral("cannot-connect"));
        QCOMPARE(outcome(await(BackendRequests::requestTokenRefresh(backend.client, "r"))), QStringLiteral("cannot-connect"));
    }

    void refreshRequest_data()
    {
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("200") << jsonFile("refresh_ok.json") << "ok";
        QTest::newRow("201 accepted like 200") << jsonFile("refresh_ok.json", 201) << "ok";
        QTest::newRow("user with snake_case keys") << jsonFile("refresh_user_snake_keys.json") << "ok";
        QTest::newRow("401") << HttpFake::Reply::json(R"({"error":"expired"})", 401) << "user-authentication-required";
        QTest::newRow("success false") << jsonFile("refresh_not_granted.json") << "user-authentication-required";
        QTest::newRow("success false without data") << jsonFile("refresh_not_granted_without_data.json") << "decoding:data";
        QTest::newRow("user without id") << jsonFile("refresh_user_without_id.json") << "decoding:data.user.id";
        QTest::newRow("expires_at as a date") << jsonFile("refresh_expires_at_as_date.json") << "decoding:data.expires_at";
        QTest::newRow("connection dropped") << dropped() << "connection-lost";
    }
    void refreshRequest()
    {
        QFETCH(HttpFake::Reply, reply);
        QFETCH(QString, expected);
        BackendFixture backend(QStringLiteral("LumenquayRequestsTest"));
        backend.fake.route("POST", "/auth/refresh", reply);
        ConsoleCapture console;

        const auto result = await(BackendRequests::requestTokenRefresh(backend.client, QStringLiteral("refresh-1")));
        QCOMPARE(outcome(result), expected);
        if (result.ok()) {
            QCOMPARE(result.value->accessToken, QStringLiteral("new-access-token"));
            QCOMPARE(result.value->refreshToken, QStringLiteral("new-refresh-token"));
        }

        const QList<HttpFake::Request> sent = backend.fake.requestsTo("/auth/refresh");
        QVERIFY(!sent.isEmpty());
        for (const HttpFake::Request &request : sent) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.header("Authorization"), QByteArray());
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(request.body, QByteArray(R"({"refresh_token":"refresh-1"})"));
        }
    }
};

QTEST_GUILESS_MAIN(BackendRequestsTest)
#include "tst_backendrequests.moc"
