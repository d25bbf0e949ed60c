/*
 * Turns an integration's display name into its secret-store key and screens credential values. A
 * name in the fixed table gets its listed key. Otherwise the lower-cased name is used when the key
 * store accepts it and it is short enough, and failing that a sanitised prefix joined to a digest
 * of the name.
 */
#include "account/integrationkeychain.h"

#include "account/keychainmanager.h"

#include <QCryptographicHash>

namespace {
// Leaves room for the longest suffix an extra item appends ("-sender-email").
constexpr qsizetype maxDerivedLength = 80;
} // namespace

const QList<QPair<QString, QString>> &IntegrationKeychain::integrationKeychainServiceNames()
{
    // Built once on the first call and returned by reference; each lookup scans it in order.
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("Brave Search"), QStringLiteral("brave-search")},
        {QStringLiteral("Firecrawl"), QStringLiteral("firecrawl")},
        {QStringLiteral("Notion"), QStringLiteral("notion")},
        {QStringLiteral("Resend"), QStringLiteral("resend")},
        {QStringLiteral("HubSpot"), QStringLiteral("hubspot-access-token")},
        {QStringLiteral("Salesforce"), QStringLiteral("salesforce-access-token")},
        {QStringLiteral("Pipedrive"), QStringLiteral("pipedrive-api-token")},
        {QStringLiteral("Slack"), QStringLiteral("slack-bot-token")},
        {QStringLiteral("Gmail/Google Workspace"), QStringLiteral("google-client-id")},
        {QStringLiteral("Microsoft Teams"), QStringLiteral("teams-access-token")},
        {QStringLiteral("Microsoft Office 365"), QStringLiteral("office365-access-token")},
        {QStringLiteral("Zendesk"), QStringLiteral("zendesk-api-token")},
        {QStringLiteral("Freshdesk"), QStringLiteral("freshdesk-api-key")},
    };
    return table;
}

QString IntegrationKeychain::serviceName(const QString &displayName)
{
    for (const auto &[name, key] : integrationKeychainServiceNames()) {
        if (name == displayName)
            return key;
    }
    const QString lowered = displayName.toLower();
    // The length is measured by KeychainManager::perceivedLength, not by QString::size.
    if (KeychainManager::isValidKey(lowered) && KeychainManager::perceivedLength(lowered) <= maxDerivedLength)
        return lowered;
    // A readable part and a digest of the whole name, so that names which
    // read alike ("Acme CRM", "Acme/CRM") keep keys of their own.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(displayName.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // The digest is taken over the original name before lower-casing, while the readable part
    // comes from the lower-cased name, with one underscore for each disallowed character.
    QString readable;
    for (const QChar c : lowered) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
        readable.append(allowed ? c : QLatin1Char('_'));
    }
    // Leaves 80 − 16 − 1 = 63 characters, so the prefix, the dash and the 16-character digest come
    // to at most 80.
    readable.truncate(maxDerivedLength - digest.size() - 1);
    return readable + QLatin1Char('-') + digest;
}

bool IntegrationKeychain::isUsableKey(const QString &key)
{
    for (const QChar c : key) {
        // Returns false at the first forbidden character; an empty key passes.
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph: return false;
        default: break;
        }
    }
    return true;
}
