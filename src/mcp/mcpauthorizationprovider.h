#pragma once

#include <QFuture>
#include <QString>

struct MCPRemoteConfig;

// Signs the user in to a remote server that needs a token (the OAuth sign-in
// in the browser). Connecting asks it when no token is stored for the server;
// the service stores what it answers.
class MCPAuthorizationProvider
{
public:
    virtual ~MCPAuthorizationProvider() = default;

    // The server's access token, or a failure that says why there is none.
    virtual QFuture<QString> authorize(const MCPRemoteConfig &server) = 0;
    // Ends the server's sign-in in progress: its authorize() fails as
    // cancelled. Nothing when none runs.
    virtual void cancel(const QString &serverName) { Q_UNUSED(serverName) }
};
