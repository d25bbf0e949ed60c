#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure below the tools' own errors: the connection, the JSON reader or
// writer. The tools pass it on unchanged, so its description is what the agent
// reads after "Tool execution failed: ".
class ServiceError : public std::exception
{
public:
    explicit ServiceError(QString description) : m_description(std::move(description)), m_what(m_description.toUtf8()) {}

    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};
