/*
 * Backs the sheet that stores an integration's credentials in the system keyring and then enables
 * the integration. setIntegration resolves whatever QML hands over to a catalogue entry in m_item
 * and probes the keyring, and loadExistingConfiguration fills the fields from items already
 * stored. handleSave defers the work through a queued call to runSave. runSave uses
 * saveConfiguration to write the key, the optional extra item and the username, and to roll these
 * back if a later step fails. A generation counter lets cancel() drop a save that has not run yet.
 * The keychain and the configuration are the shared instances unless the second constructor
 * supplies them.
 */
#include "ui/integrations/apikeyconfiguration.h"


#include "account/configurationmanager.h"
#include "theme/designtokens.h"
#include "theme/thememanager.h"
#include "account/integrationkeychain.h"
#include "account/keychainmanager.h"
#include "platform/console.h"

#include <QJSValue>
#include <QUuid>
#include <QVariantMap>

namespace {
// One keychain item this save overwrote: its item key, its value before (nothing if the item did
// not exist) and a phrase naming it for the error message.
struct Written
{
    QString key;
    std::optional<QString> previous;
    QString what;
};

// ["a"] gives "a"; ["a", "b", "c"] gives "a, b and c"; an empty list gives an empty string through
// value(0).
QString joinedWhat(const QStringList &parts)
{
    if (parts.size() <= 1)
        return parts.value(0);
    return QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

std::optional<AuthenticationType> authTypeFromVariant(const QVariant &value)
{
    // The order must match AuthenticationType's enumerators, because the index found is cast
    // straight to the enum.
    static const QStringList names{QStringLiteral("none"), QStringLiteral("apiKey"), QStringLiteral("oauth"),
                                   QStringLiteral("basicAuth")};
    // Either a number or a name works: 2 and "oauth" both give oauth, while "OAuth" (index -1) or
    // 7 gives nothing.
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    const int index = isNumber ? number : int(names.indexOf(value.toString()));
    if (index < 0 || index >= names.size())
        return std::nullopt;
    return static_cast<AuthenticationType>(index);
}
} // namespace

APIKeyConfiguration::APIKeyConfiguration(QObject *parent) : QObject(parent)
{
    // With no keychain or configuration given, the pointers stay null and the accessors below fall
    // back to the shared instances.
    followPalette();
}

APIKeyConfiguration::APIKeyConfiguration(KeychainManager &keychain, ConfigurationManager &configuration, QObject *parent)
    : QObject(parent), m_keychain(&keychain), m_configuration(&configuration)
{
    followPalette();
}

void APIKeyConfiguration::followPalette()
{
    // iconColor depends on both the item and the theme, so a change to either tells QML to read it
    // again.
    connect(this, &APIKeyConfiguration::integrationChanged, this, &APIKeyConfiguration::iconColorChanged);
    connect(&ThemeManager::shared(), &ThemeManager::appearanceChanged, this, &APIKeyConfiguration::iconColorChanged);
}

APIKeyConfiguration::~APIKeyConfiguration() = default;

QColor APIKeyConfiguration::iconColor() const
{
    // Worked out on each read, so it follows the palette without keeping a value of its own.
    return DesignTokens::readable(m_item.iconColor, ThemeManager::shared().palette());
}

KeychainManager &APIKeyConfiguration::keychain() const
{
    // A null pointer means the default constructor was used.
    return m_keychain ? *m_keychain : KeychainManager::shared();
}

ConfigurationManager &APIKeyConfiguration::configuration() const
{
    return m_configuration ? *m_configuration : ConfigurationManager::shared();
}

void APIKeyConfiguration::setIntegration(const QVariant &given_)
{
    // A row handed over from QML (the screen's row map) arrives as a script
    // object: read it as the map it is.
    const QVariant integration = given_.metaType() == QMetaType::fromType<QJSValue>()
                                     ? given_.value<QJSValue>().toVariant(QJSValue::ConvertJSObjects)
                                     : given_;
    // The unwrapped value is kept as given, before any resolving.
    m_integration = integration;
    std::optional<IntegrationItem> given;
    QUuid id;
    QString name;
    // Four shapes are accepted, in order: an IntegrationItem, a row map from QML, a QUuid, or
    // anything else read as text.
    if (integration.canConvert<IntegrationItem>() && integration.metaType() == QMetaType::fromType<IntegrationItem>()) {
        given = integration.value<IntegrationItem>();
        id = given->id;
        name = given->name;
    } else if (integration.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = integration.toMap();
        id = QUuid::fromString(map.value(QStringLiteral("id")).toString());
        name = map.value(QStringLiteral("name")).toString();
        IntegrationItem fromMap;
        fromMap.id = id;
        fromMap.name = name;
        fromMap.description = map.value(QStringLiteral("description")).toString();
        fromMap.iconName = map.value(QStringLiteral("iconName")).toString();
        fromMap.iconColor = map.value(QStringLiteral("iconColor")).value<QColor>();
        fromMap.authType = authTypeFromVariant(map.value(QStringLiteral("authType"))).value_or(AuthenticationType::apiKey);
        if (map.contains(QStringLiteral("apiKeyPlaceholder")))
            fromMap.apiKeyPlaceholder = map.value(QStringLiteral("apiKeyPlaceholder")).toString();
        given = fromMap;
    } else if (integration.metaType() == QMetaType::fromType<QUuid>()) {
        id = integration.toUuid();
    } else {
        // Text that parses as a UUID is an id; anything else, such as "Notion", is used as a name.
        const QString text = integration.toString();
        id = QUuid::fromString(text);
        if (id.isNull())
            name = text;
    }

    // The catalogue's own entry: its id is what enabling matches on.
    std::optional<IntegrationItem> found;
    for (const IntegrationItem &entry : configuration().integrationsConfig().integrations) {
        // The id wins when there is one, and the name is used only when there is none. A map with
        // an unparseable id string and a name therefore matches by name, because QUuid::fromString
        // gives a null UUID.
        if ((!id.isNull() && entry.id == id) || (id.isNull() && !name.isEmpty() && entry.name == name)) {
            found = entry;
            break;
        }
    }
    // The catalogue entry is preferred over the given data, so the id that enabling matches on
    // comes from the catalogue; the given item is used only when the catalogue has no match.
    if (!found && given)
        found = given;
    // Nothing matched: a bare item carrying just the name, with API-key auth, so the sheet still
    // asks for a key.
    if (!found) {
        found = IntegrationItem();
        found->name = name;
        found->authType = AuthenticationType::apiKey;
    }
    m_item = *found;
    // Probing before the signals lets canSave already reflect the keyring. The three signals
    // follow whether or not the probe changed anything.
    probeKeyring();
    Q_EMIT integrationChanged();
    Q_EMIT canSaveChanged();
    Q_EMIT storedChanged();
}

QString APIKeyConfiguration::authTypeName() const
{
    switch (m_item.authType) {
    case AuthenticationType::none: return QStringLiteral("none");
    case AuthenticationType::apiKey: return QStringLiteral("apiKey");
    case AuthenticationType::oauth: return QStringLiteral("oauth");
    case AuthenticationType::basicAuth: return QStringLiteral("basicAuth");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

QString APIKeyConfiguration::serviceName() const
{
    // The keychain service name comes from the item's name alone, so stored items follow the name
    // and not the id.
    return IntegrationKeychain::serviceName(m_item.name);
}

QString APIKeyConfiguration::keyPlaceholder() const
{
    // Without a placeholder the default text shows; a placeholder that is present but empty stays
    // empty.
    return m_item.apiKeyPlaceholder.value_or(QStringLiteral("Enter API Key"));
}

QString APIKeyConfiguration::primaryButtonTitle() const
{
    return m_item.authType == AuthenticationType::oauth ? QStringLiteral("Authorize") : QStringLiteral("Save");
}

QString APIKeyConfiguration::extraFieldLabel() const
{
    // Only Notion and Resend have an extra field; any other integration gets an empty label.
    if (isNotion())
        return QStringLiteral("Default Database ID");
    if (isResend())
        return QStringLiteral("Default Sender Email");
    return QString();
}

QString APIKeyConfiguration::extraFieldPlaceholder() const
{
    if (isNotion())
        return QStringLiteral("Enter database ID for creating pages");
    if (isResend())
        return QStringLiteral("Enter default sender email address");
    return QString();
}

QString APIKeyConfiguration::oauthText() const
{
    return QStringLiteral("Signing in to %1 with OAuth is not available in this version of Lumenquay, so it cannot be "
                          "connected yet.")
        .arg(m_item.name);
}

QString APIKeyConfiguration::keyringMessage()
{
    return QStringLiteral("No system keyring (Secret Service) is available, so credentials cannot be stored. Start "
                          "GNOME Keyring or KWallet, then open this sheet again.");
}

QString APIKeyConfiguration::invalidKeyMessage()
{
    return QStringLiteral("The API key contains a line break or another control character, so it was not saved. "
                          "Copy the key again and paste it on its own.");
}

QString APIKeyConfiguration::securityText()
{
    return QStringLiteral("Your credentials are stored only in your system keyring (Secret Service), which keeps them "
                          "encrypted, and are never transmitted in plain text.");
}

void APIKeyConfiguration::setApiKey(const QString &apiKey)
{
    // The equality guard keeps a two-way QML binding from echoing the signal back and forth.
    if (m_apiKey == apiKey)
        return;
    m_apiKey = apiKey;
    Q_EMIT apiKeyChanged();
    // canSave depends on the key, so it is re-notified too.
    Q_EMIT canSaveChanged();
}

void APIKeyConfiguration::setDatabaseId(const QString &databaseId)
{
    if (m_databaseId == databaseId)
        return;
    m_databaseId = databaseId;
    Q_EMIT databaseIdChanged();
}

void APIKeyConfiguration::setUsername(const QString &username)
{
    if (m_username == username)
        return;
    m_username = username;
    Q_EMIT usernameChanged();
}

bool APIKeyConfiguration::canSave() const
{
    // none can always save and oauth never can; the key types need the keyring and a key that is
    // not blank once trimmed, so "  " cannot be saved.
    switch (m_item.authType) {
    case AuthenticationType::none: return true;
    case AuthenticationType::oauth: return false;
    case AuthenticationType::apiKey:
    case AuthenticationType::basicAuth: return m_keyringAvailable && !m_apiKey.trimmed().isEmpty();
    }
    return false;
}

bool APIKeyConfiguration::keyStored() const
{
    // Asks the keychain on each read, with no cached answer.
    return keychain().getAPIKey(serviceName()).has_value();
}

void APIKeyConfiguration::probeKeyring()
{
    const bool available = keychain().isAvailable();
    // Signals only on a change; callers that need the signals anyway emit them themselves.
    if (m_keyringAvailable == available)
        return;
    m_keyringAvailable = available;
    Q_EMIT storedChanged();
    Q_EMIT canSaveChanged();
}

void APIKeyConfiguration::setErrorMessage(const QString &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void APIKeyConfiguration::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void APIKeyConfiguration::loadExistingConfiguration()
{
    probeKeyring();
    const QString service = serviceName();
    // A missing item leaves its field as it is, so values already typed are not cleared.
    if (const std::optional<QString> key = keychain().getAPIKey(service))
        setApiKey(*key);
    std::optional<QString> extra;
    // The one extra field holds the Notion database ID or the Resend sender email, each under its
    // own keychain key.
    if (isNotion())
        extra = keychain().getAPIKey(IntegrationKeychain::databaseIdKey(service));
    else if (isResend())
        extra = keychain().getAPIKey(IntegrationKeychain::senderEmailKey(service));
    if (extra)
        setDatabaseId(*extra);
    if (m_item.authType == AuthenticationType::basicAuth) {
        if (const std::optional<QString> user = keychain().getAPIKey(IntegrationKeychain::usernameKey(service)))
            setUsername(*user);
    }
    Q_EMIT storedChanged();
}

void APIKeyConfiguration::handleSave()
{
    // A second click while a save is pending is ignored.
    if (m_isLoading)
        return;
    setErrorMessage(QString());
    setLoading(true);
    // The generation is fixed before queuing; runSave compares it against the current one.
    const quint64 generation = ++m_generation;
    // Queued so that handleSave returns and the view can show loading before runSave's keychain
    // calls run on a later pass of the event loop.
    QMetaObject::invokeMethod(this, [this, generation] { runSave(generation); }, Qt::QueuedConnection);
}

void APIKeyConfiguration::cancel()
{
    // Bumping the counter makes a queued runSave find a mismatch and return without emitting
    // anything.
    ++m_generation;
    setLoading(false);
}

void APIKeyConfiguration::runSave(quint64 generation)
{
    // Cancelled, or superseded by a newer save.
    if (generation != m_generation)
        return;
    bool success = false;
    switch (m_item.authType) {
    case AuthenticationType::none:
        success = true;
        break;
    case AuthenticationType::apiKey:
    case AuthenticationType::basicAuth:
        success = saveConfiguration();
        break;
    case AuthenticationType::oauth:
        // No made-up token is ever stored in place of a sign-in.
        setErrorMessage(oauthText());
        break;
    }
    // Loading is cleared before the signals, so their handlers see the final state.
    setLoading(false);
    Q_EMIT storedChanged();
    // failed() also covers oauth, whose error message is already set.
    if (success)
        Q_EMIT completed(true);
    else
        Q_EMIT failed();
}

bool APIKeyConfiguration::saveConfiguration()
{
    // Trimming drops outer whitespace such as a pasted trailing newline; a line break inside the
    // key survives it and is left to isUsableKey.
    const QString key = m_apiKey.trimmed();
    if (key.isEmpty()) {
        setErrorMessage(QStringLiteral("Please enter a valid API key"));
        return false;
    }
    if (!IntegrationKeychain::isUsableKey(key)) {
        setErrorMessage(invalidKeyMessage());
        return false;
    }
    KeychainManager &store = keychain();
    // Probed again because the keyring may have gone away since the sheet opened.
    probeKeyring();
    if (!m_keyringAvailable) {
        setErrorMessage(keyringMessage());
        return false;
    }

    const QString service = serviceName();
    QList<Written> written;
    // Reads the old value before overwriting so undo can put it back; only successful writes are
    // recorded.
    const auto write = [&](const QString &value, const QString &itemKey, const QString &what) {
        const std::optional<QString> previous = store.getAPIKey(itemKey);
        if (!store.saveAPIKey(value, itemKey))
            return false;
        written.append({itemKey, previous, what});
        return true;
    };
    // Puts back what this save wrote; the message tells what could not be.
    const auto undo = [&](const QString &failure) {
        QStringList kept;
        // Undoes in reverse order, restoring the old value or deleting an item that did not exist
        // before.
        for (auto it = written.crbegin(); it != written.crend(); ++it) {
            const bool restored = it->previous ? store.saveAPIKey(*it->previous, it->key) : store.deleteAPIKey(it->key);
            if (!restored)
                kept.prepend(it->what);
        }
        // If the API key and the username could not be put back, kept is ["the API key", "the
        // username"] and the message ends "Only the API key and the username were saved."
        if (kept.isEmpty())
            setErrorMessage(failure + QStringLiteral(". Nothing was saved; %1 is as it was.").arg(m_item.name));
        else
            setErrorMessage(failure + QStringLiteral(". Only %1 %2 saved.")
                                          .arg(joinedWhat(kept), kept.size() == 1 ? QStringLiteral("was") : QStringLiteral("were")));
        return false;
    };

    // The first write failing has nothing to undo.
    if (!write(key, service, QStringLiteral("the API key"))) {
        setErrorMessage(QStringLiteral("Failed to store API key securely"));
        return false;
    }
    if (hasExtraField()) {
        const QString extra = m_databaseId.trimmed();
        // A blank extra value writes nothing, leaving any stored one untouched; the username below
        // works the same way.
        if (!extra.isEmpty()) {
            const bool stored = isNotion()
                ? write(extra, IntegrationKeychain::databaseIdKey(service), QStringLiteral("the default database ID"))
                : write(extra, IntegrationKeychain::senderEmailKey(service), QStringLiteral("the default sender email"));
            if (!stored)
                return undo(isNotion() ? QStringLiteral("Failed to store database ID securely")
                                       : QStringLiteral("Failed to store sender email securely"));
        }
    }
    if (m_item.authType == AuthenticationType::basicAuth) {
        const QString user = m_username.trimmed();
        if (!user.isEmpty() && !write(user, IntegrationKeychain::usernameKey(service), QStringLiteral("the username")))
            return undo(QStringLiteral("Failed to store username securely"));
    }
    // Logged only after every keychain write has succeeded.
    Console::print(QStringLiteral("✅ Stored API key for %1 using service name: %2").arg(m_item.name, service));

    // The key is already stored under the name the configuration reads.
    if (!configuration().setAPIKey(std::nullopt, m_item))
        return undo(QStringLiteral("Failed to enable %1").arg(m_item.name));
    // Reached only when every write and the enabling succeeded; a failed enabling undoes all the
    // keychain writes above.
    return true;
}
