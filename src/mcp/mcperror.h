#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

// A failure of a remote server's transport or client. The kind, not the
// wording, says what went wrong: connecting decides on it whether a stored
// token goes and which text the user sees.
class MCPError : public std::exception
{
public:
    enum class Kind {
        authentication, // the server refused the credentials (HTTP 401 or 403), or none could be had
        network,        // the server could not be reached, or its event stream ended or failed
        protocol,       // the server answered something this client cannot use
        server,         // a JSON-RPC error reply
        timeout,        // no answer in the time allowed
        cancelled,      // the connection was closed by this side
        configuration,  // the address or its credentials cannot be used as they are
        authorizationRequired, // the server needs a sign-in that cannot run here
    };

    // The transport's and the client's own failures: "Internal error: <detail>".
    static MCPError internal(Kind kind, const QString &detail, std::optional<int> httpStatus = std::nullopt);
    // A failure of the HTTP layer, with its own description.
    static MCPError network(const QString &description);
    // A JSON-RPC error reply: "MCP error <code>: <message>".
    static MCPError server(qint64 code, const QString &message);
    static MCPError timeout(const QString &description);

    Kind kind() const { return m_kind; }
    const QString &description() const { return m_description; }
    std::optional<int> httpStatus() const { return m_httpStatus; }
    std::optional<qint64> rpcCode() const { return m_rpcCode; }
    // The text for logs, when the description holds what a log must not.
    QString logDescription() const { return m_logDescription.isEmpty() ? m_description : m_logDescription; }
    void setLogDescription(const QString &text) { m_logDescription = text; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    MCPError(Kind kind, QString description);

    Kind m_kind;
    QString m_description;
    std::optional<int> m_httpStatus;
    std::optional<qint64> m_rpcCode;
    QString m_logDescription;
    QByteArray m_what;
};

// The description of whatever a failed future carried.
QString describeError(const std::exception_ptr &error);
