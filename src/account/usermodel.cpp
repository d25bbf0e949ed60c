/*
 * Decodes the user profile from backend JSON, optionally after rewriting every snake_case key to
 * camelCase, and maps the plan name onto a subscription type. decode() wraps the object in a
 * JsonReader and lets read() pull each field. Only after that does it check the reader for a
 * failure, so a partly read record is never returned.
 */
#include "account/usermodel.h"

#include <QJsonArray>
#include <QJsonValue>

QString rawValue(SubscriptionType type)
{
    switch (type) {
    case SubscriptionType::pro: return QStringLiteral("pro");
    case SubscriptionType::plus: return QStringLiteral("plus");
    case SubscriptionType::enterprise: return QStringLiteral("enterprise");
    }
    // Reached only for a value outside the three enumerators.
    return QString();
}

std::optional<SubscriptionType> UserModel::subscriptionFor(const std::optional<QString> &planType)
{
    if (!planType)
        return std::nullopt;
    // Exact after lower-casing: " pro" or "pro " is not the pro plan.
    const QString lowered = planType->toLower();
    if (lowered == QLatin1String("pro"))
        return SubscriptionType::pro;
    if (lowered == QLatin1String("plus"))
        return SubscriptionType::plus;
    if (lowered == QLatin1String("enterprise"))
        return SubscriptionType::enterprise;
    return std::nullopt;
}

UserModel UserModel::read(JsonReader &reader)
{
    UserModel user;
    // The only required field; if it fails, the remaining fields are still read, and decode() then
    // discards the result.
    user.id = reader.requiredString(QStringLiteral("id"));
    user.email = reader.optionalString(QStringLiteral("email"));
    user.avatarUrl = reader.optionalString(QStringLiteral("avatarUrl"));
    user.createdAt = reader.optionalString(QStringLiteral("createdAt"));
    user.fullName = reader.optionalString(QStringLiteral("fullName"));
    user.phone = reader.optionalString(QStringLiteral("phone"));
    user.updatedAt = reader.optionalString(QStringLiteral("updatedAt"));
    user.planType = reader.optionalString(QStringLiteral("planType"));
    // Derived from planType rather than read, so the two always agree.
    user.subscription = subscriptionFor(user.planType);
    user.cancelAtPeriodEnd = reader.optionalBool(QStringLiteral("cancelAtPeriodEnd"));
    user.cancellationDetails = reader.optionalString(QStringLiteral("cancellationDetails"));
    user.currentPeriodEnd = reader.optionalString(QStringLiteral("currentPeriodEnd"));
    user.stripeCustomerId = reader.optionalString(QStringLiteral("stripeCustomerId"));
    user.stripeSubscriptionId = reader.optionalString(QStringLiteral("stripeSubscriptionId"));
    user.subscriptionCreatedAt = reader.optionalString(QStringLiteral("subscriptionCreatedAt"));
    user.subscriptionStatus = reader.optionalString(QStringLiteral("subscriptionStatus"));
    user.trialEnd = reader.optionalString(QStringLiteral("trialEnd"));
    return user;
}

std::optional<UserModel> UserModel::decode(const QJsonObject &object, KeyStyle style, DecodingError *error)
{
    JsonReader reader(style == KeyStyle::ConvertFromSnakeCase ? convertKeysFromSnakeCase(object) : object);
    UserModel user = read(reader);
    if (!reader.ok()) {
        if (error)
            *error = *reader.error();
        return std::nullopt;
    }
    return user;
}

QString convertFromSnakeCase(const QString &key)
{
    qsizetype first = 0;
    while (first < key.size() && key.at(first) == QLatin1Char('_'))
        ++first;
    // A key that is empty or made only of underscores comes back unchanged.
    if (first == key.size())
        return key;
    qsizetype last = key.size() - 1;
    while (last > first && key.at(last) == QLatin1Char('_'))
        --last;

    const QString core = key.mid(first, last - first + 1);
    const QStringList words = core.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // A single word means there is no inner underscore, so "_id" or "Name" stay exactly as
    // written, case included.
    if (words.size() == 1)
        return key;

    QString joined = words.first().toLower();
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString &word = words.at(i);
        joined += word.left(1).toUpper() + word.mid(1).toLower();
    }
    // Example: for "__created_AT_", first is 2 and last is 11, the core "created_AT" joins into
    // "createdAt", and the result is "__createdAt_".
    return key.left(first) + joined + key.mid(last + 1);
}

namespace {
// Recurses into arrays as well, so objects inside lists get converted keys too; all other values
// pass through unchanged.
QJsonValue convertValue(const QJsonValue &value)
{
    if (value.isObject())
        return convertKeysFromSnakeCase(value.toObject());
    if (value.isArray()) {
        QJsonArray converted;
        for (const QJsonValue &element : value.toArray())
            converted.append(convertValue(element));
        return converted;
    }
    return value;
}
} // namespace

QJsonObject convertKeysFromSnakeCase(const QJsonObject &object)
{
    QJsonObject converted;
    // When two source keys convert to the same name, the one later in the object's iteration order
    // overwrites the earlier one.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        converted.insert(convertFromSnakeCase(it.key()), convertValue(it.value()));
    return converted;
}
