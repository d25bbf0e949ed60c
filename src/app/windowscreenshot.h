#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QQuickWindow;

// A developer aid (scripts/screenshot): once the window has drawn, saves it as
// a PNG and quits the application.
class WindowScreenshot : public QObject
{
    Q_OBJECT
public:
    // The variable that names the PNG file; when set, the app takes the shot and exits.
    static constexpr auto environmentVariable = "LUMENQUAY_SCREENSHOT";
    // Optional: the window's size ("1600x1000") and how long to let it settle
    // before the shot, in milliseconds (states that need a reply take longer).
    static constexpr auto sizeVariable = "LUMENQUAY_SCREENSHOT_SIZE";
    static constexpr auto delayVariable = "LUMENQUAY_SCREENSHOT_DELAY_MS";

    // The shot as the environment asks for it.
    static std::unique_ptr<WindowScreenshot> fromEnvironment(QQuickWindow *window);

    WindowScreenshot(QQuickWindow *window, QString path, int settleMs = 500, QObject *parent = nullptr);

private:
    void capture();

    QQuickWindow *m_window;
    QString m_path;
    int m_settleMs;
    bool m_scheduled = false;
};
