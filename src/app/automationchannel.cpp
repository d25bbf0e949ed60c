/*
 * Takes command lines from standard input through a socket notifier, buffers partial lines, and
 * runs each complete one against the app's Quick windows, answering with prefixed lines on the
 * console. run() splits a line into a command and its argument; item commands find an objectName
 * through findItem(), which searches the main window before other visible Quick windows. While a
 * wake-up count runs, runPending() holds queued lines back and the timer that ends the count runs
 * them afterwards. Frame counters are made per window on the first "frames" command and dropped
 * when that window is destroyed.
 */
#include "app/automationchannel.h"

#include "app/wakeupcounter.h"
#include "platform/console.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>

namespace {
void answer(const QString &text)
{
    // Every answer carries the same prefix, so a driver can tell answers from other output.
    Console::print(QStringLiteral("AUTOMATION ") + text);
}
} // namespace

AutomationChannel::AutomationChannel(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AutomationChannel::readInput);
    // Posted to the first turn of the event loop, so "ready" follows the caller's setup rather
    // than interrupting it.
    QTimer::singleShot(0, this, [] { answer(QStringLiteral("ready")); });
}

bool AutomationChannel::isRequested()
{
    // Only exactly "1" turns the channel on; "true" or "yes" leave it off.
    return qEnvironmentVariable(environmentVariable) == QLatin1String("1");
}

void AutomationChannel::readInput()
{
    char buffer[4096];
    // A read may end mid-line or hold several lines, which is why the bytes are appended to
    // m_pending rather than run directly.
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero is end of input and a negative count a read error; both are treated alike.
    if (count <= 0) {
        // The driver went away: nothing more will come.
        m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(buffer, count);
    runPending();
}

void AutomationChannel::runPending()
{
    qsizetype end;
    // While wake-ups are counted the lines wait, so that what they do is not counted.
    while ((!m_wakeups || !m_wakeups->isCounting()) && (end = m_pending.indexOf('\n')) >= 0) {
        // Decoded as UTF-8 and trimmed, so a trailing "\r" or spaces are dropped; blank lines are
        // discarded without an answer.
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        // The newline goes too: "frames\nshot" leaves "shot" waiting until its own newline
        // arrives.
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            run(line);
    }
}

namespace {
// Walks the visual tree: items a Repeater or a popup makes are not always
// QObject children of the window.
QQuickItem *findVisible(QQuickItem *item, const QString &objectName)
{
    // An invisible item hides its whole subtree: the search does not descend into it.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        // Depth-first in childItems() order; the first match wins.
        if (QQuickItem *found = findVisible(child, objectName))
            return found;
    }
    return nullptr;
}

// Every visible item of that name in the visual tree, in tree order.
void collectVisible(QQuickItem *item, const QString &objectName, QList<QQuickItem *> &found)
{
    if (!item || !item->isVisible())
        return;
    if (item->objectName() == objectName)
        found.append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectVisible(child, objectName, found);
}
} // namespace

QList<QQuickWindow *> AutomationChannel::windows() const
{
    // The main window first, then the others on screen (the mini window).
    QList<QQuickWindow *> windows;
    // m_window is a QPointer, so once the main window is gone it is skipped.
    if (m_window)
        windows.append(m_window);
    const QList<QWindow *> all = QGuiApplication::topLevelWindows();
    for (QWindow *window : all) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // Hidden windows, such as a closed mini window, are left out of every search.
        if (quick && quick != m_window && quick->isVisible())
            windows.append(quick);
    }
    return windows;
}

QQuickItem *AutomationChannel::findItem(const QString &objectName) const
{
    const QList<QQuickWindow *> all = windows();
    for (QQuickWindow *window : all) {
        if (QQuickItem *found = findVisible(window->contentItem(), objectName))
            return found;
        // The fallback: QObject children of that name, for a visible item the visual walk did not
        // reach.
        const QList<QQuickItem *> items = window->findChildren<QQuickItem *>(objectName);
        for (QQuickItem *item : items) {
            if (item->isVisible())
                return item;
        }
    }
    return nullptr;
}

void AutomationChannel::run(const QString &line)
{
    // With no space, left(-1) gives the whole line and the argument is empty; "type field hello
    // world" gives command "type" and argument "field hello world".
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString command = line.left(space);
    const QString name = space < 0 ? QString() : line.mid(space + 1).trimmed();
    if (command == QLatin1String("shot")) {
        shot(m_window, name);
        return;
    }
    if (command == QLatin1String("shotwindow")) {
        const qsizetype split = name.indexOf(QLatin1Char(' '));
        const QString windowName = name.left(split);
        QQuickWindow *target = nullptr;
        const QList<QQuickWindow *> all = windows();
        for (QQuickWindow *window : all) {
            // No break: with two windows of that name the later one is used; with none the target
            // stays null and shot() answers "shot failed".
            if (window->objectName() == windowName)
                target = window;
        }
        shot(target, split < 0 ? QString() : name.mid(split + 1).trimmed());
        return;
    }
    if (command == QLatin1String("resize")) {
        // "800x600" splits into 800 and 600; "800x", "0x600" or a missing main window all give
        // "bad size".
        const QStringList size = name.split(QLatin1Char('x'));
        if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0 || !m_window) {
            answer(QStringLiteral("bad size ") + name);
            return;
        }
        m_window->resize(size[0].toInt(), size[1].toInt());
        answer(QStringLiteral("resized ") + name);
        return;
    }
    if (command == QLatin1String("frames")) {
        answer(QStringLiteral("frames ") + frameCounts());
        return;
    }
    if (command == QLatin1String("wakeups")) {
        countWakeups(name);
        return;
    }
    if (command == QLatin1String("quit")) {
        answer(QStringLiteral("quitting"));
        // Posted, so the "quitting" answer is written before the loop ends.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    if (command == QLatin1String("type")) {
        const qsizetype gap = name.indexOf(QLatin1Char(' '));
        const QString target = name.left(gap);
        QQuickItem *item = findItem(target);
        if (!item) {
            answer(QStringLiteral("missing ") + target);
            return;
        }
        // The text is everything after the target name, inner spaces kept: "type field a b" types
        // "a b".
        type(item, gap < 0 ? QString() : name.mid(gap + 1));
        answer(QStringLiteral("typed ") + target);
        return;
    }
    if (command == QLatin1String("clipboard")) {
        // What a paste would give: the check of the app's copy buttons.
        const QJsonArray text{QGuiApplication::clipboard()->text()};
        const QByteArray json = QJsonDocument(text).toJson(QJsonDocument::Compact);
        // The one-element array is serialised and its brackets cut off, leaving the clipboard text
        // as a single escaped JSON string, so a line break in it cannot split the answer line.
        answer(QStringLiteral("clipboard ") + QString::fromUtf8(json.mid(1, json.size() - 2)));
        return;
    }
    if (command == QLatin1String("texts")) {
        // A list's rows share one name: all of them, as a JSON array.
        QList<QQuickItem *> items;
        const QList<QQuickWindow *> all = windows();
        for (QQuickWindow *window : all)
            collectVisible(window->contentItem(), name, items);
        QJsonArray texts;
        for (QQuickItem *item : std::as_const(items))
            texts.append(item->property("text").toString());
        answer(QStringLiteral("texts %1 %2").arg(name, QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact))));
        return;
    }
    // All remaining commands take one objectName; anything else gets "unknown".
    if (command != QLatin1String("click") && command != QLatin1String("text") && command != QLatin1String("reveal")) {
        answer(QStringLiteral("unknown ") + command);
        return;
    }
    QQuickItem *item = findItem(name);
    if (!item) {
        answer(QStringLiteral("missing ") + name);
        return;
    }
    if (command == QLatin1String("reveal")) {
        reveal(item);
        answer(QStringLiteral("revealed ") + name);
    } else if (command == QLatin1String("click")) {
        answer((click(item) ? QStringLiteral("clicked ") : QStringLiteral("out of view ")) + name);
    } else {
        answer(QStringLiteral("text %1 %2").arg(name, item->property("text").toString()));
    }
}

QString AutomationChannel::frameCounts()
{
    QJsonObject counts;
    const QList<QQuickWindow *> all = windows();
    for (QQuickWindow *window : all) {
        // operator[] inserts a null pointer the first time a window is seen, which is what sets up
        // the connections below.
        auto &count = m_frames[window];
        if (!count) {
            count = std::make_shared<std::atomic<qint64>>(0);
            // Direct, because frameSwapped may come from the render thread; the shared atomic lets
            // that thread count while this one reads, and the lambda's copy keeps the counter
            // alive after the hash drops it.
            connect(window, &QQuickWindow::frameSwapped, this, [count] { ++*count; }, Qt::DirectConnection);
            // Dropping the entry on destruction keeps a later window at the same address from
            // inheriting the old count.
            connect(window, &QObject::destroyed, this, [this, window] { m_frames.remove(window); });
        }
        // Keyed by object name, so two windows with one name leave only the later count in the
        // object.
        counts.insert(window->objectName(), double(count->load()));
    }
    return QString::fromUtf8(QJsonDocument(counts).toJson(QJsonDocument::Compact));
}

void AutomationChannel::countWakeups(const QString &milliseconds)
{
    bool ok = false;
    const int span = milliseconds.toInt(&ok);
    // "abc", "0" and "-5" all give "bad span".
    if (!ok || span <= 0) {
        answer(QStringLiteral("bad span ") + milliseconds);
        return;
    }
    // The counter and its end timer are made once and reused for later counts.
    if (!m_wakeups) {
        m_wakeups = new WakeupCounter(this);
        m_wakeupsEnd = new QTimer(this);
        m_wakeupsEnd->setSingleShot(true);
        connect(m_wakeupsEnd, &QTimer::timeout, this, [this] {
            const QJsonArray counts = m_wakeups->stop();
            answer(QStringLiteral("wakeups ") + QString::fromUtf8(QJsonDocument(counts).toJson(QJsonDocument::Compact)));
            // Runs the lines that arrived during the count, now that counting has stopped.
            runPending();
        });
    }
    // The channel's own notifier and end timer go to start() on every count; the single-shot timer
    // then ends the count after the span.
    m_wakeups->start({m_notifier, m_wakeupsEnd});
    m_wakeupsEnd->start(span);
}

bool AutomationChannel::click(QQuickItem *item)
{
    // Items a view has just made (the sidebar makes its rows anew on every
    // selection) are placed by their layouts only when the window next
    // polishes: a click before that would land where they all still stack,
    // on whichever lies on top. The layouts around the item place them now,
    // from the outermost in.
    QList<QQuickItem *> chain;
    // prepend builds the chain root first, so the loop below polishes from the outermost item
    // inward.
    for (QQuickItem *ancestor = item; ancestor; ancestor = ancestor->parentItem())
        chain.prepend(ancestor);
    for (QQuickItem *ancestor : std::as_const(chain))
        ancestor->ensurePolished();
    QQuickWindow *window = item->window();
    const QPointF local(item->width() / 2, item->height() / 2);
    const QPointF scene = item->mapToScene(local);
    // A press there would reach something else, or nothing: a view that
    // clips takes no press outside itself.
    if (!window || !QRectF(QPointF(0, 0), window->size()).contains(scene))
        return false;
    for (QQuickItem *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        // Each clipping ancestor is tested in its own coordinates: a row scrolled past a clipping
        // list's bottom edge fails here though it lies inside the window.
        if (ancestor->clip() && !ancestor->contains(ancestor->mapFromScene(scene)))
            return false;
    }
    // Rounded to whole pixels only for the global position; the local and scene positions keep
    // their fractions.
    const QPointF global = window->mapToGlobal(scene.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, scene, scene, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Sent synchronously to the window, which delivers it by position: whatever item lies on top
    // at that point gets the press.
    QCoreApplication::sendEvent(window, &press);
    // The release reports no buttons held, as after a real button goes up.
    QMouseEvent release(QEvent::MouseButtonRelease, scene, scene, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    return true;
}

void AutomationChannel::reveal(QQuickItem *item)
{
    // Stops at the nearest Flickable whose contentItem actually holds the item; other Flickable
    // ancestors are skipped.
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        auto *content = view->property("contentItem").value<QQuickItem *>();
        if (!content || !content->isAncestorOf(item))
            continue;
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        // The furthest scroll position, kept at 0 when the content is shorter than the view.
        const qreal last = qMax<qreal>(0, view->property("contentHeight").toReal() - view->height());
        // Leaves 12 pixels above the item, clamped: with top 500, content 1000 and view 400 the
        // result is 488; top 5 gives 0.
        view->setProperty("contentY", qBound<qreal>(0, top - 12, last));
        return;
    }
}

void AutomationChannel::type(QQuickItem *item, const QString &text)
{
    // Focus first, because the key events go to the window, which passes them to the focused item.
    item->forceActiveFocus(Qt::OtherFocusReason);
    for (const QChar character : text) {
        // Key code 0 with the character as its text, one press and release per QChar, so a
        // character outside the Basic Multilingual Plane goes as two surrogate halves.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(item->window(), &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(item->window(), &release);
    }
}

void AutomationChannel::shot(QQuickWindow *window, const QString &path)
{
    // A null window gives a null image, which then fails like a missing path.
    const QImage image = window ? window->grabWindow() : QImage();
    if (path.isEmpty() || image.isNull() || !image.save(path, "PNG")) {
        answer(QStringLiteral("shot failed ") + path);
        return;
    }
    // The size is that of the grabbed image, which can exceed the window's size on a scaled
    // screen.
    answer(QStringLiteral("shot %1 %2x%3").arg(path).arg(image.width()).arg(image.height()));
}
