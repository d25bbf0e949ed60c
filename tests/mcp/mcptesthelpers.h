#pragma once

#include "futures.h"
#include "mcp/mcperror.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>
#include <optional>

// The MCPError a finished future failed with.
template <typename T>
std::optional<MCPError> mcpErrorOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const MCPError &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// The description of whatever a finished future failed with; empty when it did not.
template <typename T>
QString failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// Collects the lines of the "com.lumenquay.mcp" category, debug included,
// while it lives.
class McpLogCapture
{
public:
    McpLogCapture()
    {
        s_lines = &m_lines;
        QLoggingCategory::setFilterRules(QStringLiteral("com.lumenquay.mcp.debug=true"));
        s_levels = &m_levels;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (s_lines && context.category && qstrcmp(context.category, "com.lumenquay.mcp") == 0) {
                s_lines->append(text);
                s_levels->append(type);
            }
        });
    }
    ~McpLogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_lines = nullptr;
        s_levels = nullptr;
    }
    McpLogCapture(const McpLogCapture &) = delete;
    McpLogCapture &operator=(const McpLogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    QString joined() const { return m_lines.join(QLatin1Char('\n')); }
    bool contains(const QString &text) const { return joined().contains(text); }
    // The level of the first line that reads exactly so.
    std::optional<QtMsgType> levelOf(const QString &line) const
    {
        const qsizetype at = m_lines.indexOf(line);
        return at < 0 ? std::nullopt : std::optional<QtMsgType>(m_levels.at(at));
    }

private:
    static inline QStringList *s_lines = nullptr;
    static inline QList<QtMsgType> *s_levels = nullptr;
    QStringList m_lines;
    QList<QtMsgType> m_levels;
    QtMessageHandler m_previous = nullptr;
};
