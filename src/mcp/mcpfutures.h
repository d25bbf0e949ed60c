#pragma once

#include "mcp/mcperror.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <exception>
#include <type_traits>

namespace MCPFutures {

// Calls done(value) or failed(error) on the context's thread once the future
// has finished; nothing when the context is gone first. A future abandoned
// without a result fails as cancelled.
template <typename T, typename Done, typename Failed>
void whenFinished(const QFuture<T> &future, QObject *context, Done done, Failed failed)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done, failed]() mutable {
        watcher->deleteLater();
        QFuture<T> finished = watcher->future();
        try {
            finished.waitForFinished(); // rethrows what the future failed with
        } catch (...) {
            failed(std::current_exception());
            return;
        }
        if constexpr (std::is_void_v<T>) {
            if (finished.isCanceled())
                failed(std::make_exception_ptr(
                    MCPError::internal(MCPError::Kind::cancelled, QStringLiteral("The operation was abandoned"))));
            else
                done();
        } else {
            if (finished.resultCount() == 0)
                failed(std::make_exception_ptr(
                    MCPError::internal(MCPError::Kind::cancelled, QStringLiteral("The operation was abandoned"))));
            else
                done(finished.result());
        }
    });
    watcher->setFuture(future);
}

template <typename T>
QFuture<T> failed(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

} // namespace MCPFutures
