/*
 * Keeps each remote server's token in the keychain as compact JSON holding the origin and the
 * token, under a key made from the server name. A token is handed back only when the server's
 * current address has the same origin it was stored for. key() names the item and origin()
 * normalizes the address; token(), save() and remove() go through KeychainManager.
 */
#include "mcp/mcptokenstore.h"

#include "account/keychainmanager.h"
#include "mcp/mcpremoteconfig.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {
constexpr qsizetype maxKeyLength = 100;
const QString keyPrefix = QStringLiteral("mcp_token_");
} // namespace

MCPTokenStore::MCPTokenStore(KeychainManager &keychain) : m_keychain(keychain)
{
}

QString MCPTokenStore::key(const QString &serverName)
{
    // Whenever the keychain accepts the plain key it is used unchanged, so a name's key stays the
    // same from one call to the next.
    const QString plain = keyPrefix + serverName;
    if (KeychainManager::isValidKey(plain))
        return plain;
    // A readable part and a digest of the whole name, so that two names that
    // read alike still get keys of their own.
    const QByteArray digest =
        QCryptographicHash::hash(serverName.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    QString readable;
    for (const QChar c : serverName) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('_');
        readable.append(allowed ? c : QLatin1Char('_'));
    }
    // With the 10-character prefix, the 16-character digest and the dash, the readable part is cut
    // to 73 characters, so the key is at most 100 characters long.
    readable.truncate(maxKeyLength - keyPrefix.size() - digest.size() - 1);
    return keyPrefix + readable + QLatin1Char('-') + QString::fromLatin1(digest);
}

QString MCPTokenStore::origin(const QString &url)
{
    const QUrl parsed(url);
    // An address with no host gives an empty origin: save() then refuses, and token() finds
    // nothing.
    if (!parsed.isValid() || parsed.host().isEmpty())
        return QString();
    const QString scheme = parsed.scheme().toLower();
    int port = parsed.port();
    if ((scheme == QLatin1String("https") && port == 443) || (scheme == QLatin1String("http") && port == 80))
        port = -1;
    QString text = scheme + QStringLiteral("://") + parsed.host().toLower();
    if (port != -1)
        text += QLatin1Char(':') + QString::number(port);
    return text;
}

std::optional<QString> MCPTokenStore::token(const MCPRemoteConfig &server) const
{
    const std::optional<QString> stored = m_keychain.getAPIKey(key(server.name));
    if (!stored)
        return std::nullopt;
    // An item that is not the expected JSON reads as an empty object and so yields no token.
    const QJsonObject item = QJsonDocument::fromJson(stored->toUtf8()).object();
    const QJsonValue storedOrigin = item.value(QLatin1String("origin"));
    const QJsonValue token = item.value(QLatin1String("token"));
    if (!storedOrigin.isString() || !token.isString())
        return std::nullopt;
    const QString currentOrigin = origin(server.url);
    // A token stored for another origin is withheld but not deleted.
    if (currentOrigin.isEmpty() || storedOrigin.toString() != currentOrigin)
        return std::nullopt;
    return token.toString();
}

bool MCPTokenStore::save(const MCPRemoteConfig &server, const QString &token)
{
    const QString serverOrigin = origin(server.url);
    if (serverOrigin.isEmpty())
        return false;
    const QJsonObject item{{QLatin1String("origin"), serverOrigin}, {QLatin1String("token"), token}};
    return m_keychain.saveAPIKey(QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact)), key(server.name));
}

bool MCPTokenStore::remove(const QString &serverName)
{
    // The item is removed by name alone, whatever origin it was stored for.
    return m_keychain.deleteAPIKey(key(serverName));
}
