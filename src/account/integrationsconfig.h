#pragma once

#include "account/integrationitem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

class ToolConfigurationSource;

// The integration catalogue, and the tool configuration that tells the backend
// which tools this application runs.
struct IntegrationsConfig
{
    QList<IntegrationItem> integrations;

    bool operator==(const IntegrationsConfig &) const = default;

    // The built-in catalogue of eight items, each with a new id; only "Brave
    // Search" is switched on.
    static QList<IntegrationItem> defaultIntegrations();

    // {"executionMode": "local", "localTools": [...], "enabledTools": [...]},
    // pretty-printed: the built-in definitions of the switched-on items that are
    // not coming soon, then the registry's remote tools. Nothing when it cannot
    // be written.
    std::optional<QString> generateWebSocketConfig(const ToolConfigurationSource *registry) const;

    // The definition of one built-in tool as the backend's agent receives it;
    // nothing (after a warning line) for any other identifier.
    static std::optional<QJsonObject> toolDefinition(const QString &identifier);

    // For a remote tool without a usable schema: accepts any arguments.
    static QJsonObject fallbackSchema();
};
