#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// The outcome of one tool run as the agent hears of it: the output text, or
// the error text when the run failed.
struct ToolResult
{
    QString id;
    QString toolZudiId; // the ToolZudi this answers
    QString result;
    bool success = true;

    bool operator==(const ToolResult &) const = default;

    // One element of a "toolResults" list; nothing without "toolZudiId" and "result".
    static std::optional<ToolResult> from(const QJsonObject &dictionary);

    // {"id", "toolZudiId", "result", "success"} for the views.
    QVariantMap toVariantMap() const;
};
