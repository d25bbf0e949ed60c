#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// The outcome of one tool run. The output is the text handed back to the agent
// (the error text on failure).
struct LocalToolResult
{
    bool success = false;
    QString output;
    std::optional<QVariantMap> metadata;
    std::optional<double> executionTime; // seconds
};
