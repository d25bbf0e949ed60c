#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class SecretStore;

// The one store of secrets: backend tokens, integration API keys and their
// extra fields, MCP OAuth tokens. Every item lives under the service name
// "Lumenquay" with the key as its account. Operations answer true/false or a
// text/nothing, never a message.
class KeychainManager
{
public:
    // Uses the Secret Service.
    KeychainManager();
    explicit KeychainManager(std::unique_ptr<SecretStore> store, QString serviceName = QStringLiteral("Lumenquay"));
    virtual ~KeychainManager();

    static KeychainManager &shared();

    const QString &serviceName() const { return m_serviceName; }

    virtual bool saveAPIKey(const QString &value, const QString &key);
    virtual std::optional<QString> getAPIKey(const QString &key);
    virtual bool deleteAPIKey(const QString &key);
    virtual bool deleteAllAPIKeys();
    virtual QStringList listStoredKeys();
    // False when no system keyring (Secret Service) answers: nothing can be
    // stored then, and there is no other place secrets go.
    virtual bool isAvailable();

    // Keys: 1 to 100 user-perceived characters, each a letter, mark or digit of
    // any script, or one of ".", "-", "_".
    static bool isValidKey(const QString &key);
    // Values: 1 to 3000 user-perceived characters.
    static bool isValidValue(const QString &value);
    static qsizetype perceivedLength(const QString &text);

protected:
    virtual bool addAPIKey(const QByteArray &data, const QString &key);
    virtual bool updateAPIKey(const QByteArray &data, const QString &key);

private:
    std::unique_ptr<SecretStore> m_store;
    const QString m_serviceName;
};
