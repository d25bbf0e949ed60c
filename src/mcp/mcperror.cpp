/*
 * Builds MCPError values: each factory sets the kind and the wording. The constructor keeps a
 * UTF-8 copy of the description, so what() returns a pointer that lives as long as the error.
 */
#include "mcp/mcperror.h"

MCPError::MCPError(Kind kind, QString description) : m_kind(kind), m_description(std::move(description))
{
    m_what = m_description.toUtf8();
}

MCPError MCPError::internal(Kind kind, const QString &detail, std::optional<int> httpStatus)
{
    MCPError error(kind, QStringLiteral("Internal error: ") + detail);
    error.m_httpStatus = httpStatus;
    return error;
}

MCPError MCPError::network(const QString &description)
{
    return MCPError(Kind::network, description);
}

MCPError MCPError::server(qint64 code, const QString &message)
{
    // For example, code -32601 with "Method not found" gives "MCP error -32601: Method not found".
    MCPError error(Kind::server, QStringLiteral("MCP error %1: %2").arg(code).arg(message));
    error.m_rpcCode = code;
    return error;
}

MCPError MCPError::timeout(const QString &description)
{
    return MCPError(Kind::timeout, description);
}

QString describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
