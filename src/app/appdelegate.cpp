/*
 * Runs the launch sequence and answers the desktop's requests by bringing a window forward. Every
 * method reads the windows through m_windows, so a replaced list changes them all at once; the
 * first window counts as the main one, except in openURLs(), which first looks for one named
 * "main". The model download and the single-window check are queued, so they run once the event
 * loop turns rather than inside the launch call.
 */
#include "app/appdelegate.h"

#include "account/posthogservice.h"
#include "theme/thememanager.h"
#include "account/updatemanager.h"
#include "platform/appnotifications.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent), m_steps(standardLaunchSteps()), m_windows([] { return QGuiApplication::topLevelWindows(); })
{
}

AppDelegate::LaunchSteps AppDelegate::standardLaunchSteps()
{
    LaunchSteps steps;
    steps.initializeAnalytics = [] { PostHogService::shared().initialize(); };
    steps.trackAppLaunched = [] { PostHogService::shared().trackAppLaunched(); };
    // Calling shared() only makes sure the instance exists; the result is dropped.
    steps.ensureThemeManager = [] { ThemeManager::shared(); };
    steps.ensureUpdateManager = [] { UpdateManager::shared(); };
    return steps;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Empty steps are skipped, so setLaunchSteps() can blank any of them.
    for (const auto &step : {m_steps.initializeAnalytics, m_steps.trackAppLaunched, m_steps.ensureThemeManager,
                             m_steps.ensureUpdateManager}) {
        if (step)
            step();
    }
    // Queued, so the download starts only after this method has returned.
    if (m_steps.downloadDefaultModel)
        QMetaObject::invokeMethod(this, m_steps.downloadDefaultModel, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &AppDelegate::ensureSingleMainWindow, Qt::QueuedConnection);
}

void AppDelegate::bringToFront(QWindow *window)
{
    // Clears only the minimized flag, keeping any other state such as maximized.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->requestActivate();
}

void AppDelegate::openURLs(const QList<QUrl> &urls)
{
    const QList<QWindow *> windows = m_windows();
    QWindow *target = nullptr;
    for (QWindow *window : windows) {
        if (window->objectName() == QLatin1String("main")) {
            target = window;
            break;
        }
    }
    if (!target && !windows.isEmpty())
        target = windows.constFirst();
    if (!target)
        return;
    bringToFront(target);
    for (const QUrl &url : urls)
        Q_EMIT AppNotifications::instance().handleURL(url);
}

bool AppDelegate::applicationShouldHandleReopen()
{
    const QList<QWindow *> windows = m_windows();
    if (windows.isEmpty())
        return true;
    bringToFront(windows.constFirst());
    return false;
}

void AppDelegate::ensureSingleMainWindow()
{
    const QList<QWindow *> windows = m_windows();
    if (windows.isEmpty())
        return;
    QWindow *first = windows.constFirst();
    bringToFront(first);
    // Centres the frame on the screen's available area; a window with no screen keeps its position
    // but is still raised.
    if (QScreen *screen = first->screen()) {
        QRect frame = first->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        first->setFramePosition(frame.topLeft());
    }
    for (qsizetype i = 1; i < windows.size(); ++i)
        windows.at(i)->close();
}
