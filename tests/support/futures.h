#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>

// Runs the event loop until the future finishes or the time is up; true when
// it finished.
template <typename T>
bool waitFor(const QFuture<T> &future, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.isFinished();
}
