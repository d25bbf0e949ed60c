#pragma once

#include "account/integrationitem.h"

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class ConfigurationManager;
class KeychainManager;

// What the API-key sheet of one built-in integration shows and does: the
// fields it offers for the item's kind, whether it can save, and the save
// itself (the key, Notion's or Resend's default, then the configuration).
//
// Keys go to the system keyring only. A save is all or nothing: when a later
// step fails, what the earlier steps wrote is put back as it was, and the
// message says what was and was not saved. A save runs on the next turn of the
// event loop; cancel() (the sheet's Cancel or close) before then stops it, and
// a save that was cancelled reports nothing.
class APIKeyConfiguration : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A catalogue item (the IntegrationItem gadget or a map with its "id" or
    // "name"), its id, or its display name. The item is looked up in the
    // configuration's catalogue, whose entry the save enables.
    Q_PROPERTY(QVariant integration READ integration WRITE setIntegration NOTIFY integrationChanged)
    Q_PROPERTY(QString name READ name NOTIFY integrationChanged)
    Q_PROPERTY(QString title READ title NOTIFY integrationChanged)
    Q_PROPERTY(QString description READ description NOTIFY integrationChanged)
    Q_PROPERTY(QString iconName READ iconName NOTIFY integrationChanged)
    // As the palette draws it: it changes with the integration and with the
    // palette, also while the sheet is open.
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY iconColorChanged)
    // "none", "apiKey", "oauth" or "basicAuth".
    Q_PROPERTY(QString authType READ authTypeName NOTIFY integrationChanged)
    Q_PROPERTY(QString serviceName READ serviceName NOTIFY integrationChanged)
    Q_PROPERTY(QString keyPlaceholder READ keyPlaceholder NOTIFY integrationChanged)
    Q_PROPERTY(QString primaryButtonTitle READ primaryButtonTitle NOTIFY integrationChanged)
    // Notion's "Default Database ID" and Resend's "Default Sender Email".
    Q_PROPERTY(bool hasExtraField READ hasExtraField NOTIFY integrationChanged)
    Q_PROPERTY(QString extraFieldLabel READ extraFieldLabel NOTIFY integrationChanged)
    Q_PROPERTY(QString extraFieldPlaceholder READ extraFieldPlaceholder NOTIFY integrationChanged)
    Q_PROPERTY(QString oauthText READ oauthText NOTIFY integrationChanged)

    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(QString databaseId READ databaseId WRITE setDatabaseId NOTIFY databaseIdChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // Whether the key of this integration is in the keyring now.
    Q_PROPERTY(bool keyStored READ keyStored NOTIFY storedChanged)
    Q_PROPERTY(bool keyringAvailable READ keyringAvailable NOTIFY storedChanged)
    Q_PROPERTY(QString keyringMessage READ keyringMessage CONSTANT)
    Q_PROPERTY(QString securityText READ securityText CONSTANT)

public:
    // Uses the shared keyring and configuration, reached on first use.
    explicit APIKeyConfiguration(QObject *parent = nullptr);
    APIKeyConfiguration(KeychainManager &keychain, ConfigurationManager &configuration, QObject *parent = nullptr);
    ~APIKeyConfiguration() override;

    QVariant integration() const { return m_integration; }
    void setIntegration(const QVariant &integration);
    const IntegrationItem &item() const { return m_item; }

    QString name() const { return m_item.name; }
    QString title() const { return QStringLiteral("Configure ") + m_item.name; }
    QString description() const { return m_item.description; }
    QString iconName() const { return m_item.iconName; }
    QColor iconColor() const;
    QString authTypeName() const;
    QString serviceName() const;
    QString keyPlaceholder() const;
    QString primaryButtonTitle() const;
    bool hasExtraField() const { return isNotion() || isResend(); }
    QString extraFieldLabel() const;
    QString extraFieldPlaceholder() const;
    QString oauthText() const;

    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString &apiKey);
    QString databaseId() const { return m_databaseId; }
    void setDatabaseId(const QString &databaseId);
    QString username() const { return m_username; }
    void setUsername(const QString &username);

    bool canSave() const;
    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage; }
    bool keyStored() const;
    // Asked of the keyring when the item is set, when the sheet loads and
    // before a save; the key field is not a reason to ask again.
    bool keyringAvailable() const { return m_keyringAvailable; }
    static QString keyringMessage();
    // Why a key with a line break or another control character is refused.
    static QString invalidKeyMessage();
    static QString securityText();

    // Fills the fields from the keyring; run each time the sheet comes up.
    Q_INVOKABLE void loadExistingConfiguration();
    // The primary button: starts a save on the next turn of the event loop.
    Q_INVOKABLE void handleSave();
    // The sheet closes or Cancel is pressed: a save not yet run never runs.
    Q_INVOKABLE void cancel();

    // The save of an apiKey or basicAuth item, at once: true when everything
    // is stored and the item enabled; otherwise errorMessage says why and what
    // is left.
    bool saveConfiguration();

Q_SIGNALS:
    void integrationChanged();
    void iconColorChanged();
    void apiKeyChanged();
    void databaseIdChanged();
    void usernameChanged();
    void canSaveChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void storedChanged();
    // After a save that stored everything and enabled the item.
    void completed(bool success);
    // After a save that failed; errorMessage holds the message.
    void failed();

private:
    KeychainManager &keychain() const;
    ConfigurationManager &configuration() const;
    bool isNotion() const { return m_item.name == QLatin1String("Notion"); }
    bool isResend() const { return m_item.name == QLatin1String("Resend"); }
    void setErrorMessage(const QString &message);
    void setLoading(bool loading);
    void runSave(quint64 generation);
    void probeKeyring();
    void followPalette();

    KeychainManager *m_keychain = nullptr;
    ConfigurationManager *m_configuration = nullptr;
    QVariant m_integration;
    IntegrationItem m_item;
    QString m_apiKey;
    QString m_databaseId;
    QString m_username;
    bool m_isLoading = false;
    bool m_keyringAvailable = true;
    QString m_errorMessage;
    quint64 m_generation = 0;
};
