/*
 * Builds the preset server entries and converts entries to and from their stored JSON form. toJson
 * and encodeList write that form. decodeList parses the document, requires an array and hands each
 * element to fromJson, which checks keys, types, the id's pattern and the date through parseDate.
 * One failing element makes the whole list fail, with the reason passed back through the optional
 * problem text.
 */
#include "mcp/mcpremoteconfig.h"

#include "platform/endpoints.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

const QList<MCPRemoteConfig> &MCPRemoteConfig::prebuiltIntegrations()
{
    // Built on the first call only; a static local is initialised once even with concurrent
    // callers, so ids and dates stay fixed for the process but differ from run to run.
    static const QList<MCPRemoteConfig> presets = [] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Every preset requires sign-in, is not custom and shares the one creation time.
        auto preset = [&now](const QString &name, const QUrl &url, const QString &description) {
            return MCPRemoteConfig{QUuid::createUuid(), name, url.toString(), true, description, false, now};
        };
        return QList<MCPRemoteConfig>{
            preset(QStringLiteral("Linear"), Endpoints::mcpLinear(),
                   QStringLiteral("Search for and create issues, projects, and comments with OAuth authentication")),
            preset(QStringLiteral("Asana"), Endpoints::mcpAsana(),
                   QStringLiteral("Create, search, and assign tasks and deliverables")),
            preset(QStringLiteral("Intercom"), Endpoints::mcpIntercom(),
                   QStringLiteral("Analyze support trends and triage customer issues")),
            preset(QStringLiteral("PayPal"), Endpoints::mcpPayPal(),
                   QStringLiteral("Create and manage invoices, and analyze sales activity")),
            preset(QStringLiteral("Sentry"), Endpoints::mcpSentry(),
                   QStringLiteral("Search, query, and debug errors intelligently")),
            preset(QStringLiteral("Square"), Endpoints::mcpSquare(),
                   QStringLiteral("Search and manage transaction, merchant, and payment data")),
        };
    }();
    return presets;
}

QString MCPRemoteConfig::formatDate(const QDateTime &date)
{
    // Milliseconds are dropped, so a value read back through parseDate matches the original only
    // to the second.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

std::optional<QDateTime> MCPRemoteConfig::parseDate(const QString &text)
{
    // Accepts only whole seconds followed by either Z or a ±hh:mm offset; a missing offset, a
    // space in place of T or fractional seconds fail the match.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&match](int group) { return match.captured(group).toInt(); };
    // QDate and QTime reject values the pattern lets through, such as month 13, day 31 of a 30-day
    // month or second 60.
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    // Group 7 holds the Z when it is present; otherwise groups 8 to 10 hold the sign, hours and
    // minutes of the offset.
    if (match.captured(7).isEmpty()) {
        if (number(9) > 23 || number(10) > 59)
            return std::nullopt;
        // For "+05:30" this gives (5·3600 + 30·60)·1 = 19800 seconds; "-05:30" gives -19800.
        offsetSeconds = (number(9) * 3600 + number(10) * 60) * (match.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    // The result is always converted to UTC, so the offset it was written with is not kept.
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

QJsonObject MCPRemoteConfig::toJson() const
{
    // The id is written in upper case without braces, and the date through formatDate as
    // whole-second UTC text.
    return QJsonObject{
        {QLatin1String("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QLatin1String("name"), name},
        {QLatin1String("url"), url},
        {QLatin1String("requiresAuth"), requiresAuth},
        {QLatin1String("description"), description},
        {QLatin1String("isCustom"), isCustom},
        {QLatin1String("dateAdded"), formatDate(dateAdded)},
    };
}

std::optional<MCPRemoteConfig> MCPRemoteConfig::fromJson(const QJsonObject &object, QString *problem)
{
    auto fail = [problem](const QString &why) -> std::optional<MCPRemoteConfig> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // Types are checked in this fixed order before anything else, so the error names the first key
    // that is missing or has the wrong type.
    for (const char *key : {"id", "name", "url", "description", "dateAdded"}) {
        if (!object.value(QLatin1String(key)).isString())
            return fail(QStringLiteral("\"%1\" is missing or not a string").arg(QLatin1String(key)));
    }
    for (const char *key : {"requiresAuth", "isCustom"}) {
        if (!object.value(QLatin1String(key)).isBool())
            return fail(QStringLiteral("\"%1\" is missing or not a boolean").arg(QLatin1String(key)));
    }
    // Either letter case passes; QUuid::fromString then reads the id, and toJson writes it back in
    // upper case.
    static const QRegularExpression uuidPattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString idText = object.value(QLatin1String("id")).toString();
    if (!uuidPattern.match(idText).hasMatch())
        return fail(QStringLiteral("\"id\" is not a UUID"));
    const std::optional<QDateTime> date = parseDate(object.value(QLatin1String("dateAdded")).toString());
    if (!date)
        return fail(QStringLiteral("\"dateAdded\" is not an ISO 8601 date-time"));
    return MCPRemoteConfig{
        QUuid::fromString(idText),
        object.value(QLatin1String("name")).toString(),
        object.value(QLatin1String("url")).toString(),
        object.value(QLatin1String("requiresAuth")).toBool(),
        object.value(QLatin1String("description")).toString(),
        object.value(QLatin1String("isCustom")).toBool(),
        *date,
    };
}

QByteArray MCPRemoteConfig::encodeList(const QList<MCPRemoteConfig> &configs)
{
    QJsonArray array;
    for (const MCPRemoteConfig &config : configs)
        array.append(config.toJson());
    // Compact output, with no whitespace between tokens.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<MCPRemoteConfig>> MCPRemoteConfig::decodeList(const QByteArray &json, QString *problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error keeps Qt's own description in the problem text.
    if (error.error != QJsonParseError::NoError) {
        if (problem)
            *problem = QStringLiteral("not JSON: %1").arg(error.errorString());
        return std::nullopt;
    }
    if (!document.isArray()) {
        if (problem)
            *problem = QStringLiteral("not an array");
        return std::nullopt;
    }
    QList<MCPRemoteConfig> configs;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        QString why;
        // For an element that is not an object, the comma expression sets the reason and yields
        // nothing, so both cases reach the same error path.
        const std::optional<MCPRemoteConfig> config = array.at(i).isObject()
            ? fromJson(array.at(i).toObject(), &why)
            : (why = QStringLiteral("not an object"), std::nullopt);
        if (!config) {
            if (problem)
                *problem = QStringLiteral("element %1: %2").arg(i).arg(why);
            return std::nullopt;
        }
        // Elements are kept in array order.
        configs.append(*config);
    }
    return configs;
}
