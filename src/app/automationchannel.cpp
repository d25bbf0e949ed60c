#include "app/automationchannel.h"

#include "platform/console.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>

namespace {
void answer(const QString &text)
{
    Console::print(QStringLiteral("AUTOMATION ") + text);
}
} // namespace

AutomationChannel::AutomationChannel(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AutomationChannel::readInput);
    QTimer::singleShot(0, this, [] { answer(QStringLiteral("ready")); });
}

bool AutomationChannel::isRequested()
{
    return qEnvironmentVariable(environmentVariable) == QLatin1String("1");
}

void AutomationChannel::readInput()
{
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // The driver went away: nothing more will come.
        m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(buffer, count);
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            run(line);
    }
}

QQuickItem *AutomationChannel::findItem(const QString &objectName) const
{
    if (!m_window)
        return nullptr;
    const QList<QQuickItem *> items = m_window->findChildren<QQuickItem *>(objectName);
    for (QQuickItem *item : items) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

void AutomationChannel::run(const QString &line)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString command = line.left(space);
    const QString name = space < 0 ? QString() : line.mid(space + 1).trimmed();
    QQuickItem *item = findItem(name);
    if (command == QLatin1String("click")) {
        if (!item) {
            answer(QStringLiteral("missing ") + name);
            return;
        }
        click(item);
        answer(QStringLiteral("clicked ") + name);
    } else if (command == QLatin1String("text")) {
        if (!item) {
            answer(QStringLiteral("missing ") + name);
            return;
        }
        answer(QStringLiteral("text %1 %2").arg(name, item->property("text").toString()));
    } else {
        answer(QStringLiteral("unknown ") + command);
    }
}

void AutomationChannel::click(QQuickItem *item)
{
    const QPointF local(item->width() / 2, item->height() / 2);
    const QPointF scene = item->mapToScene(local);
    const QPointF global = m_window->mapToGlobal(scene.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, scene, scene, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, scene, scene, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &release);
}
