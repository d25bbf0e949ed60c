#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The secret-store keys of the built-in integrations. The agent's tools read
// "brave-search", "firecrawl", "notion" and "resend" (and Notion's and Resend's
// extras), so those names are fixed; every other integration gets one key that
// the configuration sheet writes and the configuration store reads.
class IntegrationKeychain
{
public:
    // Display name → key, matched exactly (case-sensitive, whole name).
    static const QList<QPair<QString, QString>> &integrationKeychainServiceNames();

    // The table's key, else the lower-cased name when the secret store accepts
    // it as a key, else a key derived from the name that it accepts (names with
    // blanks, "/" or other symbols, or too long).
    static QString serviceName(const QString &displayName);

    // Notion's default database id and Resend's default sender address.
    static QString databaseIdKey(const QString &serviceName) { return serviceName + QStringLiteral("-database-id"); }
    static QString senderEmailKey(const QString &serviceName) { return serviceName + QStringLiteral("-sender-email"); }
    // The user name of an integration that signs in with a name and password.
    static QString usernameKey(const QString &serviceName) { return serviceName + QStringLiteral("-username"); }

    // A key travels in a request header, where a line break would end the
    // header and start another: no key holds a control character or a line
    // or paragraph separator. Checked where a key is saved and again where a
    // header is built (a key stored before may hold one).
    static bool isUsableKey(const QString &key);
};
