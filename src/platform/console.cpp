#include "platform/console.h"

#include <QMutex>
#include <cstdio>

namespace {
QMutex &mutex()
{
    static QMutex m;
    return m;
}
Console::Sink &sink()
{
    static Console::Sink s;
    return s;
}
} // namespace

namespace Console {
void print(const QString &line)
{
    QMutexLocker lock(&mutex());
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void setSink(Sink s)
{
    QMutexLocker lock(&mutex());
    sink() = std::move(s);
}
} // namespace Console
