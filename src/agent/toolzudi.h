#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// One tool run the agent asks for. The id is the backend's ("toolZudiId") and
// the results refer to it; the name is the tool's registry identifier.
struct ToolZudi
{
    QString id;
    QString name;
    QJsonObject parameters; // handed to the tool unchanged

    bool operator==(const ToolZudi &) const = default;

    // One element of a "toolCalls" list; nothing without "toolName" or "name".
    static std::optional<ToolZudi> from(const QJsonObject &dictionary);

    // {"id", "name", "parameters"} for the views.
    QVariantMap toVariantMap() const;
};
