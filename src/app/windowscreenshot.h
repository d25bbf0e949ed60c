#pragma once

#include <QObject>
#include <QString>

class QQuickWindow;

// A developer aid (scripts/screenshot): once the window has drawn, saves it as
// a PNG and quits the application.
class WindowScreenshot : public QObject
{
    Q_OBJECT
public:
    // The variable that names the PNG file; when set, the app takes the shot and exits.
    static constexpr auto environmentVariable = "LUMENQUAY_SCREENSHOT";

    WindowScreenshot(QQuickWindow *window, QString path, int settleMs = 500, QObject *parent = nullptr);

private:
    void capture();

    QQuickWindow *m_window;
    QString m_path;
    int m_settleMs;
    bool m_scheduled = false;
};
