#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// A tool the backend proposes on its own while agent mode is on.
struct AgentSuggestion
{
    QUuid id;
    QString toolName;
    std::optional<QString> reason; // always present once parsed
    double confidence = 1.0;
    QDateTime timestamp;
    std::optional<QJsonObject> parameters;

    // One element of the "suggestions" list of "agentSuggestions"; nothing
    // (after two console lines) without "name" or "toolName".
    static std::optional<AgentSuggestion> from(const QJsonObject &dictionary);
};
