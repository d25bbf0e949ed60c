#pragma once

#include "account/jsonreader.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The paid plans, derived from the profile's plan name.
enum class SubscriptionType { pro, plus, enterprise };

QString rawValue(SubscriptionType type);

// The signed-in user's profile as the backend reports it. Only ever built by
// decoding a backend reply; time stamps stay the text that arrived.
class UserModel
{
    Q_GADGET
    QML_VALUE_TYPE(userModel)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString email READ emailText CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText CONSTANT)
    Q_PROPERTY(QString fullName READ fullNameText CONSTANT)
    Q_PROPERTY(QString planType READ planTypeText CONSTANT)
    // "pro", "plus", "enterprise", or empty without a paid plan.
    Q_PROPERTY(QString subscription READ subscriptionText CONSTANT)

public:
    enum class KeyStyle {
        CamelCase,            // keys must be spelled exactly as the record's keys
        ConvertFromSnakeCase, // "full_name" and "fullName" both fill fullName
    };

    QString id;
    std::optional<QString> email;
    std::optional<QString> avatarUrl;
    std::optional<QString> createdAt;
    std::optional<QString> fullName;
    std::optional<QString> phone;
    std::optional<QString> updatedAt;
    std::optional<SubscriptionType> subscription;
    std::optional<QString> planType;
    std::optional<bool> cancelAtPeriodEnd;
    std::optional<QString> cancellationDetails;
    std::optional<QString> currentPeriodEnd;
    std::optional<QString> stripeCustomerId;
    std::optional<QString> stripeSubscriptionId;
    std::optional<QString> subscriptionCreatedAt;
    std::optional<QString> subscriptionStatus;
    std::optional<QString> trialEnd;

    // Decodes the record from a reader positioned on the user object; a failure
    // is left in the reader and the answer is then meaningless.
    static UserModel read(JsonReader &reader);
    // Decodes one user object, whole or not at all.
    static std::optional<UserModel> decode(const QJsonObject &object, KeyStyle style, DecodingError *error = nullptr);

    static std::optional<SubscriptionType> subscriptionFor(const std::optional<QString> &planType);

    QString emailText() const { return email.value_or(QString()); }
    QString avatarUrlText() const { return avatarUrl.value_or(QString()); }
    QString fullNameText() const { return fullName.value_or(QString()); }
    QString planTypeText() const { return planType.value_or(QString()); }
    QString subscriptionText() const { return subscription ? rawValue(*subscription) : QString(); }
};

// The snake_case → camelCase key conversion of the profile reply, applied to
// every key of every nested object: a key without inner underscores stays as
// it is; otherwise leading and trailing underscores stay, the first word is
// lower-cased and each later word gets a capital first letter and lower case.
QString convertFromSnakeCase(const QString &key);
QJsonObject convertKeysFromSnakeCase(const QJsonObject &object);

Q_DECLARE_METATYPE(UserModel)
