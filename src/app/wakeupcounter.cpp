/*
 * While counting, tallies every event that passes this object's application-wide event filter,
 * keyed by receiver address, event type and timer id. start clears the tally and installs the
 * filter, eventFilter counts, and stop removes the filter, sorts the entries and writes them as
 * JSON. For timers, stop asks the event dispatcher whether each one is still registered. The
 * helpers build a readable receiver name from the meta-object class name and fall back to the
 * demangled C++ type.
 */
#include "app/wakeupcounter.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QJsonObject>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {
QString className(const QObject *object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    // A type a QML file declares carries the file's name before these.
    for (const QLatin1String suffix : {QLatin1String("_QMLTYPE_"), QLatin1String("_QML_")}) {
        const qsizetype at = name.indexOf(suffix);
        // A suffix at position 0 would leave an empty name, so it is kept. For example,
        // "Sidebar_QMLTYPE_12" becomes "Sidebar".
        if (at > 0)
            name.truncate(at);
    }
    if (name != QLatin1String("QObject"))
        return name;
    // A class without its own meta-object (Qt's caches): its C++ name.
    int status = 0;
    // typeid of the dereferenced object gives its dynamic type. The demangler allocates with
    // malloc; on failure status is non-zero and the name stays "QObject". std::free accepts null.
    char *demangled = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    if (status == 0 && demangled)
        name = QString::fromLatin1(demangled);
    std::free(demangled);
    return name;
}

QString named(const QObject *object)
{
    QString text = className(object);
    if (!object->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(object->objectName());
    return text;
}

qint64 registeredInterval(QObject *object, int timerId)
{
    // Returns -1 when the object's thread has no dispatcher or the timer is not registered to the
    // object.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(object->thread());
    if (!dispatcher)
        return -1;
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(object);
    for (const QAbstractEventDispatcher::TimerInfo &timer : timers) {
        if (timer.timerId == timerId)
            return timer.interval;
    }
    return -1;
}
} // namespace

WakeupCounter::WakeupCounter(QObject *parent) : QObject(parent) {}

WakeupCounter::~WakeupCounter()
{
    // The filter is removed from the application so it is not left pointing at a destroyed object.
    if (m_counting)
        QCoreApplication::instance()->removeEventFilter(this);
}

QString WakeupCounter::describe(const QObject *object)
{
    QString text = named(object);
    if (const QObject *parent = object->parent())
        text += QStringLiteral(" in ") + named(parent);
    return text;
}

void WakeupCounter::start(const QList<const QObject *> &ignored)
{
    m_entries.clear();
    // The counter itself is always ignored.
    m_ignored = QSet<const QObject *>(ignored.cbegin(), ignored.cend());
    m_ignored.insert(this);
    // Restarting while counting keeps the one installed filter and only resets the tally.
    if (!m_counting)
        QCoreApplication::instance()->installEventFilter(this);
    m_counting = true;
}

QJsonArray WakeupCounter::stop()
{
    if (m_counting)
        QCoreApplication::instance()->removeEventFilter(this);
    m_counting = false;
    QList<Entry> entries = m_entries.values();
    m_entries.clear();
    // Highest count first; ties are ordered by receiver text, so the report order is stable.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.count != b.count ? a.count > b.count : a.receiver < b.receiver;
    });
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    QJsonArray report;
    for (const Entry &entry : std::as_const(entries)) {
        // Types missing from QEvent's enum, such as user-defined ones, are reported by number.
        const char *type = types.valueToKey(entry.type);
        QJsonObject line{{"receiver", entry.receiver},
                         {"event", type ? QString::fromLatin1(type) : QString::number(entry.type)},
                         {"count", entry.count}};
        if (entry.type == QEvent::Timer) {
            line.insert("intervalMs", double(entry.intervalMs));
            // Still registered after it fired: it fires again.
            line.insert("repeats", entry.object && registeredInterval(entry.object, entry.timerId) >= 0);
        }
        report.append(line);
    }
    return report;
}

bool WakeupCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_counting || m_ignored.contains(watched))
        return false;
    // Non-timer events use id 0. For example, a Timer event (type 1) with id 5 for an object at
    // 0x1a2b has the key "1a2b:1:5".
    const int timerId = event->type() == QEvent::Timer ? static_cast<QTimerEvent *>(event)->timerId() : 0;
    const QString key = QStringLiteral("%1:%2:%3").arg(quintptr(watched), 0, 16).arg(int(event->type())).arg(timerId);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        Entry entry;
        // The name is taken on the first event only; a later change of object name does not show.
        entry.receiver = describe(watched);
        entry.type = int(event->type());
        entry.timerId = timerId;
        if (timerId) {
            // QPointer becomes null if the timer's object is deleted before stop, and that entry
            // then reports repeats false.
            entry.object = watched;
            entry.intervalMs = registeredInterval(watched, timerId);
        }
        found = m_entries.insert(key, entry);
    }
    ++found->count;
    // Counting never consumes an event.
    return false;
}
