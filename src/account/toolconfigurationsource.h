#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>

// The signed-in session's tool registry as the tool configuration sees it:
// the remote servers' tools to announce besides the built-in ones. The agent's
// registry implements it, so that the configuration store can hold the
// registry without depending on the agent.
class ToolConfigurationSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Brings the remote servers' tools up to date before a configuration is written.
    virtual void refreshRemoteTools() = 0;
    // The definitions of the remote servers' tools as the backend's agent
    // receives them, in the registry's order.
    virtual QList<QJsonObject> remoteToolDefinitions() const = 0;
};
