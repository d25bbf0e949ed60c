#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>

class QQuickItem;
class QQuickWindow;
class QSocketNotifier;
class QTimer;
class WakeupCounter;

// A developer and test aid: with LUMENQUAY_AUTOMATION=1 the app takes commands
// on standard input, one a line, and answers on standard output:
//   click <objectName>  presses and releases the pointer over that item (in
//                       the main window, else in another window on screen),
//                       where its layouts place it, even before the window
//                       has drawn it there; "AUTOMATION out of view <objectName>"
//                       and no press while its centre lies outside the window
//                       or a view that clips it (a user scrolls to it first:
//                       reveal)
//   text <objectName>   prints "AUTOMATION text <objectName> <text>"
//   texts <objectName> prints "AUTOMATION texts <objectName> <JSON array>": the
//                       text of every visible item of that name (a list's rows)
//   clipboard           prints "AUTOMATION clipboard <JSON string>": the text a
//                       paste would give (what a copy button put there)
//   reveal <objectName> scrolls the view holding that item until its top shows
//   type <objectName> <text>  focuses that item and types the text on the keyboard
//   resize <W>x<H>      resizes the window
//   shot <file.png>     saves what the window shows
//   shotwindow <windowObjectName> <file.png>
//                       saves what another window on screen shows (the mini
//                       window is "utilityWindow")
//   frames              prints "AUTOMATION frames <JSON object>": for each window
//                       on screen, by object name, the frames it has drawn
//                       since the first "frames" that saw it (the drawing bench)
//   wakeups <ms>        counts for that long what the window thread is woken
//                       for, then prints "AUTOMATION wakeups <JSON array>" (see
//                       WakeupCounter); the channel's own input is not counted,
//                       and the commands it takes meanwhile wait for the answer
//   quit                ends the application
// It prints "AUTOMATION ready" once the window is shown. Without the variable
// nothing listens.
class AutomationChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr auto environmentVariable = "LUMENQUAY_AUTOMATION";

    explicit AutomationChannel(QQuickWindow *window, QObject *parent = nullptr);

    static bool isRequested();
    // Runs one command line; answers as on standard output.
    void run(const QString &line);

private:
    void readInput();
    void runPending();
    QList<QQuickWindow *> windows() const;
    QQuickItem *findItem(const QString &objectName) const;
    // False, and no press, while the item's centre is out of view.
    bool click(QQuickItem *item);
    void reveal(QQuickItem *item);
    void type(QQuickItem *item, const QString &text);
    void shot(QQuickWindow *window, const QString &path);
    QString frameCounts();
    void countWakeups(const QString &milliseconds);

    QPointer<QQuickWindow> m_window;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
    WakeupCounter *m_wakeups = nullptr;
    QTimer *m_wakeupsEnd = nullptr;
    // Frames swapped per window; counted on the render thread when there is one.
    QHash<QQuickWindow *, std::shared_ptr<std::atomic<qint64>>> m_frames;
};
