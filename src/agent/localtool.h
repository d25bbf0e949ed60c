#pragma once

#include "agent/localtoolresult.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// Every agent tool. The identifier is the registry key and the name the backend
// uses in tool calls; the five descriptive properties are set once when the
// tool is made and never change.
class LocalTool
{
public:
    virtual ~LocalTool() = default;

    const QString &identifier() const { return m_identifier; }
    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    const QStringList &requiredParameters() const { return m_requiredParameters; }
    const QStringList &optionalParameters() const { return m_optionalParameters; }

    // Runs the tool with the agent's arguments and the integration's credential
    // (none when nothing is stored). A failure finishes the future with an
    // exception: a LocalToolError or any other std::exception.
    virtual QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) = 0;

protected:
    LocalTool(QString identifier, QString name, QString description, QStringList requiredParameters = {},
              QStringList optionalParameters = {})
        : m_identifier(std::move(identifier)), m_name(std::move(name)), m_description(std::move(description)),
          m_requiredParameters(std::move(requiredParameters)), m_optionalParameters(std::move(optionalParameters))
    {
    }

private:
    const QString m_identifier;
    const QString m_name;
    const QString m_description;
    const QStringList m_requiredParameters;
    const QStringList m_optionalParameters;
};
