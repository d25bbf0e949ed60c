#pragma once

#include <QString>
#include <optional>

class KeychainManager;
struct MCPRemoteConfig;

// The access tokens of remote servers in the secret store, one item per
// server under "mcp_token_" + its name. A token is bound to the origin it was
// stored for: a server of the same name at another origin never gets it.
class MCPTokenStore
{
public:
    explicit MCPTokenStore(KeychainManager &keychain);

    // "mcp_token_" + the name; for a name the store refuses in a key (blanks,
    // symbols, too long), a key derived from it that the store accepts.
    static QString key(const QString &serverName);
    // scheme://host[:port] of an address, in lower case; empty when it has no host.
    static QString origin(const QString &url);

    // The token stored for this server at its current origin.
    std::optional<QString> token(const MCPRemoteConfig &server) const;
    bool hasToken(const MCPRemoteConfig &server) const { return token(server).has_value(); }
    bool save(const MCPRemoteConfig &server, const QString &token);
    bool remove(const QString &serverName);

private:
    KeychainManager &m_keychain;
};
