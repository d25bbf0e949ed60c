#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

class QWindow;

// The application's reactions to the desktop: the launch sequence, URLs opened
// with the application, reopening, and the single-window rule.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // The steps of the launch sequence, run in this order.
    struct LaunchSteps {
        std::function<void()> initializeAnalytics;
        std::function<void()> trackAppLaunched;
        std::function<void()> ensureThemeManager;
        std::function<void()> ensureUpdateManager;
        // Started after the sequence returns, not waited for; the application
        // sets it with setDefaultModelDownload().
        std::function<void()> downloadDefaultModel;
    };
    using WindowList = std::function<QList<QWindow *>()>;

    explicit AppDelegate(QObject *parent = nullptr);

    // The shared analytics, theme and update services; no model download.
    static LaunchSteps standardLaunchSteps();
    void setLaunchSteps(LaunchSteps steps) { m_steps = std::move(steps); }
    void setDefaultModelDownload(std::function<void()> download) { m_steps.downloadDefaultModel = std::move(download); }
    // The application's windows in their order; QGuiApplication's by default.
    void setWindowList(WindowList windows) { m_windows = std::move(windows); }

    void applicationDidFinishLaunching();
    // Brings the main window forward and posts "handleURL" once per URL, in
    // order; without any window the URLs are dropped.
    void openURLs(const QList<QUrl> &urls);
    // True when there is no window to bring forward.
    bool applicationShouldHandleReopen();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // Keeps the first window, centred and in front, and closes the others.
    void ensureSingleMainWindow();

    static void bringToFront(QWindow *window);

private:
    LaunchSteps m_steps;
    WindowList m_windows;
};
