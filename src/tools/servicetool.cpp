/*
 * Reads typed values out of the agent's argument map, formats numbers, flags and shortened text
 * for tool answers, and gives the ServiceTool base its key check, run wrapper and JSON decoding.
 * The ToolArguments readers return nothing for a value of the wrong type and leave it to the
 * caller whether that means absent or wrong. requiredText and requireKey turn absence into a
 * thrown LocalToolError. That error is meant to be raised inside the work a tool hands to run,
 * which catches it and returns it as a failed future, so callers see every failure only through
 * the future.
 */
#include "tools/servicetool.h"

#include "agent/localtoolerror.h"
#include "tools/serviceerror.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <cmath>

namespace ToolArguments {
std::optional<QString> text(const QVariantMap &parameters, const QString &key)
{
    // A missing key gives an invalid QVariant whose type matches none of the checks, so absence
    // and a wrong type both come back empty.
    const QVariant value = parameters.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Signed integral types are taken directly. An unsigned value is kept only when it reads back as a
// non-negative qint64, so one beyond the qint64 range is refused rather than wrapped.
std::optional<qint64> integer(const QVariantMap &parameters, const QString &key)
{
    const QVariant value = parameters.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        return ok && number >= 0 ? std::optional<qint64>(number) : std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // The bounds are -2^63 and 2^63 as doubles: -2^63 is the lowest qint64 and is allowed,
        // while 2^63 is one past the highest and refused. For example, 5.0 gives 5, 5.5 fails the
        // trunc test, and NaN or infinity fail isfinite.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0
            || number >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(number);
    }
    default: return std::nullopt;
    }
}

std::optional<bool> boolean(const QVariantMap &parameters, const QString &key)
{
    const QVariant value = parameters.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// A QStringList is taken whole. A QVariantList counts only if every element is a string, so ["a",
// 1] gives nothing rather than a partial list, and an empty list gives an empty QStringList.
std::optional<QStringList> textList(const QVariantMap &parameters, const QString &key)
{
    const QVariant value = parameters.value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList texts;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

namespace {
// A QVariantHash counts as an object as well as a QVariantMap, and toMap turns either into a map.
bool isObject(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash;
}
} // namespace

std::optional<QVariantMap> object(const QVariantMap &parameters, const QString &key)
{
    const QVariant value = parameters.value(key);
    if (!isObject(value))
        return std::nullopt;
    return value.toMap();
}

std::optional<QVariantList> objectList(const QVariantMap &parameters, const QString &key)
{
    const QVariant value = parameters.value(key);
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QVariantList list;
    // One element that is not an object rejects the whole list. Each accepted element is stored
    // after toMap, so hash elements come back as maps.
    for (const QVariant &element : value.toList()) {
        if (!isObject(element))
            return std::nullopt;
        list.append(element.toMap());
    }
    return list;
}

QString requiredText(const QVariantMap &parameters, const QString &key)
{
    const std::optional<QString> value = text(parameters, key);
    if (!value)
        throw LocalToolError::missingParameter(key);
    return *value;
}
} // namespace ToolArguments

namespace ToolText {
// 'g' with the shortest precision gives, for example, "3" for 3.0, which is only digits, so ".0"
// is appended to make "3.0"; -3 becomes "-3.0". "2.5" has a point and "1e+20" has other
// characters, so both are left as they are.
QString number(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    bool digitsOnly = !text.isEmpty();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isDigit() || (i == 0 && text.at(i) == QLatin1Char('-'))))
            digitsOnly = false;
    }
    if (digitsOnly)
        text += QStringLiteral(".0");
    return text;
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString graphemePrefix(const QString &text, int count, bool *cut)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    int taken = 0;
    // Each call to toNextBoundary moves one grapheme further. A return of -1 means the text ran
    // out, so for "abc" with count 5 the loop stops after three steps with end at 3.
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++taken;
    }
    // cut is false exactly when the prefix is the whole text. With count 0, end stays 0, so any
    // non-empty text reports a cut.
    if (cut)
        *cut = end < text.size();
    return text.left(end);
}
} // namespace ToolText

ServiceTool::ServiceTool(std::shared_ptr<ServiceClient> client, QString identifier, QString name,
                         QString description, QStringList requiredParameters, QStringList optionalParameters)
    : LocalTool(std::move(identifier), std::move(name), std::move(description), std::move(requiredParameters),
                std::move(optionalParameters)),
      m_client(std::move(client))
{
}

QString ServiceTool::requireKey(const std::optional<QString> &apiKey) const
{
    if (!apiKey)
        throw LocalToolError::missingAPIKey(name());
    return *apiKey;
}

// Anything work throws before it returns a future, such as a missing parameter or key, is caught
// and returned as an already failed future. A failure inside the returned future skips the then
// continuation and reaches the caller as it is.
QFuture<LocalToolResult> ServiceTool::run(const std::function<QFuture<QString>()> &work)
{
    QFuture<QString> text;
    try {
        text = work();
    } catch (...) {
        return failedFuture<LocalToolResult>(std::current_exception());
    }
    return text.then([](const QString &output) { return LocalToolResult{true, output, std::nullopt, std::nullopt}; });
}

JsonReader ServiceTool::readerOf(const QByteArray &body) { return JsonReader::fromBody(body); }

// decode calls this both after parsing the body and after read has run, so a failure in either
// stage is thrown as a ServiceError carrying the reader's description.
void ServiceTool::throwIfFailed(const JsonReader &reader)
{
    if (!reader.ok())
        throw ServiceError(reader.error()->description());
}
