/*
 * Routes every Console line into a list while the object lives; the destructor removes the sink
 * again.
 */
#pragma once

#include "platform/console.h"

#include <QStringList>

// Collects the console lines printed while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        // The sink captures this, which is why copying is deleted and the destructor resets the
        // sink.
        Console::setSink([this](const QString &line) { m_lines.append(line); });
    }
    ~ConsoleCapture() { Console::setSink({}); }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }
    bool contains(const QString &line) const { return m_lines.contains(line); }
    QString joined() const { return m_lines.join(QLatin1Char('\n')); }

private:
    QStringList m_lines;
};
