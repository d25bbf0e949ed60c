#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class LocalTool;

// The remote-server service of a signed-in session, as the tool registry and
// the tool configuration see it. The registry depends on this interface only;
// the service that connects the servers implements it.
class RemoteToolService : public QObject
{
    Q_OBJECT
public:
    using ToolsChangedCallback = std::function<void()>;

    explicit RemoteToolService(QObject *parent = nullptr) : QObject(parent) {}

    // One tool per tool of each connected server, made anew on every call;
    // changes nothing.
    virtual QList<std::shared_ptr<LocalTool>> remoteTools() const = 0;

    // One listener, told when a server's tool discovery has finished and when a
    // server is disconnected; installing one replaces the previous.
    void setOnToolsChanged(ToolsChangedCallback callback) { m_onToolsChanged = std::move(callback); }
    const ToolsChangedCallback &onToolsChanged() const { return m_onToolsChanged; }

protected:
    void notifyToolsChanged()
    {
        if (m_onToolsChanged)
            m_onToolsChanged();
    }

private:
    ToolsChangedCallback m_onToolsChanged;
};
