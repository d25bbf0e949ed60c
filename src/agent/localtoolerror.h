#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <exception>

// The errors tools and the remote-server service report. A tool's execute
// finishes its future with one of these as the exception.
class LocalToolError : public std::exception
{
public:
    enum class Kind { toolNotFound, missingAPIKey, missingParameter, invalidParameter, executionFailed, networkError };

    static LocalToolError toolNotFound(const QString &tool);
    static LocalToolError missingAPIKey(const QString &tool);
    static LocalToolError missingParameter(const QString &parameter);
    static LocalToolError invalidParameter(const QString &parameter, const QVariant &value);
    static LocalToolError executionFailed(const QString &reason);
    // Carries the underlying error's own description.
    static LocalToolError networkError(const QString &underlyingDescription);

    Kind kind() const { return m_kind; }
    const QString &payload() const { return m_payload; }
    const QVariant &value() const { return m_value; }

    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    LocalToolError(Kind kind, QString payload, QVariant value = {});

    Kind m_kind;
    QString m_payload;
    QVariant m_value;
    QByteArray m_what;
};
