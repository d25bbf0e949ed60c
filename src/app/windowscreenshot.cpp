/*
 * Takes one PNG of a window once it has drawn and settled, then quits the application. The
 * constructor waits for the first frameSwapped, which starts a single-shot timer of settleMs;
 * capture then grabs the window and exits with 0 on success or 1 on failure. fromEnvironment
 * builds the shot from environment variables, resizing the window first when a size is given.
 */
#include "app/windowscreenshot.h"

#include "platform/console.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTimer>

WindowScreenshot::WindowScreenshot(QQuickWindow *window, QString path, int settleMs, QObject *parent)
    : QObject(parent), m_window(window), m_path(std::move(path)), m_settleMs(settleMs)
{
    // Bindings and the queued theme step settle during the first frames.
    connect(m_window, &QQuickWindow::frameSwapped, this, [this] {
        // Only the first frame swap schedules the capture.
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(m_settleMs, this, &WindowScreenshot::capture);
    });
    // Asks for a frame so that frameSwapped fires even if nothing else redraws.
    m_window->requestUpdate();
}

std::unique_ptr<WindowScreenshot> WindowScreenshot::fromEnvironment(QQuickWindow *window)
{
    const QString path = qEnvironmentVariable(environmentVariable);
    if (path.isEmpty() || !window)
        return nullptr;
    const QStringList size = qEnvironmentVariable(sizeVariable).split(QLatin1Char('x'));
    // "1600x1000" gives 1600 by 1000; a malformed or non-positive size leaves the window as it is.
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        window->resize(size[0].toInt(), size[1].toInt());
    bool ok = false;
    const int delay = qEnvironmentVariable(delayVariable).toInt(&ok);
    // An unreadable or negative delay falls back to 500 ms.
    return std::make_unique<WindowScreenshot>(window, path, ok && delay >= 0 ? delay : 500);
}

void WindowScreenshot::capture()
{
    const QImage image = m_window->grabWindow();
    if (image.isNull() || !image.save(m_path, "PNG")) {
        Console::print(QStringLiteral("❌ [Screenshot] Could not write %1").arg(m_path));
        QCoreApplication::exit(1);
        return;
    }
    Console::print(QStringLiteral("✅ [Screenshot] %1 (%2 x %3)").arg(m_path).arg(image.width()).arg(image.height()));
    QCoreApplication::exit(0);
}
