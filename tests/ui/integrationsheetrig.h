/*
 * Gives integration-sheet tests a keychain and configuration over an in-memory secret store whose
 * failures they script. ScriptedSecretStore counts write attempts, fails add and update for
 * accounts in refusedWrites and remove for accounts in refusedDeletes, and while available is
 * false fails reads, writes and removals alike; otherwise it defers to MemorySecretStore.
 * IntegrationSheetRig keeps a raw pointer to that store while the keychain owns it, and uses the
 * configuration's catalogue to look up or add integration entries.
 */
#pragma once

#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "memorysecretstore.h"

#include <QSet>
#include <memory>

// A secret store in memory that refuses to write or delete chosen items and
// can play a session without any Secret Service.
class ScriptedSecretStore : public MemorySecretStore
{
public:
    // Both sets match on the account only, so a refused account is refused under every service.
    QSet<QString> refusedWrites;
    QSet<QString> refusedDeletes;
    bool available = true;
    // Counts every add and update call, refused or not, so a test can tell an attempt from a
    // stored value.
    int writes = 0;

    Status add(const QString &service, const QString &account, const QByteArray &data) override
    {
        ++writes;
        if (!available || refusedWrites.contains(account))
            return Status::Failure;
        return MemorySecretStore::add(service, account, data);
    }
    Status update(const QString &service, const QString &account, const QByteArray &data) override
    {
        ++writes;
        if (!available || refusedWrites.contains(account))
            return Status::Failure;
        return MemorySecretStore::update(service, account, data);
    }
    Status read(const QString &service, const QString &account, QByteArray *data) override
    {
        if (!available)
            return Status::Failure;
        return MemorySecretStore::read(service, account, data);
    }
    Status remove(const QString &service, const QString &account) override
    {
        if (!available || refusedDeletes.contains(account))
            return Status::Failure;
        return MemorySecretStore::remove(service, account);
    }
    bool isAvailable() override { return available; }

    // Keyed by account alone and decoded as UTF-8; two services with the same account give one
    // entry, the later one in the map's order winning.
    QMap<QString, QString> stored() const
    {
        QMap<QString, QString> values;
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            values.insert(it.key().second, QString::fromUtf8(it.value()));
        return values;
    }
};

// The keyring and configuration of one test: the built-in catalogue over a
// scripted store, settings cleared.
struct IntegrationSheetRig
{
    ScriptedSecretStore *store = nullptr;
    std::unique_ptr<KeychainManager> keychain;
    std::unique_ptr<ConfigurationManager> configuration;

    IntegrationSheetRig()
    {
        QSettings().clear();
        auto owned = std::make_unique<ScriptedSecretStore>();
        // The pointer is taken before the store is moved into the keychain, and stays valid as
        // long as the keychain owns it.
        store = owned.get();
        keychain = std::make_unique<KeychainManager>(std::move(owned), QStringLiteral("LumenquaySheetTest"));
        configuration = std::make_unique<ConfigurationManager>(*keychain);
    }

    IntegrationItem item(const QString &name) const
    {
        // The first entry with this name is returned; with no match the result is a
        // default-constructed item.
        for (const IntegrationItem &entry : configuration->integrationsConfig().integrations) {
            if (entry.name == name)
                return entry;
        }
        return {};
    }

    // Adds an entry to the catalogue (names the built-in one lacks).
    IntegrationItem addToCatalogue(const QString &name, AuthenticationType authType = AuthenticationType::apiKey)
    {
        IntegrationItem entry;
        entry.name = name;
        // Every added entry requires an API key; only the authentication type can be chosen.
        entry.requiresAPIKey = true;
        entry.authType = authType;
        // The whole configuration is copied, extended and set back; adding a name already present
        // makes a second entry, and item() still returns the first.
        IntegrationsConfig config = configuration->integrationsConfig();
        config.integrations.append(entry);
        configuration->setIntegrationsConfig(config);
        return entry;
    }
};
