/*
 * Checks keys and values against fixed rules and passes them to a secret store under one service
 * name, reading stored bytes back as strict UTF-8. A save first reads the key and then adds or
 * updates, so the store is asked to add only when no readable value came back. Deletions count an
 * absent item as success, and listing keeps only accounts whose names pass the key rules.
 */
#include "account/keychainmanager.h"

#include "platform/libsecretstore.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

// Delegates to the main constructor with a LibsecretStore and the header's default service name.
KeychainManager::KeychainManager() : KeychainManager(std::make_unique<LibsecretStore>())
{
}

KeychainManager::KeychainManager(std::unique_ptr<SecretStore> store, QString serviceName)
    : m_store(std::move(store)), m_serviceName(std::move(serviceName))
{
}

KeychainManager::~KeychainManager() = default;

KeychainManager &KeychainManager::shared()
{
    static KeychainManager instance;
    return instance;
}

// Counts grapheme clusters by stepping from the start to each next boundary until -1 marks the
// end: "ab" stops at 1 and 2, giving 2, while "e" followed by a combining accent is two code units
// but one cluster.
qsizetype KeychainManager::perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool KeychainManager::isValidKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    // toUcs4 joins surrogate pairs, so a character outside the basic plane is categorised whole
    // rather than as two surrogate halves that would fail the switch.
    for (const char32_t cp : key.toUcs4()) {
        if (cp == U'.' || cp == U'-' || cp == U'_')
            continue;
        switch (QChar::category(cp)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            continue;
        default:
            return false;
        }
    }
    // Length is measured in grapheme clusters after every code point has passed, so a letter with
    // several combining marks counts once toward the limit of 100.
    return perceivedLength(key) <= 100;
}

bool KeychainManager::isValidValue(const QString &value)
{
    return !value.isEmpty() && perceivedLength(value) <= 3000;
}

bool KeychainManager::saveAPIKey(const QString &value, const QString &key)
{
    if (!isValidKey(key) || !isValidValue(value))
        return false;
    const QByteArray data = value.toUtf8();
    // getAPIKey also answers nothing when the read fails or the bytes are not valid UTF-8, so
    // those cases go down the add path too.
    if (!getAPIKey(key))
        return addAPIKey(data, key);
    return updateAPIKey(data, key);
}

std::optional<QString> KeychainManager::getAPIKey(const QString &key)
{
    if (!isValidKey(key))
        return std::nullopt;
    QByteArray data;
    if (m_store->read(m_serviceName, key, &data) != SecretStore::Status::Success)
        return std::nullopt;
    // Bytes that are not valid UTF-8 set hasError, and the item then reads as absent rather than
    // as mangled text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool KeychainManager::deleteAPIKey(const QString &key)
{
    if (!isValidKey(key))
        return false;
    const auto status = m_store->remove(m_serviceName, key);
    // NotFound counts as success, so deleting a key that was never stored answers true.
    return status == SecretStore::Status::Success || status == SecretStore::Status::NotFound;
}

bool KeychainManager::deleteAllAPIKeys()
{
    const auto status = m_store->removeAll(m_serviceName);
    return status == SecretStore::Status::Success || status == SecretStore::Status::NotFound;
}

QStringList KeychainManager::listStoredKeys()
{
    QStringList accounts;
    if (m_store->accounts(m_serviceName, &accounts) != SecretStore::Status::Success)
        return {};
    QStringList keys;
    for (const QString &account : std::as_const(accounts)) {
        // Accounts under the service whose names break the key rules are left out of the list.
        if (isValidKey(account))
            keys.append(account);
    }
    return keys;
}

bool KeychainManager::addAPIKey(const QByteArray &data, const QString &key)
{
    return m_store->add(m_serviceName, key, data) == SecretStore::Status::Success;
}

bool KeychainManager::updateAPIKey(const QByteArray &data, const QString &key)
{
    return m_store->update(m_serviceName, key, data) == SecretStore::Status::Success;
}

bool KeychainManager::isAvailable()
{
    return m_store->isAvailable();
}
