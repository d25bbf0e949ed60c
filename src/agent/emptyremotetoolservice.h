#pragma once

#include "agent/remotetoolservice.h"

// The remote-server service of a session in which no server can be connected
// yet: it has no connections and offers no tools.
class EmptyRemoteToolService : public RemoteToolService
{
    Q_OBJECT
public:
    using RemoteToolService::RemoteToolService;

    QList<std::shared_ptr<LocalTool>> remoteTools() const override { return {}; }
};
