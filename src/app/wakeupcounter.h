#pragma once

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QSet>

// Counts what the window thread is woken for while it runs: every event
// delivered to an object of the application's thread, by receiver and kind,
// and for a timer whether it still runs once the count ends (a repeating
// one). A developer and test aid behind the automation channel: an idle
// window should be woken by nothing.
class WakeupCounter : public QObject
{
    Q_OBJECT
public:
    explicit WakeupCounter(QObject *parent = nullptr);
    ~WakeupCounter() override;

    // Counting starts anew; events for the objects given are not counted.
    void start(const QList<const QObject *> &ignored = {});
    // Ends the count. Each entry: "receiver" (class, object name, the
    // class of its parent), "event" (QEvent's name of the kind), "count";
    // a timer's also "intervalMs" and "repeats". Most frequent first.
    QJsonArray stop();
    bool isCounting() const { return m_counting; }

    // "ClassName \"objectName\" in ParentClass": QML types by their file's name.
    static QString describe(const QObject *object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QString receiver;
        int type = 0;
        int count = 0;
        // Timers: the timer's id, its interval and its object, to ask at the
        // end whether it still runs.
        int timerId = 0;
        qint64 intervalMs = -1;
        QPointer<QObject> object;
    };

    bool m_counting = false;
    QSet<const QObject *> m_ignored;
    // By receiver, kind and timer.
    QHash<QString, Entry> m_entries;
};
