#pragma once

#include "agent/localtoolresult.h"

#include <QFuture>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// What a remote server listed for one of its tools, as the tool configuration
// announces it. Without a schema the tool is announced with one that accepts
// any arguments.
struct RemoteToolRecord
{
    QString description;
    std::optional<QJsonValue> inputSchema;
};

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

    // The record of a remote server's tool. Nothing for the built-in tools and
    // for a remote tool its server listed by name only: neither is announced
    // among the remote tools.
    virtual std::optional<RemoteToolRecord> remoteRecord() const { return std::nullopt; }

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
