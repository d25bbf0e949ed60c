#pragma once

#include "agent/chatcontroller.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/zudicontroller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>

class PostHogService;

// The mini window of one signed-in session: made at its first show from the
// call, transcript and chat objects it is given then, shown, hidden and
// toggled, its position kept across launches and brought back onto a screen.
// Hiding only takes the window off screen: its tab, expansion and unsent chat
// text stay. The window goes with the manager (at sign-out), and it closes when
// the main window closes, so that it never keeps the application running.
//
// The main window's shell is the only caller; the frame's close button reaches
// it through "CloseUtilityWindow".
class UtilityWindowManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    // The main window, whose closing closes the mini window.
    Q_PROPERTY(QWindow *mainWindow READ mainWindow WRITE setMainWindow NOTIFY mainWindowChanged)

public:
    // Makes the window with its content for the three objects; null when it cannot.
    using WindowFactory = std::function<QWindow *(ZudiController *, TranscriptionViewModel *, ChatController *)>;
    // The screens' available rectangles, the primary screen's first.
    using ScreenSource = std::function<QList<QRect>()>;

    explicit UtilityWindowManager(QObject *parent = nullptr);
    explicit UtilityWindowManager(PostHogService &analytics, QObject *parent = nullptr);
    ~UtilityWindowManager() override;

    // The QML window (ui/mini/UtilityWindow.qml) of the manager's engine unless set.
    void setWindowFactory(WindowFactory factory) { m_factory = std::move(factory); }
    void setScreenSource(ScreenSource screens) { m_screens = std::move(screens); }
    static QList<QRect> availableScreens();

    bool isVisible() const { return m_isVisible; }
    QWindow *utilityWindow() const { return m_window; }
    QWindow *mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWindow *window);

    Q_INVOKABLE void showUtilityWindow(ZudiController *zudiController, TranscriptionViewModel *transcriptionViewModel,
                                       ChatController *chatController);
    Q_INVOKABLE void hideUtilityWindow();
    Q_INVOKABLE void toggleUtilityWindow(ZudiController *zudiController,
                                         TranscriptionViewModel *transcriptionViewModel,
                                         ChatController *chatController);

Q_SIGNALS:
    void isVisibleChanged();
    void mainWindowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createUtilityWindow(ZudiController *zudiController, TranscriptionViewModel *transcriptionViewModel,
                             ChatController *chatController);
    QWindow *createQmlWindow(ZudiController *zudiController, TranscriptionViewModel *transcriptionViewModel,
                             ChatController *chatController);
    void restoreWindowPosition();
    void ensureWindowOnScreen();
    void saveCurrentPosition();
    void onWindowMoved();
    void onWindowVisibleChanged(bool visible);
    void setVisible(bool visible);
    QSize windowSize() const;

    PostHogService &m_analytics;
    WindowFactory m_factory;
    ScreenSource m_screens;
    QPointer<QWindow> m_window;
    QPointer<QWindow> m_mainWindow;
    bool m_isVisible = false;
    bool m_changingVisibility = false;
};
