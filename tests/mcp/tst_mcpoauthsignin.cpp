// The OAuth sign-in of a remote server against a scripted authorization
// server: discovery, registration, the browser step (a recording opener; the
// test hands the redirect to the router as the desktop would), the token
// exchange, and every way each of them can go wrong.
#include "mcp/mcpoauthcallbackrouter.h"
#include "mcp/mcpoauthsignin.h"
#include "mcp/mcpremoteconfig.h"
#include "platform/endpoints.h"

#include "httpfake.h"
#include "mcpservicerig.h"
#include "recordingopener.h"
#include "unusablesecrets.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

// Exercises MCPOAuthSignIn against an HttpFake authorization server, with a RecordingOpener that
// records each address the browser would be asked to open and an MCPOAuthCallbackRouter that
// receives redirects the test builds itself. Every test function gets a fresh fake, router, opener
// and sign-in from init, and cleanup deletes them. makeSignIn rebuilds only the sign-in, for
// example with other timings, against the same router and opener. A typical flow routes the fake's
// endpoints, calls authorize, waits until the opener records the authorization address, reads its
// state, hands a callback carrying that state to the router, then waits on the future and inspects
// the fake's requests and the captured log. The metatype declaration lets HttpFake::Reply serve as
// a QTest data column.
Q_DECLARE_METATYPE(HttpFake::Reply)

namespace {

// Each call gets a fresh UUID, so two configs built with the same name and address are still
// distinct. The remaining fields are fixed values plus the current UTC time.
MCPRemoteConfig server(const QString &name, const QUrl &url)
{
    return MCPRemoteConfig{QUuid::createUuid(), name, url.toString(), true, QStringLiteral("test server"), true,
                           QDateTime::currentDateTimeUtc()};
}

// Fully decoded, so percent-escapes in a state or code come back as plain text. An absent item
// gives an empty string.
QString queryValue(const QUrl &url, const QString &name)
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

// The fields of a form body, decoded.
QUrlQuery form(const QByteArray &body)
{
    // In a form body '+' means a blank, but QUrlQuery keeps it literally, so it is rewritten as
    // %20 before parsing. A literal plus sent as %2B is not touched.
    QByteArray plus = body;
    plus.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(plus));
}

} // namespace

class MCPOAuthSignInTest : public QObject
{
    Q_OBJECT

    HttpFake *auth = nullptr;
    // Owned by the test: created in init and deleted in cleanup after signIn, which holds
    // references to the router and opener.
    MCPOAuthCallbackRouter *router = nullptr;
    RecordingOpener *opener = nullptr;
    MCPOAuthSignIn *signIn = nullptr;

    // Deleting the old sign-in first ends any flow it still holds. The "destroy" row of flowEnds
    // relies on this to end a flow as a closing session would.
    void makeSignIn(MCPOAuthTiming timing = MCPOAuthTiming())
    {
        delete signIn;
        signIn = new MCPOAuthSignIn(*router, *opener, timing);
    }

    // The document points both endpoints back at the fake, so the whole flow stays on it.
    QByteArray metadata() const
    {
        return QJsonDocument(QJsonObject{{"issuer", auth->url().toString()},
                                         {"authorization_endpoint", auth->url("/authorize").toString()},
                                         {"token_endpoint", auth->url("/token").toString()}})
            .toJson(QJsonDocument::Compact);
    }

    // A server whose metadata, registration and token endpoint all work.
    void routeWorkingServer()
    {
        // client-7 later shows up as client_id in the browser address and the token form. The
        // token reply's access_token is the result the tests expect.
        auth->route("GET", "/.well-known/oauth-authorization-server", HttpFake::Reply::json(metadata()));
        auth->route("POST", "/register", HttpFake::Reply::json("{\"client_id\":\"client-7\"}", 201));
        auth->route("POST", "/token", HttpFake::Reply::json("{\"access_token\":\"secret-token-xyz\",\"token_type\":\"bearer\"}"));
    }

    // Spins until the browser was asked to open an address; that address.
    QUrl waitForBrowser(int count = 1)
    {
        // Pumps the event loop for up to ten seconds so network replies and futures can progress.
        // count is 1-based, so count 2 waits for the second flow's browser step. If that never
        // happens the result is an empty QUrl, and a state read from it is empty.
        QDeadlineTimer deadline(10000);
        while (opener->opened.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return opener->opened.size() >= count ? opener->opened.at(count - 1) : QUrl();
    }

    static QUrl callback(const QString &query)
    {
        // Builds the redirect the desktop would hand over. Tolerant parsing accepts the raw query
        // strings the rows write.
        return QUrl(QStringLiteral("lumenquay://oauth/callback?") + query, QUrl::TolerantMode);
    }

private Q_SLOTS:
    // If the fake cannot listen, the test stops here, before any flow starts.
    void init()
    {
        auth = new HttpFake;
        QVERIFY(auth->listen());
        router = new MCPOAuthCallbackRouter;
        opener = new RecordingOpener;
        makeSignIn();
    }

    // The sign-in goes first because it refers to the opener and router. Resetting the pointer
    // lets the next init's makeSignIn delete nothing.
    void cleanup()
    {
        delete signIn;
        signIn = nullptr;
        delete opener;
        delete router;
        delete auth;
    }

    // RFC 7636 appendix B, and fresh values every time.
    void proofKeyAndState()
    {
        // The fixed pair checks the S256 transform. The other checks hold for generated values: 43
        // characters from the base64url alphabet, and a different value on each call.
        QCOMPARE(MCPOAuthSignIn::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        const QString verifier = MCPOAuthSignIn::newCodeVerifier();
        QCOMPARE(verifier.size(), 43);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(verifier).hasMatch());
        QVERIFY(verifier != MCPOAuthSignIn::newCodeVerifier());
        const QString state = MCPOAuthSignIn::newState();
        // 36 characters is a UUID's text without braces, and QUuid::fromString must still accept
        // it.
        QCOMPARE(state.size(), 36);
        QVERIFY(!QUuid::fromString(state).isNull());
        QVERIFY(state != MCPOAuthSignIn::newState());
    }

    void authorizationAddress_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedQuery"); // empty: no address
        // The items authorizationURL appends, in this order, after any of the endpoint's own. %1
        // takes the scope for the row's name. In fully encoded form the redirect_uri keeps its ':'
        // and '/' unescaped.
        const QString ours = QStringLiteral(
            "response_type=code&client_id=c1&redirect_uri=lumenquay://oauth/callback&scope=%1&state=S-1"
            "&code_challenge=CH&code_challenge_method=S256");
        // A scope of several words gets its blanks encoded as %20, never as '+'.
        QTest::newRow("Linear's scope, blanks as %20") << "https://mcp.linear.app/authorize" << "Linear"
                                                       << ours.arg("read%20write%20issues%20projects%20comments");
        // Items already in the endpoint's query come first, with their encoding unchanged.
        QTest::newRow("the endpoint's own items stay first")
            << "https://auth.example.com/oauth/authorize?prompt=consent&audience=a%20b" << "Custom"
            << "prompt=consent&audience=a%20b&" + ours.arg("mcp");
        // Endpoint items sharing a key with ours (client_id, state) are dropped, so only x=1
        // survives and a state in the endpoint cannot replace the flow's own. A name in capitals
        // still selects its provider scope rather than "mcp".
        QTest::newRow("an item named like ours is ours")
            << "https://auth.example.com/authorize?client_id=other&state=forged&x=1" << "ATLASSIAN"
            << "x=1&" + ours.arg("read:jira-work%20write:jira-work");
        // An unparseable or empty endpoint yields no address at all (std::nullopt).
        QTest::newRow("no address") << "not an address" << "Custom" << QString();
        QTest::newRow("empty") << "" << "Custom" << QString();
    }
    void authorizationAddress()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, name);
        QFETCH(QString, expectedQuery);
        const std::optional<QUrl> url = MCPOAuthSignIn::authorizationURL(endpoint, QStringLiteral("c1"),
                                                                         MCPOAuthSignIn::scopeFor(name),
                                                                         QStringLiteral("S-1"), QStringLiteral("CH"));
        if (expectedQuery.isEmpty()) {
            QVERIFY(!url);
            return;
        }
        QVERIFY(url);
        QCOMPARE(url->query(QUrl::FullyEncoded), expectedQuery);
        // Scheme, host and path come from the endpoint unchanged; only the query is built.
        QCOMPARE(url->adjusted(QUrl::RemoveQuery), QUrl(endpoint).adjusted(QUrl::RemoveQuery));
    }

    void callbackAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isCallback");
        QTest::newRow("the callback") << "lumenquay://oauth/callback?code=a&state=b" << true;
        // The host matches regardless of case, but the path must be exactly /callback and the
        // scheme must be the app's own.
        QTest::newRow("host in capitals") << "lumenquay://OAUTH/callback?code=a" << true;
        QTest::newRow("the account sign-in") << "lumenquay://auth?access_token=t" << false;
        QTest::newRow("another path") << "lumenquay://oauth/callback/more?code=a" << false;
        QTest::newRow("another scheme") << "https://oauth/callback?code=a" << false;
    }
    void callbackAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, isCallback);
        QCOMPARE(MCPOAuthCallbackRouter::isCallback(QUrl(url)), isCallback);
    }

    void endpointsDerivedFromTheAddress_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("authorize");
        QTest::addColumn<QString>("token");
        // Derivation drops a final /sse segment, keeps any other path, appends /authorize and
        // /token, and drops the query.
        QTest::newRow("/sse") << "https://mcp.example.com/sse" << "https://mcp.example.com/authorize"
                              << "https://mcp.example.com/token";
        QTest::newRow("/mcp") << "https://mcp.example.com/mcp" << "https://mcp.example.com/mcp/authorize"
                              << "https://mcp.example.com/mcp/token";
        // Only a whole final segment counts: "sse-tools" is kept, and so is the query-free path
        // /sse-tools/v1 before the final /sse is removed.
        QTest::newRow("/sse inside the path stays") << "https://h.example.com/sse-tools/v1/sse?x=1"
                                                   << "https://h.example.com/sse-tools/v1/authorize"
                                                   << "https://h.example.com/sse-tools/v1/token";
        // Only the last segment goes: /sse/sse becomes /sse, giving /sse/authorize.
        QTest::newRow("/sse twice: the last only") << "https://h.example.com/sse/sse" << "https://h.example.com/sse/authorize"
                                                   << "https://h.example.com/sse/token";
    }
    void endpointsDerivedFromTheAddress()
    {
        QFETCH(QString, server);
        QFETCH(QString, authorize);
        QFETCH(QString, token);
        const MCPOAuthEndpoints endpoints = MCPOAuthSignIn::derivedEndpoints(QUrl(server));
        QCOMPARE(endpoints.authorizationEndpoint, authorize);
        QCOMPARE(endpoints.tokenEndpoint, token);
    }

    // What each metadata answer gives: the document's endpoints, the origin's
    // document after a missing one below the path, or the fallbacks.
    void discovery_data()
    {
        QTest::addColumn<int>("belowStatus");
        QTest::addColumn<QByteArray>("belowBody");
        QTest::addColumn<int>("originStatus");
        QTest::addColumn<QByteArray>("originBody");
        QTest::addColumn<QString>("name");
        // The "origin" case checks the token endpoint, because the two documents differ in path.
        QTest::addColumn<QString>("expected"); // "below", "origin", "derived"

        // The two documents differ in their paths, so a result shows which one was used.
        const QByteArray below = "{\"authorization_endpoint\":\"https://a.example.com/below/auth\",\"token_endpoint\":\"https://a.example.com/below/token\"}";
        const QByteArray atOrigin = "{\"authorization_endpoint\":\"https://a.example.com/auth\",\"token_endpoint\":\"https://a.example.com/token\"}";
        QTest::newRow("below the path") << 200 << below << 200 << atOrigin << "Custom" << "below";
        QTest::newRow("only at the origin") << 404 << QByteArray() << 200 << atOrigin << "Custom" << "origin";
        QTest::newRow("missing everywhere") << 404 << QByteArray() << 404 << QByteArray() << "Custom" << "derived";
        // A body that is not JSON below the path, followed by a 500 at the origin, falls back just
        // as two 404s do.
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << 500 << QByteArray() << "Custom" << "derived";
        QTest::newRow("a JSON array") << 200 << QByteArray("[]") << 404 << QByteArray() << "Custom" << "derived";
        QTest::newRow("no token endpoint")
            << 200 << QByteArray("{\"authorization_endpoint\":\"https://a.example.com/auth\"}") << 404 << QByteArray()
            << "Custom" << "derived";
        // A 204 carries no document, so it counts as missing.
        QTest::newRow("204") << 204 << QByteArray() << 401 << QByteArray() << "Custom" << "derived";
        // Each document has one endpoint on plain http to a non-local host, which makes both
        // documents unusable and leaves only the fallbacks.
        QTest::newRow("plain http on another machine")
            << 200
            << QByteArray("{\"authorization_endpoint\":\"http://a.example.com/auth\",\"token_endpoint\":\"https://a.example.com/token\"}")
            << 200
            << QByteArray("{\"authorization_endpoint\":\"https://a.example.com/auth\",\"token_endpoint\":\"http://a.example.com/token\"}")
            << "Custom" << "derived";
        // The name alone is no provider: only the provider's own host is.
        QTest::newRow("named like a provider, elsewhere") << 500 << QByteArray() << 404 << QByteArray() << "sentry"
                                                          << "derived";
    }
    void discovery()
    {
        QFETCH(int, belowStatus);
        QFETCH(QByteArray, belowBody);
        QFETCH(int, originStatus);
        QFETCH(QByteArray, originBody);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The lower document sits under the server's full path with the well-known suffix
        // appended, and the query is dropped.
        auth->route("GET", "/mcp/sse/.well-known/oauth-authorization-server", HttpFake::Reply::json(belowBody, belowStatus));
        auth->route("GET", "/.well-known/oauth-authorization-server", HttpFake::Reply::json(originBody, originStatus));

        // Collects log output from here on, so the fallback message can be checked.
        McpLogCapture log;
        const QFuture<MCPOAuthEndpoints> found = signIn->discoverOAuthEndpoints(auth->url("/mcp/sse?key=1"), name);
        QVERIFY(waitFor(found));
        const MCPOAuthEndpoints endpoints = found.result();
        if (expected == "below") {
            QCOMPARE(endpoints.authorizationEndpoint, "https://a.example.com/below/auth");
            // A usable document below the path stops discovery: the origin is never asked.
            QCOMPARE(auth->requests().size(), 1);
        } else if (expected == "origin") {
            QCOMPARE(endpoints.tokenEndpoint, "https://a.example.com/token");
        } else if (expected == "derived") {
            // Fallbacks are derived from /mcp/sse: the final /sse is dropped, giving
            // /mcp/authorize and /mcp/token on the fake.
            QCOMPARE(endpoints.authorizationEndpoint, auth->url("/mcp/authorize").toString());
            QCOMPARE(endpoints.tokenEndpoint, auth->url("/mcp/token").toString());
            QVERIFY(log.contains("Failed to discover OAuth metadata for " + name + ", using fallback endpoints"));
        }
        // Below the path first, without the query, then the origin.
        QCOMPARE(auth->requests().first().path, "/mcp/sse/.well-known/oauth-authorization-server");
        QVERIFY(auth->requests().first().query.isEmpty());
    }

    void registration_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<QString>("clientId");
        QTest::newRow("201") << "Custom" << HttpFake::Reply::json("{\"client_id\":\"c-9\",\"client_secret\":\"s\"}", 201) << "c-9";
        QTest::newRow("200") << "Custom" << HttpFake::Reply::json("{\"client_id\":\"c-8\"}") << "c-8";
        // A client_id that is not a string counts as no registration, so the fallback id is used.
        QTest::newRow("client_id a number") << "Custom" << HttpFake::Reply::json("{\"client_id\":5}", 201) << "mcp-client";
        QTest::newRow("not JSON") << "Custom" << HttpFake::Reply::text("created", 201) << "mcp-client";
        // Every failed or unreadable registration yields a fixed client id: one per known provider
        // name, and a generic one for any other name.
        QTest::newRow("404") << "Linear" << HttpFake::Reply::text("", 404) << "linear-mcp-client";
        QTest::newRow("400") << "Atlassian" << HttpFake::Reply::json("{\"error\":\"invalid_redirect_uri\"}", 400)
                             << "atlassian-mcp-client";
        QTest::newRow("500") << "Square" << HttpFake::Reply::text("down", 500) << "square-mcp-client";
        // The fake closes the connection without answering.
        HttpFake::Reply dropped;
        dropped.dropConnection = true;
        QTest::newRow("connection dropped") << "PayPal" << dropped << "paypal-mcp-client";
    }
    void registration()
    {
        QFETCH(QString, name);
        QFETCH(HttpFake::Reply, reply);
        QFETCH(QString, clientId);
        auth->route("POST", "/register", reply);

        // The token endpoint has a path and a query, yet registration goes to /register at its
        // origin.
        const QFuture<QString> registered =
            signIn->registerOAuthClient(auth->url("/oauth/token?tenant=1").toString(), name);
        QVERIFY(waitFor(registered));
        QCOMPARE(registered.result(), clientId);

        // At the token endpoint's origin, as a public native client.
        const QList<HttpFake::Request> requests = auth->requestsTo("/register");
        // Qt's network stack sends again once when a connection closes unanswered.
        QVERIFY(requests.size() == 1 || (reply.dropConnection && requests.size() == 2));
        // The token endpoint's query is not carried over to the registration request.
        QVERIFY(requests.first().query.isEmpty());
        QCOMPARE(requests.first().header("content-type"), "application/json");
        const QJsonObject body = QJsonDocument::fromJson(requests.first().body).object();
        QCOMPARE(body.value("redirect_uris").toArray(), QJsonArray{"lumenquay://oauth/callback"});
        QCOMPARE(body.value("token_endpoint_auth_method").toString(), "none");
        QCOMPARE(body.value("scope").toString(), MCPOAuthSignIn::scopeFor(name));
        // Pins the exact number of fields so nothing unexpected is sent. One provider name adds
        // two fields.
        QCOMPARE(body.size(), name == "Linear" ? 10 : 8);
    }

    void registrationNeedsAnAddress()
    {
        // An empty token endpoint fails the parameter check, so no request is made.
        const QFuture<QString> registered = signIn->registerOAuthClient(QString(), QStringLiteral("Custom"));
        QVERIFY(waitFor(registered));
        QCOMPARE(failureOf(registered), "Invalid parameter 'token_endpoint': ");
        QVERIFY(auth->requests().isEmpty());
    }

    // The whole sign-in: the browser gets the challenge, the token endpoint
    // the verifier; neither the code, the verifier nor the token is logged,
    // and the redirect counts once.
    void signInWithProofKey()
    {
        routeWorkingServer();
        McpLogCapture log;
        // Discovery, registration, the browser step and the exchange all run against the fake. No
        // document is routed below /sse.
        const QFuture<QString> token = signIn->authorize(server(QStringLiteral("Custom"), auth->url("/sse")));
        const QUrl browser = waitForBrowser();
        QCOMPARE(browser.adjusted(QUrl::RemoveQuery), auth->url("/authorize"));
        QCOMPARE(queryValue(browser, "client_id"), "client-7");
        QCOMPARE(queryValue(browser, "code_challenge_method"), "S256");
        const QString state = queryValue(browser, "state");
        // While the browser step waits, the router holds the flow's state.
        QVERIFY(router->isExpecting(state));

        // A code mixing characters that mean something in a form ('+', '&', '=') with some that
        // need no escaping.
        const QString code = QStringLiteral("code/with~odd.chars+&=");
        // Percent-encoded so the redirect's query parses back to the same code.
        const QUrl redirect = callback("code=" + QUrl::toPercentEncoding(code) + "&state=" + state);
        QVERIFY(router->handleCallback(redirect));
        QVERIFY(waitFor(token));
        QCOMPARE(token.result(), "secret-token-xyz");
        // A finished flow no longer counts as signing in for its server's name.
        QVERIFY(!signIn->isSigningIn("Custom"));

        const QList<HttpFake::Request> exchanges = auth->requestsTo("/token");
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges.first().header("content-type"), "application/x-www-form-urlencoded");
        // A public client: no Authorization header, and client_id travels in the body.
        QVERIFY(exchanges.first().header("authorization").isEmpty());
        // In the sent body '+', '&' and '=' are escaped, while '/', '~' and '.' stay literal.
        QVERIFY(exchanges.first().body.contains("code=code/with~odd.chars%2B%26%3D"));
        const QUrlQuery fields = form(exchanges.first().body);
        QCOMPARE(fields.queryItems().size(), 5);
        QCOMPARE(fields.queryItemValue("grant_type"), "authorization_code");
        QCOMPARE(fields.queryItemValue("code", QUrl::FullyDecoded), code);
        QCOMPARE(fields.queryItemValue("client_id"), "client-7");
        QCOMPARE(fields.queryItemValue("redirect_uri", QUrl::FullyDecoded), "lumenquay://oauth/callback");
        const QString verifier = fields.queryItemValue("code_verifier");
        // The verifier sent to the token endpoint must hash to the challenge the browser received.
        QCOMPARE(MCPOAuthSignIn::codeChallenge(verifier), queryValue(browser, "code_challenge"));

        // A second delivery of the same redirect finds nothing.
        QVERIFY(!router->handleCallback(redirect));
        QCOMPARE(auth->requestsTo("/token").size(), 1);
        // The replay is logged by reason only, without the address.
        QVERIFY(log.contains("Refused an OAuth callback whose state was already used"));

        // Neither raw nor percent-encoded, none of these values may reach the log.
        for (const QString &secret : {code, QString::fromLatin1(QUrl::toPercentEncoding(code)), verifier,
                                      QStringLiteral("secret-token-xyz"), state})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }

    // Redirects the router hands to the flow end it with the provider's
    // word; those it refuses leave the flow waiting, unharmed.
    void redirects_data()
    {
        // {lower} stands for the same state lower-cased.
        QTest::addColumn<QString>("query"); // {state}: the flow's own state
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("failure");
        QTest::newRow("access_denied with a description")
            << "error=access_denied&error_description=User%20denied&state={state}" << true
            << "Tool execution failed: OAuth error: access_denied: User denied";
        QTest::newRow("access_denied") << "state={state}&error=access_denied" << true
                                       << "Tool execution failed: OAuth error: access_denied";
        QTest::newRow("an error beats a code") << "code=c&error=server_error&state={state}" << true
                                               << "Tool execution failed: OAuth error: server_error";
        // A matching state with neither a code nor an error still ends the flow.
        QTest::newRow("no code") << "state={state}" << true << "Tool execution failed: No authorization code received";
        // A provider that drops the state when it refuses: with one sign-in
        // waiting, the refusal is its own and ends it at once.
        QTest::newRow("access_denied without a state") << "error=access_denied" << true
                                                       << "Tool execution failed: OAuth error: access_denied";
        QTest::newRow("an error and a code without a state") << "code=c&error=server_error" << true
                                                             << "Tool execution failed: OAuth error: server_error";
        // Unlike a refusal, a code without a state is never taken, even with only one flow
        // waiting.
        QTest::newRow("a code without a state") << "code=c" << false << QString();
        QTest::newRow("a state of no flow") << "code=c&state=6F9619FF-8B86-D011-B42D-00C04FC964FF" << false << QString();
        // States match exactly: a lower-cased copy is refused.
        QTest::newRow("the state in other case") << "code=c&state={lower}" << false << QString();
    }
    void redirects()
    {
        QFETCH(QString, query);
        QFETCH(bool, taken);
        QFETCH(QString, failure);
        routeWorkingServer();
        const QFuture<QString> token = signIn->authorize(server(QStringLiteral("Custom"), auth->url("/sse")));
        const QString state = queryValue(waitForBrowser(), "state");
        QVERIFY(!state.isEmpty());

        McpLogCapture log;
        QString filled = query;
        // Both placeholders are filled before the address is built.
        filled.replace("{state}", state).replace("{lower}", state.toLower());
        QCOMPARE(router->handleCallback(callback(filled)), taken);
        if (taken) {
            QVERIFY(waitFor(token));
            QCOMPARE(failureOf(token), failure);
            QVERIFY(!router->isExpecting(state));
        } else {
            // Gives the flow a moment to react wrongly, then confirms it is still waiting.
            QTest::qWait(50);
            QVERIFY(!token.isFinished());
            QVERIFY(router->isExpecting(state));
            QVERIFY(!log.contains(filled)); // the address may carry a code
            // Cancelling ends the refused rows' flow, so every row's future finishes.
            signIn->cancel(QStringLiteral("Custom"));
            QVERIFY(waitFor(token));
            QCOMPARE(failureOf(token), "Tool execution failed: OAuth authentication was canceled");
        }
        // No row reaches the token exchange. Error rows end before it, and refused rows are
        // cancelled.
        QVERIFY(auth->requestsTo("/token").isEmpty());
        QVERIFY(!signIn->isSigningIn("Custom"));
    }

    void tokenEndpointAnswers_data()
    {
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<QString>("failure");
        // The exchange's own message, with its own prefix, is nested inside this outer one.
        const QString prefix = QStringLiteral("Tool execution failed: Failed to exchange code for token: ");
        QTest::newRow("400") << HttpFake::Reply::json("{\"error\":\"invalid_grant\"}", 400)
                             << prefix + "Tool execution failed: Token exchange failed (HTTP 400): {\"error\":\"invalid_grant\"}";
        // A body that does not decode as UTF-8 is shown as "Unknown error".
        QTest::newRow("500 not UTF-8") << HttpFake::Reply::text("\xff\xfe", 500)
                                       << prefix + "Tool execution failed: Token exchange failed (HTTP 500): Unknown error";
        // A success status may carry a secret: its body is only counted.
        const QByteArray created = "{\"access_token\":\"t\"}";
        QTest::newRow("201 with a token")
            << HttpFake::Reply::json(created, 201)
            << prefix + QStringLiteral("Tool execution failed: Token exchange failed (HTTP 201): <%1 bytes not shown>").arg(created.size());
        // Any success body lacking a text access_token in a JSON object is reported by its size
        // alone.
        const QString invalid =
            prefix + QStringLiteral("Tool execution failed: Invalid token response: no access_token text in a JSON object (%1 bytes)");
        // A form-encoded body, a numeric token, an array and an empty body. Each row is named
        // after its body.
        for (const QByteArray &body : {QByteArray("access_token=t"), QByteArray("{\"access_token\":12}"), QByteArray("[]"),
                                       QByteArray()})
            QTest::newRow(body.isEmpty() ? "empty" : body.constData()) << HttpFake::Reply::json(body) << invalid.arg(body.size());
        HttpFake::Reply slow = HttpFake::Reply::json("{\"access_token\":\"late\"}");
        // 3000 ms is well past the 500 ms time-out this test sets.
        slow.delayMs = 3000;
        QTest::newRow("slower than the time-out") << slow << prefix + "The request timed out.";
        // Never silent for long, yet never done in time.
        HttpFake::Reply trickle = HttpFake::Reply::json("{\"access_token\":\"late-token-value\"}");
        // One byte every 100 ms: no gap comes near 500 ms, yet the 35-byte body alone takes over
        // three seconds. The time-out therefore bounds the whole request, not just silence.
        trickle.chunkBytes = 1;
        trickle.chunkDelayMs = 100;
        QTest::newRow("trickling past the time-out") << trickle << prefix + "The request timed out.";
        HttpFake::Reply dropped;
        dropped.dropConnection = true;
        // The network's wording for a dropped connection varies, so '*' marks that only the prefix
        // is fixed.
        QTest::newRow("connection dropped") << dropped << prefix + "*";
    }
    void tokenEndpointAnswers()
    {
        QFETCH(HttpFake::Reply, reply);
        QFETCH(QString, failure);
        MCPOAuthTiming timing;
        // All rows share a 500 ms request time-out, which the slow and trickling rows exceed.
        timing.requestTimeoutMs = 500;
        makeSignIn(timing);
        routeWorkingServer();
        auth->route("POST", "/token", reply);

        McpLogCapture log;
        const QFuture<QString> token = signIn->authorize(server(QStringLiteral("Custom"), auth->url("/sse")));
        const QString state = queryValue(waitForBrowser(), "state");
        QVERIFY(router->handleCallback(callback("code=the-code&state=" + state)));
        QVERIFY(waitFor(token));
        if (failure.endsWith('*')) // the network's own words
            QVERIFY2(failureOf(token).startsWith(failure.chopped(1)), qPrintable(failureOf(token)));
        else
            QCOMPARE(failureOf(token), failure);
        // "late" also catches any part of the late token values.
        QVERIFY(!log.contains("the-code"));
        QVERIFY(!log.contains("late"));
    }

    // Addresses that would carry the code or the token in clear are refused
    // before anything is sent to them or the browser opens.
    void plainHttpRefused_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("authorize");
        QTest::addColumn<QString>("token");
        // An http server address is refused before discovery. In the other rows {fake} becomes the
        // fake's address, so only one endpoint is plain http to a remote host.
        QTest::newRow("the server") << "http://mcp.example.com/sse" << QString() << QString();
        QTest::newRow("the authorize endpoint") << QString() << "http://auth.example.com/authorize" << "{fake}/token";
        QTest::newRow("the token endpoint") << QString() << "{fake}/authorize" << "http://auth.example.com/token";
    }
    void plainHttpRefused()
    {
        QFETCH(QString, server);
        QFETCH(QString, authorize);
        QFETCH(QString, token);
        routeWorkingServer();
        const QString fake = auth->url().toString();
        QFuture<QString> result;
        // The column named server hides the helper, hence ::server. The server row goes through
        // authorize, and the others call performOAuthFlow with the endpoints directly.
        if (!server.isEmpty())
            result = signIn->authorize(::server(QStringLiteral("Custom"), QUrl(server)));
        else
            result = signIn->performOAuthFlow(authorize.replace("{fake}", fake), token.replace("{fake}", fake),
                                              QStringLiteral("Custom"));
        QVERIFY(waitFor(result));
        QVERIFY2(failureOf(result).contains("OAuth sign-in needs https addresses"), qPrintable(failureOf(result)));
        // Refusal happens before any request and before the browser opens.
        QVERIFY(opener->opened.isEmpty());
        QVERIFY(auth->requests().isEmpty());
    }

    // A flow ends by time-out, by cancelling, by a newer one for the same
    // server, or with the sign-in itself (the session ends); its redirect is
    // then refused.
    void flowEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("failure");
        QTest::newRow("time-out") << "time-out" << "Tool execution failed: OAuth authentication timed out";
        QTest::newRow("cancel") << "cancel" << "Tool execution failed: OAuth authentication was canceled";
        QTest::newRow("a newer flow") << "again" << "Tool execution failed: OAuth authentication was canceled";
        QTest::newRow("the session ends") << "destroy" << "Tool execution failed: OAuth authentication was canceled";
    }
    void flowEnds()
    {
        QFETCH(QString, how);
        QFETCH(QString, failure);
        MCPOAuthTiming timing;
        // Only the time-out row gets the 400 ms flow limit; the others use the default timing.
        timing.flowTimeoutMs = 400;
        makeSignIn(how == "time-out" ? timing : MCPOAuthTiming());
        routeWorkingServer();
        const QFuture<QString> token = signIn->authorize(server(QStringLiteral("Custom"), auth->url("/sse")));
        const QString state = queryValue(waitForBrowser(), "state");
        QVERIFY(!state.isEmpty());

        QFuture<QString> newer;
        if (how == "cancel")
            signIn->cancel(QStringLiteral("Custom"));
        else if (how == "again")
            newer = signIn->authorize(server(QStringLiteral("Custom"), auth->url("/sse")));
        else if (how == "destroy")
            makeSignIn();
        QVERIFY(waitFor(token, 5000));
        QCOMPARE(failureOf(token), failure);
        // Once a flow has ended, its state is gone from the router and its redirect is refused.
        QVERIFY(!router->handleCallback(callback("code=c&state=" + state)));
        QVERIFY(auth->requestsTo("/token").isEmpty());
        // The newer flow for the same name opened a second browser address and still completes
        // normally.
        if (how == "again") {
            const QString second = queryValue(waitForBrowser(2), "state");
            QVERIFY(router->handleCallback(callback("code=c&state=" + second)));
            QVERIFY(waitFor(newer));
            QCOMPARE(newer.result(), "secret-token-xyz");
        }
    }

    void browserThatDoesNotOpen()
    {
        // An opener that reports failure to open anything.
        struct NoBrowser : UrlOpener {
            bool openUrl(const QUrl &) override { return false; }
        } none;
        routeWorkingServer();
        MCPOAuthSignIn withoutBrowser(*router, none);
        const QFuture<QString> token = withoutBrowser.authorize(server(QStringLiteral("Custom"), auth->url("/sse")));
        QVERIFY(waitFor(token));
        // A browser that will not open ends the flow at once, with no exchange and no flow left
        // waiting.
        QCOMPARE(failureOf(token), "Tool execution failed: Failed to start OAuth authentication session");
        QVERIFY(!withoutBrowser.isSigningIn("Custom"));
        QVERIFY(auth->requestsTo("/token").isEmpty());
    }

    // Two servers at once: each redirect reaches its own flow.
    void twoFlowsAtOnce()
    {
        routeWorkingServer();
        const QFuture<QString> first = signIn->authorize(server(QStringLiteral("One"), auth->url("/sse")));
        const QString firstState = queryValue(waitForBrowser(1), "state");
        const QFuture<QString> second = signIn->authorize(server(QStringLiteral("Two"), auth->url("/sse")));
        const QString secondState = queryValue(waitForBrowser(2), "state");
        QVERIFY(firstState != secondState);
        // The redirects arrive in reverse order: each is routed by its state, not by arrival.
        QVERIFY(router->handleCallback(callback("error=access_denied&state=" + secondState)));
        QVERIFY(router->handleCallback(callback("code=c&state=" + firstState)));
        QVERIFY(waitFor(first));
        QVERIFY(waitFor(second));
        QCOMPARE(first.result(), "secret-token-xyz");
        QCOMPARE(failureOf(second), "Tool execution failed: OAuth error: access_denied");
    }

    // With two sign-ins waiting, a refusal without a state could belong to
    // either: it is refused, and both go on.
    void stateLessErrorWithTwoFlowsIsRefused()
    {
        routeWorkingServer();
        const QFuture<QString> first = signIn->authorize(server(QStringLiteral("One"), auth->url("/sse")));
        const QString firstState = queryValue(waitForBrowser(1), "state");
        const QFuture<QString> second = signIn->authorize(server(QStringLiteral("Two"), auth->url("/sse")));
        const QString secondState = queryValue(waitForBrowser(2), "state");
        McpLogCapture log;
        // With two flows waiting, a stateless error is refused and logged, and both states stay
        // expected.
        QVERIFY(!router->handleCallback(callback("error=access_denied")));
        QVERIFY(log.contains("Refused an OAuth callback without a state"));
        QVERIFY(router->isExpecting(firstState));
        QVERIFY(router->isExpecting(secondState));
        QVERIFY(router->handleCallback(callback("code=c&state=" + firstState)));
        QVERIFY(waitFor(first));
        QCOMPARE(first.result(), "secret-token-xyz");
        QVERIFY(!second.isFinished());
        // Ends the second flow, which is still waiting, before cleanup.
        signIn->cancel(QStringLiteral("Two"));
    }

    // A server's own address decides whether a provider's known endpoints
    // stand in for missing metadata, never its name.
    void providerEndpointsByHost_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("authorize"); // empty: none
        // The provider's origin, with path and query removed, prefixes its known endpoints.
        const QString sentry = ::Endpoints::mcpSentry().adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
        const QString linear = ::Endpoints::mcpLinear().adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
        QTest::newRow("Sentry's server") << ::Endpoints::mcpSentry().toString() << sentry + "/oauth/authorize";
        // Writing out the default https port still matches.
        QTest::newRow("Sentry's server, its port written out")
            << "https://" + ::Endpoints::mcpSentry().host() + ":443/v1/sse" << sentry + "/oauth/authorize";
        // Upper-casing the whole address and changing the path still match, since only scheme,
        // host and port decide.
        QTest::newRow("Linear's host in capitals, another path")
            << ::Endpoints::mcpLinear().toString().toUpper().replace("/SSE", "/v2/sse") << linear + "/authorize";
        // A different port, the host in the path, or the host as a prefix of another name each
        // fail the exact host match.
        QTest::newRow("another host") << "https://mcp.example.com/sse" << "";
        QTest::newRow("the provider's host, another port")
            << "https://" + ::Endpoints::mcpSentry().host() + ":8443/sse" << "";
        QTest::newRow("the provider's host in the path") << "https://evil.example/" + ::Endpoints::mcpSentry().host() + "/sse"
                                                         << "";
        QTest::newRow("the provider's host as a prefix")
            << "https://" + ::Endpoints::mcpSentry().host() + ".evil.example/sse" << "";
    }
    void providerEndpointsByHost()
    {
        QFETCH(QString, server);
        QFETCH(QString, authorize);
        const std::optional<MCPOAuthEndpoints> endpoints = MCPOAuthSignIn::knownProviderEndpoints(QUrl(server));
        QCOMPARE(endpoints.has_value(), !authorize.isEmpty());
        if (endpoints)
            QCOMPARE(endpoints->authorizationEndpoint, authorize);
    }

    // A server of the user's named like a provider, without metadata: the
    // browser goes to the server's own address, never to the provider's
    // consent page.
    void aServerNamedLikeAProviderSignsInAtItsOwnAddress()
    {
        // No metadata is routed, so the endpoints are derived from /sse on the fake even though
        // the name matches a provider.
        auth->route("POST", "/register", HttpFake::Reply::json("{\"client_id\":\"client-7\"}", 201));
        const QFuture<QString> token = signIn->authorize(server(QStringLiteral("linear"), auth->url("/sse")));
        const QUrl browser = waitForBrowser();
        QCOMPARE(browser.host(), auth->url().host());
        QCOMPARE(browser.port(), auth->url().port());
        QCOMPARE(browser.path(), QStringLiteral("/authorize"));
        // Registration was attempted at the fake's own origin.
        QCOMPARE(auth->requestsTo("/register").size() >= 1, true);
        // Ends the waiting flow so its future finishes.
        signIn->cancel(QStringLiteral("linear"));
        QVERIFY(waitFor(token));
    }

    // A token the server hands out with a line break or another control
    // character is refused as an integration's key is: the sign-in fails and
    // says why, nothing is stored, and no request to the server carries it.
    void tokenWithControlCharactersIsRefused_data()
    {
        QTest::addColumn<QString>("token");
        // Each row is named after what its secret contains.
        for (const auto &[what, secret] : unusableSecrets())
            QTest::newRow(what) << secret;
    }
    void tokenWithControlCharactersIsRefused()
    {
        QFETCH(QString, token);
        routeWorkingServer();
        auth->route("POST", "/token",
                    HttpFake::Reply::json(QJsonDocument(QJsonObject{{"access_token", token}, {"token_type", "bearer"}})
                                              .toJson(QJsonDocument::Compact)));
        // ServiceRig provides a service with an inspectable store. The sign-in handed to it
        // becomes its authorization provider.
        ServiceRig rig;
        rig.service->setAuthorizationProvider(std::make_unique<MCPOAuthSignIn>(*router, *opener));
        const MCPRemoteConfig config = ServiceRig::server(QStringLiteral("Tracker"), auth->url("/sse"), true);
        McpLogCapture log;

        const QFuture<QString> signedIn = rig.service->handleOAuthAuthentication(config);
        // The token endpoint returns the unusable token after this redirect.
        QVERIFY(router->handleCallback(callback("code=c&state=" + queryValue(waitForBrowser(), "state"))));
        QVERIFY(waitFor(signedIn));
        QCOMPARE(failureOf(signedIn), QStringLiteral("Tool execution failed: The server's access token contains a line "
                                                     "break or another control character, so it was not stored"));
        // The refused token leaves the store empty, and the log names only the server.
        QVERIFY(rig.store->items.isEmpty());
        QVERIFY(log.contains(QStringLiteral("Refused the OAuth access token for Tracker")));

        // Connecting signs in again, and the stream is never asked for with it.
        const QFuture<void> connected = rig.service->connectToIntegration(config);
        // Connecting starts a second sign-in, so the browser's second address carries the new
        // state.
        QVERIFY(router->handleCallback(callback("code=c&state=" + queryValue(waitForBrowser(2), "state"))));
        QVERIFY(waitFor(connected));
        QCOMPARE(failureOf(connected),
                 QStringLiteral("Tool execution failed: Authentication failed. Please try connecting again to re-authenticate."));
        // The stream endpoint is never requested, since connecting stops once authentication
        // fails.
        QVERIFY(auth->requestsTo("/sse").isEmpty());
        QVERIFY(rig.store->items.isEmpty());
    }

    // However the sign-in ends without a token, the connect fails, the
    // server no longer shows as connecting, and nothing is stored. A sign-in
    // the user cancelled is no failure of the server: its status is untouched.
    void connectingEndsWithTheSignIn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("statusRecorded");
        // Every non-cancel row reports this generic failure, not the sign-in's own message.
        const QString authFailed =
            "Tool execution failed: Authentication failed. Please try connecting again to re-authenticate.";
        // A cancel passes through with its own message and records no connection status.
        QTest::newRow("cancelled") << "cancel" << "Tool execution failed: OAuth authentication was canceled" << false;
        QTest::newRow("timed out") << "time-out" << authFailed << true;
        QTest::newRow("access denied") << "deny" << authFailed << true;
        QTest::newRow("token refused") << "refuse" << authFailed << true;
    }
    void connectingEndsWithTheSignIn()
    {
        QFETCH(QString, how);
        QFETCH(QString, failure);
        QFETCH(bool, statusRecorded);
        routeWorkingServer();
        if (how == "refuse")
            auth->route("POST", "/token", HttpFake::Reply::json("{\"error\":\"invalid_grant\"}", 400));
        MCPOAuthTiming timing;
        if (how == "time-out")
            timing.flowTimeoutMs = 300;
        ServiceRig rig;
        rig.service->setAuthorizationProvider(std::make_unique<MCPOAuthSignIn>(*router, *opener, timing));
        const MCPRemoteConfig config = ServiceRig::server(QStringLiteral("Tracker"), auth->url("/sse"), true);

        const QFuture<void> connected = rig.service->connectToIntegration(config);
        const QString state = queryValue(waitForBrowser(), "state");
        // While the browser step waits, the server shows as connecting.
        QCOMPARE(rig.service->isConnectingList(), QStringList{"Tracker"});
        // The time-out row sends no redirect and simply waits for the limit.
        if (how == "cancel")
            rig.service->cancelOAuthAuthentication(QStringLiteral("Tracker"));
        else if (how == "deny")
            QVERIFY(router->handleCallback(callback("error=access_denied&state=" + state)));
        else if (how == "refuse")
            QVERIFY(router->handleCallback(callback("code=c&state=" + state)));
        QVERIFY(waitFor(connected, 5000));
        QCOMPARE(failureOf(connected), failure);
        // A status is recorded for every row except the cancelled one.
        QCOMPARE(rig.service->connectionStatus().contains("Tracker"), statusRecorded);
        QVERIFY(rig.service->isConnectingList().isEmpty());
        QVERIFY(rig.store->items.isEmpty());
        // However the sign-in ended, its state is no longer expected by the router.
        QVERIFY(!router->isExpecting(state));
    }
};

// Runs without a GUI application. The Qt event loop still lets waitForBrowser and the futures make
// progress.
QTEST_GUILESS_MAIN(MCPOAuthSignInTest)
#include "tst_mcpoauthsignin.moc"
