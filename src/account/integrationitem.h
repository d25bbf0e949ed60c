#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// How an integration's credential is obtained.
enum class AuthenticationType { none, apiKey, oauth, basicAuth };

// One further field of an integration's configuration form.
struct IntegrationField
{
    enum class FieldType { text, email, password, url };

    QString key;
    QString label;
    QString placeholder;
    bool isRequired = false;
    FieldType fieldType = FieldType::text;

    bool operator==(const IntegrationField &) const = default;
};

// One entry of the integration catalogue. Its name identifies it across
// launches (the stored enabled list, the secret-store key); its id is new every
// time an item is built and never stored.
struct IntegrationItem
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString iconName MEMBER iconName CONSTANT)
    Q_PROPERTY(QColor iconColor MEMBER iconColor CONSTANT)
    Q_PROPERTY(bool isEnabled MEMBER isEnabled CONSTANT)
    Q_PROPERTY(QString category MEMBER category CONSTANT)
    Q_PROPERTY(bool isComingSoon MEMBER isComingSoon CONSTANT)
    Q_PROPERTY(bool requiresAPIKey MEMBER requiresAPIKey CONSTANT)
    Q_PROPERTY(QString apiKeyPlaceholder READ apiKeyPlaceholderText CONSTANT)
    Q_PROPERTY(QStringList toolIdentifiers READ toolIdentifierList CONSTANT)

public:
    QUuid id = QUuid::createUuid();
    QString name;
    QString description;
    QString iconName;
    QColor iconColor;
    bool isEnabled = false;
    QString category;
    bool isComingSoon = false;
    bool requiresAPIKey = false;
    AuthenticationType authType = AuthenticationType::none;
    std::optional<QString> apiKeyPlaceholder;
    std::optional<QString> apiKey;
    std::optional<QStringList> toolIdentifiers;
    std::optional<QString> databaseId;
    std::optional<QList<IntegrationField>> additionalFields;

    bool operator==(const IntegrationItem &) const = default;

    QString apiKeyPlaceholderText() const { return apiKeyPlaceholder.value_or(QString()); }
    QStringList toolIdentifierList() const { return toolIdentifiers.value_or(QStringList()); }
};

Q_DECLARE_METATYPE(IntegrationItem)
