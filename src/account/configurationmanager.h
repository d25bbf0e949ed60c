#pragma once

#include "account/integrationsconfig.h"
#include "account/toolconfigurationsource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class KeychainManager;
class QJSEngine;
class QQmlEngine;

// Which agent integrations the user switched on, and their API keys. The
// enabled names survive a relaunch in the settings ("enabledIntegrations"),
// the keys live in the secret store; the catalogue starts from the built-in one
// at every launch.
//
// Changes are announced twice: to the one installed callback (the call
// controller of the current session replaces it) and as a signal for any
// other listener.
class ConfigurationManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The catalogue items (IntegrationItem gadgets) in catalogue order.
    Q_PROPERTY(QVariantList integrations READ integrationsVariant NOTIFY integrationsConfigChanged)

public:
    using IntegrationsChangeCallback = std::function<void(const QStringList &enabledNames)>;
    using ToolConfigChangeCallback = std::function<void(const QString &toolConfiguration)>;

    // Loads the stored configuration at once. Not default-constructible, so
    // that QML takes the shared instance.
    explicit ConfigurationManager(KeychainManager &keychain, QObject *parent = nullptr);

    static ConfigurationManager &shared();
    static ConfigurationManager *create(QQmlEngine *, QJSEngine *);

    const IntegrationsConfig &integrationsConfig() const { return m_integrationsConfig; }
    void setIntegrationsConfig(const IntegrationsConfig &config);

    // The tool registry of the signed-in session (the agent's LocalToolManager);
    // none before the first session and once that session's registry is gone.
    ToolConfigurationSource *localToolManager() const { return m_localToolManager; }
    void setLocalToolManager(ToolConfigurationSource *manager) { m_localToolManager = manager; }

    void setOnIntegrationsChange(IntegrationsChangeCallback callback) { m_onIntegrationsChange = std::move(callback); }
    void setOnToolConfigChange(ToolConfigChangeCallback callback) { m_onToolConfigChange = std::move(callback); }

    // Re-derives each item's enabled flag and key from the settings and the
    // secret store; an enabled item whose key is missing loads disabled.
    void loadConfiguration();
    // Stores the enabled names (catalogue order) and the date, then announces them.
    void saveConfiguration();
    // Stores the key (when one is given), switches the item on and saves.
    // False when the key cannot be stored (a control character in it counts)
    // or the item is not in the catalogue.
    bool setAPIKey(const std::optional<QString> &apiKey, const IntegrationItem &item);
    // Deletes the stored key when asked, switches the item off and saves.
    bool removeIntegration(const IntegrationItem &item, bool deleteAPIKey);
    bool hasValidAPIKey(const IntegrationItem &item) const;
    // Names of the items that are on and usable as far as credentials go.
    QStringList enabledIntegrationIds() const;
    // Refreshes the registry's remote tools and announces the regenerated tool
    // configuration. Does nothing without a registry.
    void refreshToolConfiguration();

    // The secret-store key of an integration's API key: the one the
    // configuration sheet writes (IntegrationKeychain::serviceName).
    static QString keyId(const QString &integrationName);

Q_SIGNALS:
    void integrationsConfigChanged();
    void integrationsChanged(const QStringList &enabledNames);
    void toolConfigChanged(const QString &toolConfiguration);

private:
    QVariantList integrationsVariant() const;
    qsizetype indexOf(const IntegrationItem &item) const;

    KeychainManager &m_keychain;
    IntegrationsConfig m_integrationsConfig;
    QPointer<ToolConfigurationSource> m_localToolManager;
    IntegrationsChangeCallback m_onIntegrationsChange;
    ToolConfigChangeCallback m_onToolConfigChange;
};
