/*
 * Builds the errors that tools and the remote-server service report. Each factory records a kind
 * and its text payload, plus the offending value for an invalid parameter. The constructor renders
 * the description once so what() can return it. errorDescription chooses the message wording by
 * kind and inserts the payload.
 */
#include "agent/localtoolerror.h"

#include <QDebug>

LocalToolError::LocalToolError(Kind kind, QString payload, QVariant value)
    : m_kind(kind), m_payload(std::move(payload)), m_value(std::move(value))
{
    // This runs after the kind, payload and value are set, because errorDescription reads them.
    // what() returns a pointer into m_what, so that text stays valid as long as the error object
    // lives.
    m_what = errorDescription().toUtf8();
}

LocalToolError LocalToolError::toolNotFound(const QString &tool) { return {Kind::toolNotFound, tool}; }
LocalToolError LocalToolError::missingAPIKey(const QString &tool) { return {Kind::missingAPIKey, tool}; }
LocalToolError LocalToolError::missingParameter(const QString &parameter) { return {Kind::missingParameter, parameter}; }
LocalToolError LocalToolError::invalidParameter(const QString &parameter, const QVariant &value)
{
    return {Kind::invalidParameter, parameter, value};
}
LocalToolError LocalToolError::executionFailed(const QString &reason) { return {Kind::executionFailed, reason}; }
LocalToolError LocalToolError::networkError(const QString &underlyingDescription)
{
    return {Kind::networkError, underlyingDescription};
}

namespace {
QString interpolated(const QVariant &value)
{
    // A value that converts to text, such as 7 or "abc", appears as that text; anything else falls
    // back to QDebug's unquoted rendering of the variant.
    if (value.canConvert<QString>())
        return value.toString();
    QString text;
    QDebug(&text).noquote().nospace() << value;
    return text;
}
} // namespace

QString LocalToolError::errorDescription() const
{
    switch (m_kind) {
    case Kind::toolNotFound: return QStringLiteral("Tool '%1' not found").arg(m_payload);
    case Kind::missingAPIKey: return QStringLiteral("API key required for '%1'").arg(m_payload);
    case Kind::missingParameter: return QStringLiteral("Missing required parameter: '%1'").arg(m_payload);
    case Kind::invalidParameter:
        return QStringLiteral("Invalid parameter '") + m_payload + QStringLiteral("': ") + interpolated(m_value);
    case Kind::executionFailed: return QStringLiteral("Tool execution failed: ") + m_payload;
    case Kind::networkError: return QStringLiteral("Network error: ") + m_payload;
    }
    // This is reached only when m_kind holds a value outside the enum.
    return QString();
}
