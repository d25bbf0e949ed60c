#pragma once

// The loopback stand-ins of the four outside APIs (tests/peers/service-apis.js)
// and a registry holding the eighteen service tools over a secret store in
// memory.

#include "account/keychainmanager.h"
#include "agent/localtoolmanager.h"
#include "futures.h"
#include "memorysecretstore.h"
#include "peerprocess.h"
#include "testpaths.h"
#include "tools/serviceclient.h"
#include "tools/servicetools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <chrono>

// One service's fake, with its base address put in the environment.
class ServiceFake
{
public:
    ServiceFake(const QString &service, const char *environmentVariable) : m_variable(environmentVariable)
    {
        m_started = m_peer.start(QStringLiteral("service-apis.js"), {service});
        if (m_started)
            qputenv(m_variable, m_peer.url().toString().toUtf8());
    }
    ~ServiceFake() { qunsetenv(m_variable); }

    // Points the tools at another address until the fake's own is put back.
    void pointAt(const QByteArray &address) { qputenv(m_variable, address); }
    void pointAtFake() { qputenv(m_variable, m_peer.url().toString().toUtf8()); }

    bool started() const { return m_started; }
    PeerProcess &peer() { return m_peer; }

    // Scripts the answer to one path (see the fake's command list).
    bool answer(QJsonObject answer)
    {
        answer.insert(QStringLiteral("cmd"), QStringLiteral("answer"));
        return m_peer.command(answer);
    }
    bool answerJson(const QString &path, const QJsonValue &json, int status = 200, bool once = true)
    {
        return answer({{"path", path}, {"json", json}, {"status", status}, {"once", once}});
    }
    void reset()
    {
        m_peer.command({{"cmd", "clear"}});
        m_peer.clearEvents();
    }

    QList<QJsonObject> requests() const { return m_peer.eventsOf(QStringLiteral("request")); }
    // Every request the fake has seen so far, once it has reported them all:
    // for telling that something was not sent.
    QList<QJsonObject> requestsSoFar()
    {
        if (!m_peer.command({{"cmd", "ping"}}))
            qFatal("the service fake did not answer");
        return requests();
    }
    // The n-th request (from 0), waiting for it when it has not been seen yet.
    QJsonObject request(int n = 0)
    {
        QDeadlineTimer deadline(5000);
        while (requests().size() <= n && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QList<QJsonObject> seen = requests();
        return n < seen.size() ? seen.at(n) : QJsonObject();
    }

private:
    QByteArray m_variable;
    PeerProcess m_peer;
    bool m_started = false;
};

struct ServiceFakes
{
    ServiceFake brave{QStringLiteral("brave"), "LUMENQUAY_BRAVE_URL"};
    ServiceFake resend{QStringLiteral("resend"), "LUMENQUAY_RESEND_URL"};
    ServiceFake firecrawl{QStringLiteral("firecrawl"), "LUMENQUAY_FIRECRAWL_URL"};
    ServiceFake notion{QStringLiteral("notion"), "LUMENQUAY_NOTION_URL"};

    bool started() const { return brave.started() && resend.started() && firecrawl.started() && notion.started(); }
    void reset()
    {
        for (ServiceFake *fake : {&brave, &resend, &firecrawl, &notion})
            fake->reset();
    }
    ServiceFake &of(const QString &service)
    {
        if (service == QLatin1String("brave"))
            return brave;
        if (service == QLatin1String("resend"))
            return resend;
        if (service == QLatin1String("firecrawl"))
            return firecrawl;
        return notion;
    }
};

// The registry of a session with the service tools, its own secret store and
// the keys of all four integrations.
struct ToolRig
{
    explicit ToolRig(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        auto memory = std::make_unique<MemorySecretStore>();
        store = memory.get();
        keychain = std::make_unique<KeychainManager>(std::move(memory), QStringLiteral("LumenquayToolsTest"));
        registry = std::make_unique<LocalToolManager>(*keychain);
        registry->registerTools(serviceTools(*keychain, std::make_shared<ServiceClient>(timeout)));
        for (const auto &[integration, key] : {std::pair{"brave-search", "BSA-test-key"}, std::pair{"resend", "re_test_key"},
                                               std::pair{"firecrawl", "fc-test-key"}, std::pair{"notion", "secret_test"}})
            keychain->saveAPIKey(QString::fromLatin1(key), QString::fromLatin1(integration));
    }

    LocalToolResult run(const QString &tool, const QVariantMap &parameters)
    {
        const QFuture<LocalToolResult> future = registry->executeTool(tool, parameters);
        if (!waitFor(future, 30000) || future.resultCount() != 1)
            qFatal("the run of %s did not end with one result", qPrintable(tool));
        return future.result();
    }

    MemorySecretStore *store = nullptr;
    std::unique_ptr<KeychainManager> keychain;
    std::unique_ptr<LocalToolManager> registry;
};

inline QJsonValue toolFixture(const QString &name)
{
    QFile file(TestPaths::data(QStringLiteral("tools/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("test data %s is not JSON", qPrintable(name));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// A JSON text as the agent's arguments arrive. (Addresses in raw literals
// are written https:\/\/...: moc reads a "//" inside a raw literal as a comment.)
inline QVariantMap arguments(const char *json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

inline QJsonObject headersOf(const QJsonObject &request) { return request.value("headers").toObject(); }
inline QJsonObject bodyOf(const QJsonObject &request) { return request.value("json").toObject(); }
