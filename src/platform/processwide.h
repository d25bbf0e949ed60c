#pragma once

#include <QCoreApplication>
#include <QJSEngine>

// A process-wide service is made once, on first use, and lives as long as
// the application: it belongs to the application's thread and, when made on
// that thread, to the application object.
template <typename T>
T *adoptedByApplication(T *service)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (service->thread() != app->thread())
            service->moveToThread(app->thread());
        else
            service->setParent(app);
    }
    return service;
}

// The QML singleton for a process-wide service: the engine uses it and never
// deletes it.
template <typename T>
T *sharedForQml(T &service)
{
    QJSEngine::setObjectOwnership(&service, QJSEngine::CppOwnership);
    return &service;
}
