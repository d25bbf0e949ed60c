/*
 * Builds an MCPRemoteService over a KeychainManager whose secrets live in a MemorySecretStore, for
 * tests against remote servers. The constructor creates the store and the keychain, then make()
 * creates the service. Calling make() again replaces only the service, so secrets written through
 * the keychain carry over. Each tools-changed callback adds one to toolChanges. connect() and
 * waitForTools() block the test until a connection future finishes or discovery settles.
 */
#pragma once

#include "account/keychainmanager.h"
#include "agent/localtool.h"
#include "mcp/mcpremoteservice.h"

#include "futures.h"
#include "mcptesthelpers.h"
#include "memorysecretstore.h"

#include <QDateTime>
#include <QSettings>
#include <QUuid>
#include <memory>

// A remote-server service over a secret store in memory, with short timings,
// that counts the tool-change callbacks.
struct ServiceRig
{
    std::unique_ptr<KeychainManager> keychain;
    // Points into the store that keychain owns after the move, so it is valid only while keychain
    // lives.
    MemorySecretStore *store = nullptr;
    std::unique_ptr<MCPRemoteService> service;
    int toolChanges = 0;

    explicit ServiceRig(MCPRemoteService::Timing timing = quick())
    {
        auto memory = std::make_unique<MemorySecretStore>();
        store = memory.get();
        keychain = std::make_unique<KeychainManager>(std::move(memory), QStringLiteral("LumenquayMcpTest"));
        make(timing);
    }

    void make(MCPRemoteService::Timing timing = quick())
    {
        // Resetting first destroys the old service before the new one is built over the same
        // keychain.
        service.reset();
        service = std::make_unique<MCPRemoteService>(*keychain, timing);
        service->setOnToolsChanged([this] { ++toolChanges; });
    }

    static MCPRemoteService::Timing quick()
    {
        MCPRemoteService::Timing timing;
        // An hour between health checks keeps them out of a test's run.
        timing.healthIntervalMs = 3600 * 1000;
        timing.listToolsTimeoutMs = 2000;
        timing.pollAttempts = 3;
        timing.pollIntervalMs = 50;
        return timing;
    }

    static MCPRemoteConfig server(const QString &name, const QUrl &url, bool requiresAuth = false)
    {
        return MCPRemoteConfig{QUuid::createUuid(), name, url.toString(), requiresAuth, QStringLiteral("test server"),
                               true, QDateTime::currentDateTimeUtc()};
    }

    // Connects and waits for the outcome; the failure's description, or empty.
    QString connect(const MCPRemoteConfig &config, int timeoutMs = 15000)
    {
        const QFuture<void> connected = service->connectToIntegration(config);
        // A non-empty text here keeps a timeout apart from success, which returns an empty string.
        if (!waitFor(connected, timeoutMs))
            return QStringLiteral("(still waiting)");
        return failureOf(connected);
    }

    // Waits until discovery has replaced the placeholder.
    bool waitForTools(const QString &name, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        auto settled = [&] {
            const QStringList names = service->availableTools().value(name);
            return !names.isEmpty() && names != QStringList{MCPRemoteService::connectingPlaceholder(name)};
        };
        while (!settled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return settled();
    }

    QStringList identifiers() const
    {
        QStringList ids;
        for (const auto &tool : service->remoteTools())
            ids.append(tool->identifier());
        return ids;
    }
};
