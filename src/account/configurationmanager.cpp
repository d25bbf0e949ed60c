/*
 * Keeps the list of integrations with each one's enabled flag and API key, storing enabled names
 * in QSettings and keys in the keychain. The constructor starts from the default integrations and
 * loads at once. An item needing a key stays enabled only when the keychain returns a non-empty
 * one. Every change copies the config, edits the copy and passes it to setIntegrationsConfig,
 * which signals only on a real difference. saveConfiguration then persists the enabled names and
 * passes them to the callback and the integrationsChanged signal.
 */
#include "account/configurationmanager.h"

#include "account/integrationkeychain.h"
#include "account/keychainmanager.h"
#include "platform/processwide.h"

#include <QDateTime>
#include <QSettings>

namespace {
const QString enabledIntegrationsKey = QStringLiteral("enabledIntegrations");
const QString lastSyncDateKey = QStringLiteral("lastSyncDate");
} // namespace

ConfigurationManager::ConfigurationManager(KeychainManager &keychain, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_integrationsConfig{IntegrationsConfig::defaultIntegrations()}
{
    loadConfiguration();
}

ConfigurationManager &ConfigurationManager::shared()
{
    // A function-local static, so it is built on the first call, with initialisation made
    // thread-safe by C++ rules, and the same instance is returned after that.
    static ConfigurationManager *instance = adoptedByApplication(new ConfigurationManager(KeychainManager::shared()));
    return *instance;
}

ConfigurationManager *ConfigurationManager::create(QQmlEngine *, QJSEngine *)
{
    // QML receives the shared instance, not a new one.
    return sharedForQml(shared());
}

QString ConfigurationManager::keyId(const QString &integrationName)
{
    // Keychain entries are keyed by the integration's name, so items with the same name share one
    // key.
    return IntegrationKeychain::serviceName(integrationName);
}

void ConfigurationManager::setIntegrationsConfig(const IntegrationsConfig &config)
{
    // No signal fires when the new config compares equal, e.g. on a load that changes nothing.
    if (m_integrationsConfig == config)
        return;
    m_integrationsConfig = config;
    Q_EMIT integrationsConfigChanged();
}

QVariantList ConfigurationManager::integrationsVariant() const
{
    QVariantList items;
    for (const IntegrationItem &item : m_integrationsConfig.integrations)
        items.append(QVariant::fromValue(item));
    return items;
}

qsizetype ConfigurationManager::indexOf(const IntegrationItem &item) const
{
    const QList<IntegrationItem> &items = m_integrationsConfig.integrations;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Items are matched by id only, so other fields of the passed item may be stale; the
        // result is -1 when no item has that id.
        if (items.at(i).id == item.id)
            return i;
    }
    return -1;
}

void ConfigurationManager::loadConfiguration()
{
    const QStringList enabledNames = QSettings().value(enabledIntegrationsKey).toStringList();
    IntegrationsConfig config = m_integrationsConfig;
    for (IntegrationItem &item : config.integrations) {
        // E.g. an item named in settings that needs a key but has none, or an empty one, ends up
        // disabled with no apiKey.
        bool enabled = enabledNames.contains(item.name);
        std::optional<QString> apiKey;
        if (item.requiresAPIKey) {
            apiKey = m_keychain.getAPIKey(keyId(item.name));
            if (!apiKey || apiKey->isEmpty()) {
                enabled = false;
                apiKey.reset();
            }
        }
        item.isEnabled = enabled;
        item.apiKey = apiKey;
    }
    setIntegrationsConfig(config);
}

void ConfigurationManager::saveConfiguration()
{
    QStringList enabledNames;
    for (const IntegrationItem &item : std::as_const(m_integrationsConfig.integrations)) {
        if (item.isEnabled)
            enabledNames.append(item.name);
    }
    QSettings settings;
    settings.setValue(enabledIntegrationsKey, enabledNames);
    // lastSyncDate is written here but not read anywhere in this file.
    settings.setValue(lastSyncDateKey, QDateTime::currentDateTime());
    settings.sync();

    // The callback runs before the signal, and both get the same names.
    if (m_onIntegrationsChange)
        m_onIntegrationsChange(enabledNames);
    Q_EMIT integrationsChanged(enabledNames);
}

bool ConfigurationManager::setAPIKey(const std::optional<QString> &apiKey, const IntegrationItem &item)
{
    // An absent or empty key skips the check and the save, so the item is enabled with whatever
    // key is already stored. A non-empty key must pass isUsableKey and be saved, or false is
    // returned with nothing changed.
    if (apiKey && !apiKey->isEmpty()
        && (!IntegrationKeychain::isUsableKey(*apiKey) || !m_keychain.saveAPIKey(*apiKey, keyId(item.name))))
        return false;
    const qsizetype index = indexOf(item);
    // The key may already be saved when the item is not found.
    if (index < 0)
        return false;
    IntegrationsConfig config = m_integrationsConfig;
    // The key reaches the item's apiKey at the next load.
    config.integrations[index].isEnabled = true;
    setIntegrationsConfig(config);
    saveConfiguration();
    return true;
}

bool ConfigurationManager::removeIntegration(const IntegrationItem &item, bool deleteAPIKey)
{
    // The key is deleted before the lookup, so it is removed even when the item is not in the
    // list.
    if (deleteAPIKey)
        m_keychain.deleteAPIKey(keyId(item.name));
    const qsizetype index = indexOf(item);
    if (index < 0)
        return false;
    IntegrationsConfig config = m_integrationsConfig;
    config.integrations[index].isEnabled = false;
    setIntegrationsConfig(config);
    saveConfiguration();
    return true;
}

bool ConfigurationManager::hasValidAPIKey(const IntegrationItem &item) const
{
    if (item.isComingSoon)
        return false;
    // Items needing no key, or using no authentication, count as valid without a keychain lookup.
    if (!item.requiresAPIKey || item.authType == AuthenticationType::none)
        return true;
    // Any stored key counts here, even an empty one, whereas loadConfiguration disables an item
    // whose key is empty.
    return m_keychain.getAPIKey(keyId(item.name)).has_value();
}

QStringList ConfigurationManager::enabledIntegrationIds() const
{
    QStringList names;
    for (const IntegrationItem &item : m_integrationsConfig.integrations) {
        // Collects names, not ids, of items that are enabled and also have a valid key.
        if (item.isEnabled && hasValidAPIKey(item))
            names.append(item.name);
    }
    return names;
}

void ConfigurationManager::refreshToolConfiguration()
{
    // Does nothing until a local tool manager is set.
    if (!m_localToolManager)
        return;
    // Remote tools are refreshed before the config is generated from the same manager.
    m_localToolManager->refreshRemoteTools();
    const std::optional<QString> toolConfiguration = m_integrationsConfig.generateWebSocketConfig(m_localToolManager);
    // When no config is produced, neither the callback nor the signal fires.
    if (!toolConfiguration)
        return;
    if (m_onToolConfigChange)
        m_onToolConfigChange(*toolConfiguration);
    Q_EMIT toolConfigChanged(*toolConfiguration);
}
