/*
 * Helpers for the account tests. BackendFixture starts a loopback HttpFake, points
 * LUMENQUAY_BACKEND_URL at it, empties its own Secret Service collection and caps the client's
 * transfers at 1500 ms. The free functions build canned replies from test data, a dropped
 * connection or a delayed answer, find a port nobody listens on, and block on futures.
 */
#pragma once

#include "account/backendclient.h"
#include "account/keychainmanager.h"
#include "futures.h"
#include "httpfake.h"
#include "platform/libsecretstore.h"
#include "testpaths.h"

#include <QFile>
#include <QtTest>

// A loopback backend, the backend address pointing at it, and a secret store of
// the test's own on the test environment's Secret Service.
class BackendFixture
{
public:
    explicit BackendFixture(const QString &serviceName)
        : keychain(std::make_unique<LibsecretStore>(), serviceName)
    {
        if (!fake.listen())
            qFatal("the HTTP fake cannot listen");
        // Set only after listen() succeeds, because the URL carries the port the fake was given.
        qputenv("LUMENQUAY_BACKEND_URL", fake.url().toString().toUtf8());
        if (!keychain.deleteAllAPIKeys())
            qFatal("the test environment's Secret Service is not reachable");
        // slow(4000) replies outlast this limit, which is how the tests produce timeouts.
        client.setTransferTimeoutMs(1500);
    }

    // The members are built in declaration order, so the fake listens before the keychain and
    // client exist.
    HttpFake fake;
    KeychainManager keychain;
    BackendClient client;
};

inline QByteArray accountData(const QString &name)
{
    QFile file(TestPaths::data(QStringLiteral("account/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return file.readAll();
}

inline HttpFake::Reply jsonFile(const QString &name, int status = 200)
{
    return HttpFake::Reply::json(accountData(name), status);
}

inline HttpFake::Reply dropped()
{
    HttpFake::Reply reply;
    reply.dropConnection = true;
    return reply;
}

inline HttpFake::Reply slow(int delayMs)
{
    HttpFake::Reply reply = HttpFake::Reply::json("{}");
    reply.delayMs = delayMs;
    return reply;
}

// An address where nothing listens.
inline QUrl closedPort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. The server closes when it leaves scope, so
    // nothing is listening on that port afterwards.
    server.listen(QHostAddress::LocalHost, 0);
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
}

template <typename T>
T await(const QFuture<T> &future)
{
    // qFatal ends the whole test run instead of failing one test, so a hung future cannot stall
    // the run.
    if (!waitFor(future))
        qFatal("a future did not finish");
    if constexpr (!std::is_void_v<T>)
        return future.result();
}
