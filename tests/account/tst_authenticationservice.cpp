// The account session against a loopback backend and the real Secret Service.
#include <QtTest>

#include "account/authenticationservice.h"
#include "accountfixture.h"
#include "consolecapture.h"

#include <QNetworkProxy>

// Lets HttpFake::Reply, and lists of it, serve as QTest data columns and QFETCH types.
Q_DECLARE_METATYPE(HttpFake::Reply)

namespace {
const QString accessKey = AuthenticationService::accessTokenKeychainKey;
const QString refreshKey = AuthenticationService::refreshTokenKeychainKey;
const QString expiresAtKey = AuthenticationService::expiresAtKeychainKey;
const QString expiresInKey = AuthenticationService::expiresInKeychainKey;
const QString sessionKey = AuthenticationService::sessionTokenKeychainKey;
const QString nil = QStringLiteral("<nil>"); // "no value" in the tables below

// An absent value becomes nil, so the tables can compare plain strings. A stored empty string
// stays empty and is still told apart from nil.
QString orNil(const std::optional<QString> &value)
{
    return value.value_or(nil);
}

// Unlike slow(), this keeps the given body and status and only adds the delay to its copy of the
// reply.
HttpFake::Reply delayed(HttpFake::Reply reply, int ms)
{
    reply.delayMs = ms;
    return reply;
}

// A captive portal: whatever arrives, even a TLS handshake, gets the same
// plain HTTP answer (a redirect to its page, or a proxy's demand for credentials).
class PlainHttpPortal : public QObject
{
public:
    // Listens on an OS-chosen local port. Each connection gets the fixed answer on its first
    // incoming bytes, whether HTTP or a TLS handshake, and is then closed.
    explicit PlainHttpPortal(QByteArray answer)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this, answer] {
            // One newConnection signal can stand for several queued sockets, so the loop drains
            // them all.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket is the context object, so the lambda goes away with the socket. The
                // request is read and thrown away only to empty the buffer.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                    socket->readAll();
                    socket->write(answer);
                    socket->disconnectFromHost();
                });
                // Frees each socket once the peer has gone, so connections do not pile up under
                // the server.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// One entry per request, in the order the fake received them, so tests can check which token each
// profile call carried.
QList<QByteArray> authorizations(const QList<HttpFake::Request> &requests)
{
    QList<QByteArray> headers;
    for (const HttpFake::Request &request : requests)
        headers.append(request.header("Authorization"));
    return headers;
}
} // namespace

// A session whose own start-up check has already found nothing stored, so
// each test starts from the signed-out state and drives the session itself.
class Session
{
public:
    // backend is declared before service, so the fixture exists (fake listening, keychain emptied)
    // before the service is built from its keychain and client.
    Session() : service(backend.keychain, backend.client)
    {
        // The lambda reads now on every call, so a test moves the service's clock just by
        // assigning to now.
        service.setClock([this] { return now; });
        // The keychain is empty, so the start-up check must end without any request. Waiting here
        // keeps that check from racing the test's own calls.
        QTRY_VERIFY(!service.isAuthenticating() && backend.fake.requests().isEmpty());
        QCoreApplication::processEvents();
    }

    // A nil cell leaves the key absent instead of storing the text "<nil>".
    void store(const QString &key, const QString &value)
    {
        if (value != nil && !backend.keychain.saveAPIKey(value, key))
            qFatal("cannot store %s", qPrintable(key));
    }

    QString stored(const QString &key) { return orNil(backend.keychain.getAPIKey(key)); }

    // Each fixture deletes every key under this service name when it is built, so tests never see
    // one another's entries.
    BackendFixture backend{QStringLiteral("LumenquayAuthTest")};
    // A fixed UTC instant, so the 300 s refresh window and the 600 s sign-in window depend only on
    // the seconds a test adds.
    QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    AuthenticationService service;
};

class AuthenticationServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LUMENQUAY_WEB_URL", "https://web.example");
    }

    void creationChecksTheStoredSession()
    {
        // Built by hand instead of through Session, so the token is stored before the service
        // exists and its own start-up check finds it.
        BackendFixture backend(QStringLiteral("LumenquayAuthTest"));
        QVERIFY(backend.keychain.saveAPIKey("tok-valid", accessKey));
        backend.fake.route("GET", "/auth/user", jsonFile("profile_snake.json"));

        AuthenticationService service(backend.keychain, backend.client);
        QVERIFY2(!service.isAuthenticating(), "the check starts after construction returns");
        QTRY_VERIFY(service.isAuthenticated());
        QCOMPARE(service.currentUser()->id, QStringLiteral("user-42"));
        QCOMPARE(service.currentUser()->fullName, std::optional<QString>("Ada Lovelace"));
        QVERIFY(!service.isAuthenticating());
        QCOMPARE(service.authenticationError(), std::nullopt);
        // The check asks for the profile twice with the same token: once to judge the token and
        // once to load the user.
        QCOMPARE(authorizations(backend.fake.requestsTo("/auth/user")), QList<QByteArray>({"Bearer tok-valid", "Bearer tok-valid"}));
    }

    void storedSessionCheck_data()
    {
        QTest::addColumn<QString>("storedAccess");
        QTest::addColumn<QString>("storedRefresh");
        // Every reply but the last is served once in order; the last answers all later requests.
        QTest::addColumn<QList<HttpFake::Reply>>("profileReplies"); // the last one stands
        QTest::addColumn<QList<HttpFake::Reply>>("refreshReplies");
        QTest::addColumn<bool>("backendUnreachable");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("accessAfter");
        QTest::addColumn<QString>("refreshAfter");
        QTest::addColumn<QList<QByteArray>>("profileAuthorizations");
        // -1 skips the count, for rows where Qt may resend a dropped request.
        QTest::addColumn<int>("refreshRequests");
        // Whether lastTokenRefresh is set, which only happens when the backend actually judged a
        // refresh.
        QTest::addColumn<bool>("refreshCounted");

        using Replies = QList<HttpFake::Reply>;
        using Headers = QList<QByteArray>;
        const HttpFake::Reply profile = jsonFile("profile_camel.json");
        const HttpFake::Reply refused = HttpFake::Reply::json(R"({"error":"invalid token"})", 401);
        const HttpFake::Reply granted = jsonFile("refresh_ok.json");
        const QString expired = "Your session has expired. Please sign in again.";

        QTest::newRow("no token") << nil << nil << Replies() << Replies() << false
                                  << false << nil << nil << nil << Headers() << 0 << false;
        QTest::newRow("valid token") << "tok-old" << "ref-old" << Replies{profile} << Replies() << false
                                     << true << nil << "tok-old" << "ref-old"
                                     << Headers{"Bearer tok-old", "Bearer tok-old"} << 0 << false;
        // After the refresh, the second profile request must carry the new token from
        // refresh_ok.json, and both tokens are replaced in the keychain.
        QTest::newRow("refused token, refresh granted")
            << "tok-old" << "ref-old" << Replies{refused, profile} << Replies{granted} << false
            << true << nil << "new-access-token" << "new-refresh-token"
            << Headers{"Bearer tok-old", "Bearer new-access-token"} << 1 << true;
        // A refused refresh ends the session: both tokens are deleted and the expired message is
        // shown.
        QTest::newRow("refused token, refresh refused")
            << "tok-old" << "ref-old" << Replies{refused} << Replies{refused} << false
            << false << expired << nil << nil << Headers{"Bearer tok-old"} << 1 << true;
        QTest::newRow("refused token, refresh not granted")
            << "tok-old" << "ref-old" << Replies{refused} << Replies{jsonFile("refresh_not_granted.json")} << false
            << false << expired << nil << nil << Headers{"Bearer tok-old"} << 1 << true;
        // Without a refresh token, nothing is tried. The refused token is still deleted, but no
        // error message is set.
        QTest::newRow("refused token, no refresh token")
            << "tok-old" << nil << Replies{refused} << Replies() << false
            << false << nil << nil << nil << Headers{"Bearer tok-old"} << 0 << false;
        // A lost refresh connection is no verdict from the backend, so the tokens stay and no
        // refresh is counted. The wording lacks the "and try again" of the check's own message.
        QTest::newRow("refused token, refresh connection lost")
            << "tok-old" << "ref-old" << Replies{refused} << Replies{dropped()} << false
            << false << "Cannot connect to server. Please check your internet connection." << "tok-old" << "ref-old"
            << Headers{"Bearer tok-old"} << -1 << false;
        // The 4000 ms delay outlasts the fixture's 1500 ms transfer limit.
        QTest::newRow("refused token, refresh timed out")
            << "tok-old" << "ref-old" << Replies{refused} << Replies{slow(4000)} << false
            << false << "Connection timed out. Please try again." << "tok-old" << "ref-old"
            << Headers{"Bearer tok-old"} << 1 << false;
        QTest::newRow("backend unreachable")
            << "tok-old" << "ref-old" << Replies() << Replies() << true
            << false << "Cannot connect to server. Please check your internet connection and try again." << "tok-old"
            << "ref-old" << Headers() << 0 << false;
        // The token check itself times out, so no refresh is attempted and the tokens stay.
        QTest::newRow("token check timed out")
            << "tok-old" << "ref-old" << Replies{slow(4000)} << Replies() << false
            << false << "Connection timed out. Please try again." << "tok-old" << "ref-old"
            << Headers{"Bearer tok-old"} << 0 << false;
        // The dropped second request may be resent, so no headers are compared. This message
        // begins "Check", unlike the other connection messages.
        QTest::newRow("profile lost after the token check")
            << "tok-old" << "ref-old" << Replies{profile, dropped()} << Replies() << false
            << false << "Cannot connect to server. Check your internet connection and try again." << "tok-old"
            << "ref-old" << Headers() << 0 << false;
        // A numeric id does not decode as a profile, which is reported as a profile failure while
        // the tokens are kept.
        QTest::newRow("profile undecodable after the token check")
            << "tok-old" << "ref-old" << Replies{profile, HttpFake::Reply::json(R"({"profile":{"id":7}})")} << Replies()
            << false << false << "Unable to load your profile. Please try again or contact support." << "tok-old" << "ref-old"
            << Headers{"Bearer tok-old", "Bearer tok-old"} << 0 << false;
        // A 401 on the second profile call ends the session just as one on the first does.
        QTest::newRow("profile refused after the token check")
            << "tok-old" << "ref-old" << Replies{profile, refused} << Replies()
            << false << false << expired << nil << nil << Headers{"Bearer tok-old", "Bearer tok-old"} << 0 << false;
    }
    void storedSessionCheck()
    {
        QFETCH(QString, storedAccess);
        QFETCH(QString, storedRefresh);
        QFETCH(QList<HttpFake::Reply>, profileReplies);
        QFETCH(QList<HttpFake::Reply>, refreshReplies);
        QFETCH(bool, backendUnreachable);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        QFETCH(QString, accessAfter);
        QFETCH(QString, refreshAfter);
        QFETCH(QList<QByteArray>, profileAuthorizations);
        QFETCH(int, refreshRequests);
        QFETCH(bool, refreshCounted);

        Session session;
        session.store(accessKey, storedAccess);
        session.store(refreshKey, storedRefresh);
        // i + 1 < size picks out all but the last reply. For {refused, profile} the 401 is queued
        // once and the profile answers every later call.
        for (qsizetype i = 0; i < profileReplies.size(); ++i) {
            if (i + 1 < profileReplies.size())
                session.backend.fake.enqueue("GET", "/auth/user", profileReplies[i]);
            else
                session.backend.fake.route("GET", "/auth/user", profileReplies[i]);
        }
        for (const HttpFake::Reply &reply : refreshReplies)
            session.backend.fake.route("POST", "/auth/refresh", reply);
        // Points the service at a closed port after the routes are set. The next fixture's
        // constructor rewrites the variable, so the change does not reach later rows.
        if (backendUnreachable)
            qputenv("LUMENQUAY_BACKEND_URL", closedPort().toString().toUtf8());

        await(session.service.checkAuthenticationStatus());

        QCOMPARE(session.service.isAuthenticated(), signedIn);
        QCOMPARE(session.service.currentUser().has_value(), signedIn);
        QVERIFY(!session.service.isAuthenticating());
        QCOMPARE(orNil(session.service.authenticationError()), error);
        QCOMPARE(session.stored(accessKey), accessAfter);
        QCOMPARE(session.stored(refreshKey), refreshAfter);
        // A dropped connection is sent once more by Qt itself; the rest are exact.
        if (!profileAuthorizations.isEmpty())
            QCOMPARE(authorizations(session.backend.fake.requestsTo("/auth/user")).mid(0, profileAuthorizations.size()),
                     profileAuthorizations);
        // Exact refresh counts, except in the -1 row, where a resent dropped request would make
        // the count vary.
        if (refreshRequests >= 0)
            QCOMPARE(session.backend.fake.requestsTo("/auth/refresh").size(), refreshRequests);
        QCOMPARE(session.service.lastTokenRefresh().has_value(), refreshCounted);
        QVERIFY(!session.service.isRefreshingToken());
    }

    // Only the backend refusing the token (401 or 403 on the profile, a
    // refused refresh) ends the session. Every transport failure, every 5xx
    // and every garbled answer keeps the tokens and leaves the connection
    // error (no user, not authenticating, a message) with its retry.
    void failuresThatAreNoRefusalKeepTheSession_data()
    {
        QTest::addColumn<QString>("step"); // what fails: the token check, or the refresh after a refused check
        QTest::addColumn<QString>("transport"); // "": the fake answers `reply`
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<QString>("error"); // the start of the message

        const QString serverError = "Server error. Please try again later.";
        const HttpFake::Reply none;
        // 404 and 429 are reported as server errors as well, and none of these statuses ends the
        // session.
        for (int status : {500, 502, 503, 404, 429})
            QTest::addRow("check %d", status) << "check" << "" << HttpFake::Reply::json("{}", status) << serverError;
        // A profile that is a number instead of an object counts as garbled, not as a refusal.
        QTest::newRow("check garbled") << "check" << "" << HttpFake::Reply::json(R"({"profile":7})")
                                       << "Unable to load your profile. Please try again or contact support.";
        QTest::newRow("check connection dropped") << "check" << "" << dropped()
                                                  << "Cannot connect to server. Please check your internet connection and try again.";
        QTest::newRow("check timed out") << "check" << "" << slow(4000) << "Connection timed out. Please try again.";
        QTest::newRow("host unreachable") << "check" << "closed port" << none
                                          << "Cannot connect to server. Please check your internet connection and try again.";
        // .invalid is a reserved top-level name that never resolves, so the lookup fails without
        // leaving the machine.
        QTest::newRow("name not found") << "check" << "unknown host" << none
                                        << "Cannot connect to server. Please check your internet connection and try again.";
        // An https URL to the portal: the TLS handshake gets a plain 302 back, which Qt reports as
        // an SSL error.
        QTest::newRow("TLS answered in plain HTTP") << "check" << "captive portal" << none
                                                    << "Network error: An SSL error has occurred and a secure connection to the server cannot be made.";
        QTest::newRow("proxy down") << "check" << "proxy down" << none
                                    << "Cannot connect to server. Please check your internet connection and try again.";
        // Only the prefix is compared, because the rest of the message is Qt's own text for the
        // 407.
        QTest::newRow("proxy wants credentials") << "check" << "proxy auth" << none << "Network error: ";
        for (int status : {500, 502, 503, 404, 429})
            QTest::addRow("refresh %d", status) << "refresh" << "" << HttpFake::Reply::json("{}", status) << serverError;
        // A 200 answer without tokens is treated as a server error, so the tokens are kept.
        QTest::newRow("refresh garbled") << "refresh" << "" << HttpFake::Reply::json(R"({"success":true})") << serverError;
        QTest::newRow("refresh connection dropped") << "refresh" << "" << dropped()
                                                    << "Cannot connect to server. Please check your internet connection.";
        QTest::newRow("refresh timed out") << "refresh" << "" << slow(4000) << "Connection timed out. Please try again.";
    }
    void failuresThatAreNoRefusalKeepTheSession()
    {
        QFETCH(QString, step);
        QFETCH(QString, transport);
        QFETCH(HttpFake::Reply, reply);
        QFETCH(QString, error);

        Session session;
        session.store(accessKey, "tok-old");
        session.store(refreshKey, "ref-old");
        // Both servers are built for every row but only used by the captive portal and proxy rows.
        // They must outlive the awaited check.
        PlainHttpPortal portal("HTTP/1.1 302 Found\r\nLocation: http://portal.example/\r\nContent-Length: 0\r\n\r\n");
        PlainHttpPortal proxy("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"corp\"\r\n"
                              "Content-Length: 0\r\n\r\n");
        if (step == "check") {
            session.backend.fake.route("GET", "/auth/user", reply);
        } else {
            // One 401 sends the check into a refresh, which then meets the row's reply.
            session.backend.fake.enqueue("GET", "/auth/user", HttpFake::Reply::json("{}", 401));
            session.backend.fake.route("POST", "/auth/refresh", reply);
        }
        // Saved so the retry below can reach the fake again after the row changes the address.
        const QByteArray fakeUrl = session.backend.fake.url().toString().toUtf8();
        if (transport == "closed port")
            qputenv("LUMENQUAY_BACKEND_URL", closedPort().toString().toUtf8());
        else if (transport == "unknown host")
            qputenv("LUMENQUAY_BACKEND_URL", "http://lumenquay-backend.invalid");
        else if (transport == "captive portal")
            qputenv("LUMENQUAY_BACKEND_URL", QByteArray("https://127.0.0.1:") + QByteArray::number(portal.port()));
        else if (transport.startsWith("proxy")) {
            // The backend name does not matter here, since every request goes to the application
            // proxy set next: a closed port, or the portal answering 407.
            qputenv("LUMENQUAY_BACKEND_URL", "http://backend.example");
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                             transport == "proxy down" ? closedPort().port() : proxy.port()));
        }

        await(session.service.checkAuthenticationStatus());
        // The proxy is global to the process. It is reset straight after the await, before any
        // check that might return early, so it cannot leak into later tests.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        qputenv("LUMENQUAY_BACKEND_URL", fakeUrl);

        QVERIFY(!session.service.isAuthenticated());
        QVERIFY(!session.service.currentUser());
        QVERIFY(!session.service.isAuthenticating());
        QVERIFY2(orNil(session.service.authenticationError()).startsWith(error),
                 qPrintable(orNil(session.service.authenticationError())));
        QCOMPARE(session.stored(accessKey), QStringLiteral("tok-old"));
        QCOMPARE(session.stored(refreshKey), QStringLiteral("ref-old"));
        QVERIFY2(!session.service.lastTokenRefresh(), "a refresh the backend did not judge does not count");
        QVERIFY(!session.service.isRefreshingToken());

        // The connection error's retry, once the backend answers again.
        session.backend.fake.clearRoutes();
        session.backend.fake.route("GET", "/auth/user", jsonFile("profile_camel.json"));
        await(session.service.checkAuthenticationStatus());
        QVERIFY(session.service.isAuthenticated());
        QCOMPARE(session.service.authenticationError(), std::nullopt);
    }

    // After a sign-out (or a new sign-in) no reply to a request made before it
    // may change the session or the secret store.
    void repliesAfterSignOutChangeNothing_data()
    {
        QTest::addColumn<QString>("inFlight");
        QTest::newRow("stored-session check") << "check";
        QTest::newRow("sign-in") << "sign-in";
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("token for the call") << "token";
        QTest::newRow("refresh, then a new sign-in") << "refresh, sign-in";
    }
    void repliesAfterSignOutChangeNothing()
    {
        QFETCH(QString, inFlight);
        Session session;
        session.store(accessKey, "tok-old");
        session.store(refreshKey, "ref-old");
        // 400 ms keeps each reply in flight long enough for the sign-out below to land before it
        // arrives.
        const HttpFake::Reply slowProfile = delayed(jsonFile("profile_camel.json"), 400);
        const HttpFake::Reply slowGrant = delayed(jsonFile("refresh_ok.json"), 400);
        QFuture<void> work;
        QFuture<std::optional<QString>> token;
        if (inFlight == "check") {
            session.backend.fake.route("GET", "/auth/user", slowProfile);
            work = session.service.checkAuthenticationStatus();
        } else if (inFlight == "sign-in") {
            session.backend.fake.route("GET", "/auth/user", slowProfile);
            // A sign-in with new tokens whose profile load is still pending when the sign-out
            // comes.
            work = session.service.signIn("acc-new", QString("ref-new"), std::nullopt, std::nullopt);
        } else if (inFlight == "token") {
            // One refused check, then a slow refresh, so the token request waits on the refresh.
            // That is why two requests are awaited below.
            session.backend.fake.enqueue("GET", "/auth/user", HttpFake::Reply::json("{}", 401));
            session.backend.fake.route("POST", "/auth/refresh", slowGrant);
            token = session.service.getValidAccessToken();
        } else {
            session.backend.fake.route("GET", "/auth/user", jsonFile("profile_camel.json"));
            session.backend.fake.route("POST", "/auth/refresh", slowGrant);
            // The refresh is slow; the profile route serves whatever follows once the grant
            // arrives.
            work = session.service.refreshAccessToken();
        }
        // Waits until the request is really sent, so the sign-out hits an in-flight reply and not
        // a request that was never made.
        QVERIFY(session.backend.fake.waitForRequests(inFlight == "token" ? 2 : 1));

        session.service.signOut();
        QFuture<void> signIn;
        if (inFlight == "refresh, sign-in")
            signIn = session.service.signIn("acc-2", QString("ref-2"), std::nullopt, std::nullopt);
        if (inFlight == "token")
            QCOMPARE(orNil(await(token)), nil);
        else
            await(work);
        if (signIn.isValid())
            await(signIn);
        // Gives any late reply handler time to run before the state is checked.
        QTest::qWait(100);

        const bool signedInAgain = signIn.isValid();
        QCOMPARE(session.service.isAuthenticated(), signedInAgain);
        QCOMPARE(session.service.currentUser().has_value(), signedInAgain);
        QVERIFY(!session.service.isAuthenticating());
        QCOMPARE(session.stored(accessKey), signedInAgain ? QStringLiteral("acc-2") : nil);
        QCOMPARE(session.stored(refreshKey), signedInAgain ? QStringLiteral("ref-2") : nil);
        QVERIFY(!session.service.isRefreshingToken());
        // A refresh answered after the sign-out must not count toward the 300 s window.
        QVERIFY(!session.service.lastTokenRefresh());
    }

    void validAccessToken_data()
    {
        QTest::addColumn<QString>("storedAccess");
        QTest::addColumn<QList<HttpFake::Reply>>("profileReplies");
        QTest::addColumn<QList<HttpFake::Reply>>("refreshReplies");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("accessAfter");

        using Replies = QList<HttpFake::Reply>;
        const HttpFake::Reply profile = jsonFile("profile_camel.json");
        const HttpFake::Reply refused = HttpFake::Reply::json("{}", 401);
        // With no token stored, no request is made and no token is returned.
        QTest::newRow("nothing stored") << nil << Replies() << Replies() << nil << nil;
        QTest::newRow("accepted") << "tok-old" << Replies{profile} << Replies() << "tok-old" << "tok-old";
        QTest::newRow("refused, refreshed") << "tok-old" << Replies{refused, profile} << Replies{jsonFile("refresh_ok.json")}
                                            << "new-access-token" << "new-access-token";
        QTest::newRow("refused, refresh refused") << "tok-old" << Replies{refused} << Replies{refused} << nil << nil;
        // The check times out, so no token is returned, but the stored one is kept for a later
        // retry.
        QTest::newRow("backend silent") << "tok-old" << Replies{slow(4000)} << Replies() << nil << "tok-old";
    }
    void validAccessToken()
    {
        QFETCH(QString, storedAccess);
        QFETCH(QList<HttpFake::Reply>, profileReplies);
        QFETCH(QList<HttpFake::Reply>, refreshReplies);
        QFETCH(QString, answer);
        QFETCH(QString, accessAfter);

        Session session;
        session.store(accessKey, storedAccess);
        session.store(refreshKey, "ref-old");
        for (qsizetype i = 0; i < profileReplies.size(); ++i) {
            if (i + 1 < profileReplies.size())
                session.backend.fake.enqueue("GET", "/auth/user", profileReplies[i]);
            else
                session.backend.fake.route("GET", "/auth/user", profileReplies[i]);
        }
        for (const HttpFake::Reply &reply : refreshReplies)
            session.backend.fake.route("POST", "/auth/refresh", reply);
        ConsoleCapture console;

        QCOMPARE(orNil(await(session.service.getValidAccessToken())), answer);
        QCOMPARE(session.stored(accessKey), accessAfter);
        // With no stored token, no request may be sent and the service only logs that no token is
        // available.
        if (storedAccess == nil) {
            QVERIFY(session.backend.fake.requests().isEmpty());
            QVERIFY(console.contains("🔐 No access token available"));
        } else {
            // Checks that the stored token, not one from a refresh, was the first one sent to the
            // profile endpoint.
            QCOMPARE(session.backend.fake.requestsTo("/auth/user").value(0).header("Authorization"), QByteArray("Bearer tok-old"));
        }
    }

    void refreshIsNotRepeatedWithin300Seconds_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<bool>("refreshedAgain");
        // A clock that went backwards counts as within the window, so no second refresh is made.
        QTest::newRow("clock went back") << -10 << false;
        QTest::newRow("at once") << 0 << false;
        // 299 s and 300 s are the two sides of the boundary: the window blocks strictly less than
        // 300 seconds.
        QTest::newRow("299 s") << 299 << false;
        QTest::newRow("300 s") << 300 << true;
        QTest::newRow("an hour") << 3600 << true;
    }
    void refreshIsNotRepeatedWithin300Seconds()
    {
        QFETCH(int, secondsLater);
        QFETCH(bool, refreshedAgain);
        Session session;
        session.store(accessKey, "tok-old");
        session.store(refreshKey, "ref-old");
        session.backend.fake.route("GET", "/auth/user", jsonFile("profile_camel.json"));
        session.backend.fake.route("POST", "/auth/refresh", jsonFile("refresh_ok.json"));

        await(session.service.refreshAccessToken());
        // The refresh time comes from the injected clock, so it equals now exactly.
        QCOMPARE(session.service.lastTokenRefresh(), std::optional<QDateTime>(session.now));

        session.now = session.now.addSecs(secondsLater);
        ConsoleCapture console;
        await(session.service.refreshAccessToken());
        QCOMPARE(session.backend.fake.requestsTo("/auth/refresh").size(), refreshedAgain ? 2 : 1);
        // A blocked refresh sends nothing and only logs this line.
        QCOMPARE(console.contains("Token was recently refreshed, not attempting again"), !refreshedAgain);
        QVERIFY(session.service.isAuthenticated());
    }

    void recentRefreshKeepsTheRefusedToken()
    {
        Session session;
        session.store(accessKey, "tok-old");
        session.store(refreshKey, "ref-old");
        // Both the check and the refresh are refused, yet the refresh still counts, because the
        // backend judged it.
        session.backend.fake.enqueue("GET", "/auth/user", HttpFake::Reply::json("{}", 401));
        session.backend.fake.route("POST", "/auth/refresh", HttpFake::Reply::json("{}", 401));
        await(session.service.refreshAccessToken());
        QVERIFY(session.service.lastTokenRefresh());

        // Signed in again; the next refusal within 300 s gets no refresh.
        session.store(accessKey, "tok-again");
        session.store(refreshKey, "ref-again");
        // 120 s later, still inside the 300 s window opened by the refused refresh.
        session.now = session.now.addSecs(120);
        // The refusal gets no refresh, so the new access token is returned as stored and the
        // refresh token is left alone.
        QCOMPARE(orNil(await(session.service.getValidAccessToken())), QStringLiteral("tok-again"));
        QCOMPARE(session.backend.fake.requestsTo("/auth/refresh").size(), 1);
        QCOMPARE(session.stored(refreshKey), QStringLiteral("ref-again"));
    }

    void oneRefreshAtATime()
    {
        Session session;
        session.store(accessKey, "tok-old");
        session.store(refreshKey, "ref-old");
        session.backend.fake.route("GET", "/auth/user", jsonFile("profile_camel.json"));
        HttpFake::Reply slowGrant = jsonFile("refresh_ok.json");
        slowGrant.delayMs = 200;
        // The 200 ms delay keeps the first refresh in flight while the second call is made.
        session.backend.fake.route("POST", "/auth/refresh", slowGrant);
        ConsoleCapture console;

        const QFuture<void> first = session.service.refreshAccessToken();
        // The refreshing flag is already set when refreshAccessToken returns, before any event
        // loop runs.
        QVERIFY(session.service.isRefreshingToken());
        // The second call finishes without a request of its own, logging that a refresh is under
        // way.
        await(session.service.refreshAccessToken());
        QVERIFY(console.contains("Token refresh already in progress"));
        await(first);
        QCOMPARE(session.backend.fake.requestsTo("/auth/refresh").size(), 1);
        QVERIFY(!session.service.isRefreshingToken());
    }

    void signOutDeletesTheSessionItems()
    {
        Session session;
        // Stores all five session keys; sign-out must remove every one of them.
        for (const QString &key : {accessKey, refreshKey, expiresAtKey, expiresInKey, sessionKey})
            session.store(key, "value of " + key);
        // A key outside the session set must survive the sign-out.
        session.store("brave-search", "not a session item");
        session.service.setAuthenticationError(QStringLiteral("kept"));
        ConsoleCapture console;

        session.service.signOut();
        QCOMPARE(session.backend.keychain.listStoredKeys(), QStringList({"brave-search"}));
        QVERIFY(!session.service.isAuthenticated());
        QVERIFY(!session.service.currentUser());
        // A direct signOut keeps the current error message; the requested sign-out below clears
        // it.
        QCOMPARE(orNil(session.service.authenticationError()), QStringLiteral("kept"));
        QCOMPARE(console.lines(), QStringList({"User signed out. All tokens and expiration data removed from the keyring and local state cleared."}));

        // Nothing left to delete is not a failure either.
        console.clear();
        // Signing out with nothing left to delete still logs exactly one line and reports no
        // failure.
        session.service.signOut();
        QCOMPARE(console.lines().size(), 1);
    }

    void requestedSignOutHappensOnTheMainThreadLater()
    {
        Session session;
        session.store(accessKey, "tok-old");
        session.backend.fake.route("GET", "/auth/user", jsonFile("profile_camel.json"));
        await(session.service.checkAuthenticationStatus());
        QVERIFY(session.service.isAuthenticated());
        session.service.setAuthenticationError(QStringLiteral("stale"));

        // The call comes from another thread, and the thread is joined before any check.
        std::unique_ptr<QThread> thread(QThread::create([&] { session.service.requestSignOut(); }));
        thread->start();
        QVERIFY(thread->wait(5000));
        // The main thread has not run its event loop since the request, so nothing has changed
        // yet. QTRY_VERIFY then spins the loop until the queued sign-out runs.
        QVERIFY2(session.service.isAuthenticated(), "nothing changes before the main thread runs");
        QTRY_VERIFY(!session.service.isAuthenticated());
        QCOMPARE(session.service.authenticationError(), std::nullopt);
        QCOMPARE(session.stored(accessKey), nil);
    }

    void redirect_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("secondsAfterSignInOpened");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("accessAfter");
        QTest::addColumn<QString>("refreshAfter");
        QTest::addColumn<QString>("expiresAtAfter");
        QTest::addColumn<QString>("expiresInAfter");

        // A complete callback: both tokens and both expiry values are expected in the keychain
        // verbatim.
        const QString full = "lumenquay://auth/callback?access_token=acc-123&refresh_token=ref-456&expires_at=1719830400&expires_in=3600";
        QTest::newRow("complete") << full << true << 5 << true << nil << "acc-123" << "ref-456" << "1719830400" << "3600";
        // 540 s is still inside the 600 s a started sign-in stays open.
        QTest::newRow("nine minutes after") << full << true << 540 << true << nil << "acc-123" << "ref-456" << "1719830400" << "3600";
        QTest::newRow("no sign-in started") << full << false << 0 << false << nil << "old-access" << "old-refresh" << nil << nil;
        // 601 s is past that window, so the redirect is dropped and the old tokens stay.
        QTest::newRow("sign-in page opened too long ago") << full << true << 601 << false << nil << "old-access" << "old-refresh" << nil << nil;
        // The oauth host carries an authorization code, not a sign-in result, and is ignored even
        // with an access_token in it.
        QTest::newRow("server authorization callback")
            << "lumenquay://oauth/callback?code=c0de&state=s7&access_token=acc-123" << true << 5
            << false << nil << "old-access" << "old-refresh" << nil << nil;
        QTest::newRow("no access token") << "lumenquay://auth/callback?refresh_token=ref-456" << true << 5
                                         << false << nil << "old-access" << "old-refresh" << nil << nil;
        // An item with no '=' has no value and is treated as missing.
        QTest::newRow("access token without value") << "lumenquay://auth/callback?access_token&refresh_token=ref-456" << true << 5
                                                    << false << nil << "old-access" << "old-refresh" << nil << nil;
        // Query names are matched case-sensitively.
        QTest::newRow("name in another case") << "lumenquay://auth/callback?Access_Token=acc-123" << true << 5
                                              << false << nil << "old-access" << "old-refresh" << nil << nil;
        // Only access_token is present, so just it is replaced; the old refresh token stays.
        QTest::newRow("repeated items, the later wins") << "lumenquay://auth/callback?access_token=first&access_token=second" << true << 5
                                                        << true << nil << "second" << "old-refresh" << nil << nil;
        // An empty value is found but cannot be stored, so the user sees the storage error and
        // nothing changes.
        QTest::newRow("empty access token") << "lumenquay://auth/callback?access_token=" << true << 5
                                            << false << "Failed to store authentication data. Please contact support."
                                            << "old-access" << "old-refresh" << nil << nil;
        QTest::newRow("no query") << "lumenquay://auth/callback" << true << 5 << false << nil << "old-access" << "old-refresh" << nil << nil;
        // Only the app's own scheme with the sign-in's host and path is a sign-in.
        QTest::newRow("another scheme and host") << "https://elsewhere.example/cb?access_token=acc-123" << true << 5
                                                 << false << nil << "old-access" << "old-refresh" << nil << nil;
        QTest::newRow("the sign-in's path elsewhere") << "https://auth/callback?access_token=acc-123" << true << 5
                                                      << false << nil << "old-access" << "old-refresh" << nil << nil;
        QTest::newRow("another host") << "lumenquay://elsewhere/callback?access_token=acc-123" << true << 5
                                      << false << nil << "old-access" << "old-refresh" << nil << nil;
        QTest::newRow("another path") << "lumenquay://auth/other?access_token=acc-123" << true << 5
                                      << false << nil << "old-access" << "old-refresh" << nil << nil;
        QTest::newRow("no path") << "lumenquay://auth?access_token=acc-123" << true << 5
                                 << false << nil << "old-access" << "old-refresh" << nil << nil;
        QTest::newRow("user info") << "lumenquay://someone@auth/callback?access_token=acc-123" << true << 5
                                   << false << nil << "old-access" << "old-refresh" << nil << nil;
        // User info or a port makes the address no longer the sign-in's own.
        QTest::newRow("a port") << "lumenquay://auth:8080/callback?access_token=acc-123" << true << 5
                                << false << nil << "old-access" << "old-refresh" << nil << nil;
        // QUrl folds scheme and host to lower case, so capitals there still match.
        QTest::newRow("scheme and host in capitals") << "LUMENQUAY://AUTH/callback?access_token=acc-123" << true << 5
                                                     << true << nil << "acc-123" << "old-refresh" << nil << nil;
        // Expiry values are not parsed; whatever text arrives is stored.
        QTest::newRow("expiry kept as received") << "lumenquay://auth/callback?access_token=a&expires_at=tomorrow&expires_in=soon" << true << 5
                                                 << true << nil << "a" << "old-refresh" << "tomorrow" << "soon";
        // %2B and %3D decode to '+' and '='. A literal '+' stays a plus instead of becoming a
        // space, giving "a+b+c=".
        QTest::newRow("percent-encoding decoded, plus kept") << "lumenquay://auth/callback?access_token=a%2Bb+c%3D" << true << 5
                                                             << true << nil << "a+b+c=" << "old-refresh" << nil << nil;
    }
    void redirect()
    {
        QFETCH(QString, url);
        QFETCH(bool, pending);
        QFETCH(int, secondsAfterSignInOpened);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        QFETCH(QString, accessAfter);
        QFETCH(QString, refreshAfter);
        QFETCH(QString, expiresAtAfter);
        QFETCH(QString, expiresInAfter);

        Session session;
        session.store(accessKey, "old-access");
        session.store(refreshKey, "old-refresh");
        session.backend.fake.route("GET", "/auth/user", jsonFile("profile_camel.json"));
        // beginSignIn opens the sign-in window at the current clock; the row then moves the clock
        // forward before the redirect.
        if (pending)
            QVERIFY(session.service.beginSignIn().isValid());
        session.now = session.now.addSecs(secondsAfterSignInOpened);

        session.service.handleRedirectURL(QUrl(url));
        if (signedIn) {
            QTRY_VERIFY(session.service.isAuthenticated());
            // The profile call must use the token taken from the redirect, proving it was stored
            // before the check.
            QCOMPARE(session.backend.fake.requestsTo("/auth/user").value(0).header("Authorization"), "Bearer " + accessAfter.toUtf8());
        } else {
            // Waits briefly so a wrongly started profile request would show up in the fake.
            QTest::qWait(50);
            QVERIFY(!session.service.isAuthenticated());
            QVERIFY(session.backend.fake.requests().isEmpty());
        }
        QVERIFY(!session.service.isAuthenticating());
        QCOMPARE(orNil(session.service.authenticationError()), error);
        QCOMPARE(session.stored(accessKey), accessAfter);
        QCOMPARE(session.stored(refreshKey), refreshAfter);
        QCOMPARE(session.stored(expiresAtKey), expiresAtAfter);
        QCOMPARE(session.stored(expiresInKey), expiresInAfter);
    }

    void aRedirectSignsInOnce()
    {
        Session session;
        session.backend.fake.route("GET", "/auth/user", jsonFile("profile_camel.json"));
        session.service.beginSignIn();
        session.service.handleRedirectURL(QUrl("lumenquay://auth/callback?access_token=first"));
        QTRY_VERIFY(session.service.isAuthenticated());

        // The first redirect closed the pending sign-in, so a replay changes neither the stored
        // token nor the request count.
        session.service.handleRedirectURL(QUrl("lumenquay://auth/callback?access_token=replayed"));
        QTest::qWait(50);
        QCOMPARE(session.stored(accessKey), QStringLiteral("first"));
        QCOMPARE(session.backend.fake.requestsTo("/auth/user").size(), 1);
    }

    void redirectLogsNoSecrets()
    {
        // The lengths show up in the redaction markers below, e.g. <redacted, 28 chars>.
        const QString access = "ACCESS-0123456789-abcdefghij"; // 28 characters
        const QString refresh = "REFRESH-9876543210";          // 18 characters
        Session session;
        session.backend.fake.route("GET", "/auth/user", jsonFile("profile_camel.json"));
        session.service.beginSignIn();
        ConsoleCapture console;

        // Secrets in other spellings and in the fragment are not the sign-in's,
        // but they are secrets all the same.
        const QStringList others{"ID-TOKEN-SECRET", "CAMEL-SECRET", "MIXED-SECRET", "CODE-SECRET", "FRAGMENT-SECRET",
                                 "CLIENT-SECRET"};
        session.service.handleRedirectURL(QUrl("lumenquay://auth/callback?access_token=" + access + "&refresh_token="
                                               + refresh + "&expires_in=3600&id_token=ID-TOKEN-SECRET"
                                               "&accessToken=CAMEL-SECRET&Refresh_Token=MIXED-SECRET&code=CODE-SECRET"
                                               "&client_secret=CLIENT-SECRET#access_token=FRAGMENT-SECRET&state=s1"));
        QTRY_VERIFY(session.service.isAuthenticated());

        for (const QString &line : console.lines()) {
            // The first and last eight characters are checked, so partly masked tokens also fail
            // the test.
            QVERIFY2(!line.contains(access.left(8)) && !line.contains(access.right(8)), qPrintable(line));
            QVERIFY2(!line.contains(refresh.left(8)) && !line.contains(refresh.right(8)), qPrintable(line));
            for (const QString &other : others)
                QVERIFY2(!line.contains(other), qPrintable(line));
        }
        // There are 8 query items, the fragment's excluded: access_token, refresh_token,
        // expires_in, id_token, accessToken, Refresh_Token, code, client_secret. Only expires_in
        // is logged in clear. The fragment's values are redacted in the full-URL line as well.
        const QStringList lines = console.lines();
        QCOMPARE(lines.mid(0, 12), QStringList({
            "🔐 [AUTH DEBUG] === REDIRECT URL ANALYSIS ===",
            "🔐 [AUTH DEBUG] Full URL: lumenquay://auth/callback?access_token=<redacted, 28 chars>&refresh_token=<redacted, 18 chars>"
            "&expires_in=3600&id_token=<redacted, 15 chars>&accessToken=<redacted, 12 chars>&Refresh_Token=<redacted, 12 chars>"
            "&code=<redacted, 11 chars>&client_secret=<redacted, 13 chars>#access_token=<redacted, 15 chars>&state=s1",
            "🔐 [AUTH DEBUG] Query items count: 8",
            "🔐 [AUTH DEBUG] access_token: <redacted, 28 chars>",
            "🔐 [AUTH DEBUG] refresh_token: <redacted, 18 chars>",
            "🔐 [AUTH DEBUG] expires_in: 3600",
            "🔐 [AUTH DEBUG] id_token: <redacted, 15 chars>",
            "🔐 [AUTH DEBUG] accessToken: <redacted, 12 chars>",
            "🔐 [AUTH DEBUG] Refresh_Token: <redacted, 12 chars>",
            "🔐 [AUTH DEBUG] code: <redacted, 11 chars>",
            "🔐 [AUTH DEBUG] client_secret: <redacted, 13 chars>",
            "🔐 [AUTH DEBUG] ✅ Found access_token",
        }));
        QVERIFY(lines.contains("🔐 [AUTH DEBUG] Access Token: ✅ Present"));
        QVERIFY(lines.contains("🔐 [AUTH DEBUG] Expires At: ❌ Missing"));
        QVERIFY(lines.contains("🔐 [AUTH DEBUG] Access token length: 28"));
        QVERIFY(lines.contains("🔐 [AUTH DEBUG] Attempting to store refresh token (length: 18)"));
    }

    void droppedRedirectsLogNothingOfTheUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("pending");
        QTest::newRow("no sign-in pending") << "lumenquay://auth/callback?access_token=SECRET-ACCESS-TOKEN" << false;
        QTest::newRow("server authorization callback") << "lumenquay://oauth/callback?code=SECRET-CODE" << true;
        QTest::newRow("someone else's address") << "https://elsewhere.example/cb?access_token=SECRET-TOKEN" << true;
        QTest::newRow("fragment") << "lumenquay://elsewhere#access_token=SECRET-TOKEN" << true;
    }
    void droppedRedirectsLogNothingOfTheUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, pending);
        Session session;
        if (pending)
            session.service.beginSignIn();
        ConsoleCapture console;
        session.service.handleRedirectURL(QUrl(url));
        QTest::qWait(50);
        // A dropped redirect logs exactly one line, which must hold neither a secret nor the
        // foreign host.
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(!console.joined().contains("SECRET"));
        QVERIFY(!console.joined().contains("elsewhere"));
        QVERIFY(session.backend.fake.requests().isEmpty());
        QCOMPARE(session.stored(accessKey), nil);
    }

    void beginSignIn()
    {
        Session session;
        // A stale error, which starting a sign-in must clear.
        session.service.setAuthenticationError(QStringLiteral("Connection timed out. Please try again."));
        ConsoleCapture console;
        QCOMPARE(session.service.beginSignIn(), QUrl("https://web.example/login?provider=google"));
        QCOMPARE(session.service.authenticationError(), std::nullopt);
        // Clearing the error logs its change, with 'nil' for no value.
        QCOMPARE(console.lines(), QStringList({"🔐 [AUTH DEBUG] authenticationError changed: 'nil'"}));
        QVERIFY(session.service.isSignInPending());

        // An unparsable web URL gives an empty result and leaves no sign-in pending; the variable
        // is set back afterwards.
        qputenv("LUMENQUAY_WEB_URL", "not a url");
        Session other;
        console.clear();
        QCOMPARE(other.service.beginSignIn(), QUrl());
        QVERIFY(console.contains("Invalid URL"));
        QVERIFY(!other.service.isSignInPending());
        qputenv("LUMENQUAY_WEB_URL", "https://web.example");
    }
};

// Runs the tests under a QCoreApplication without a GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(AuthenticationServiceTest)
#include "tst_authenticationservice.moc"
