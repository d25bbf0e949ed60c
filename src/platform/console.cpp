/*
 * Sends each diagnostic line either to an installed sink or to standard output. One mutex guards
 * both printing and replacing the sink, so lines never interleave and a sink is never swapped
 * while it runs.
 */
#include "platform/console.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>

namespace {
QMutex &mutex()
{
    static QMutex instance;
    return instance;
}

Console::Sink &sink()
{
    static Console::Sink instance;
    return instance;
}
} // namespace

namespace Console {
void line(const QString &text)
{
    QMutexLocker lock(&mutex());
    if (sink()) {
        sink()(text);
        return;
    }
    // The newline is added only on this path; a sink receives the bare text.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void setSink(Sink newSink)
{
    QMutexLocker lock(&mutex());
    sink() = std::move(newSink);
}
} // namespace Console
