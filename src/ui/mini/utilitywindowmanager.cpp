/*
 * Owns the mini window's life for one session: creates it at its first show through a factory or
 * the QML component, places it with UtilityWindowPlacement against the screen source, and tracks
 * shown or hidden in m_isVisible. Showing and hiding go through showUtilityWindow() and
 * hideUtilityWindow(); m_changingVisibility marks the manager's own show and hide so that
 * onWindowVisibleChanged() reacts only to the desktop closing the window. The position is saved
 * when the visible window moves and on each hide. The main window's close and the app-wide close
 * notification both hide it.
 */
#include "ui/mini/utilitywindowmanager.h"

#include "account/posthogservice.h"
#include "account/utilitywindowsettings.h"
#include "agent/chatcontroller.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/zudicontroller.h"
#include "platform/appnotifications.h"
#include "platform/console.h"
#include "platform/floatingwindow.h"
#include "ui/mini/utilitywindowplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

namespace {
const QString tag = QStringLiteral("[UtilityWindow] ");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString pointText(const QPoint &point)
{
    return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y());
}
} // namespace

UtilityWindowManager::UtilityWindowManager(QObject *parent) : UtilityWindowManager(PostHogService::shared(), parent)
{
}

UtilityWindowManager::UtilityWindowManager(PostHogService &analytics, QObject *parent)
    : QObject(parent), m_analytics(analytics), m_screens(&UtilityWindowManager::availableScreens)
{
    // The frame's close button ends here, through this app-wide notification.
    connect(&AppNotifications::instance(), &AppNotifications::closeUtilityWindow, this,
            &UtilityWindowManager::hideUtilityWindow);
}

UtilityWindowManager::~UtilityWindowManager()
{
    // Leaves the main window without a filter pointing at a deleted manager.
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    // The window shows this session's objects, which go with it; its going
    // is no close by the user.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    // A window from createQmlWindow() is set to C++ ownership, so the manager releases it here.
    delete m_window;
}

QList<QRect> UtilityWindowManager::availableScreens()
{
    QList<QRect> screens;
    // The primary's rectangle goes first because place() treats the first screen as the primary.
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append(primary->availableGeometry());
    const QList<QScreen *> all = QGuiApplication::screens();
    for (QScreen *screen : all) {
        // Every other screen follows in the order Qt lists them.
        if (screen != primary)
            screens.append(screen->availableGeometry());
    }
    return screens;
}

void UtilityWindowManager::setMainWindow(QWindow *window)
{
    if (m_mainWindow == window)
        return;
    // The old main window stops being watched before the new one is.
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    m_mainWindow = window;
    if (window)
        window->installEventFilter(this);
    Q_EMIT mainWindowChanged();
}

bool UtilityWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    // Before the main window's own handling, which quits the application when
    // no other window is left on screen.
    if (watched == m_mainWindow && event->type() == QEvent::Close && m_window && m_window->isVisible())
        hideUtilityWindow();
    // Never swallows the close; the main window still closes as it would without the filter.
    return QObject::eventFilter(watched, event);
}

void UtilityWindowManager::toggleUtilityWindow(ZudiController *zudiController,
                                               TranscriptionViewModel *transcriptionViewModel,
                                               ChatController *chatController)
{
    Console::print(QStringLiteral("🪟 ") + tag + QStringLiteral("Toggling utility window. Current visibility: ")
                   + boolText(m_isVisible));
    // Goes by the manager's flag, not by the window's own visibility.
    if (m_isVisible)
        hideUtilityWindow();
    else
        showUtilityWindow(zudiController, transcriptionViewModel, chatController);
}

void UtilityWindowManager::showUtilityWindow(ZudiController *zudiController,
                                             TranscriptionViewModel *transcriptionViewModel,
                                             ChatController *chatController)
{
    Console::print(QStringLiteral("🪟 ") + tag + QStringLiteral("Attempting to show utility window..."));
    // Created only once: later shows reuse the window made with the objects first given, and these
    // arguments go unused.
    if (!m_window)
        createUtilityWindow(zudiController, transcriptionViewModel, chatController);
    if (!m_window) {
        Console::print(QStringLiteral("❌ ") + tag + QStringLiteral("Failed to create utility window"));
        return;
    }
    // Checked before each show, since a screen may have gone while the window was hidden; moves of
    // the still hidden window are not saved by onWindowMoved().
    ensureWindowOnScreen();
    // Marks the show as the manager's own, for onWindowVisibleChanged().
    m_changingVisibility = true;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    m_changingVisibility = false;
    FloatingWindow::applyAfterShow(m_window);
    setVisible(true);
    Console::print(QStringLiteral("✅ ") + tag + QStringLiteral("Utility window shown successfully at position: ")
                   + pointText(m_window->position()));
}

void UtilityWindowManager::hideUtilityWindow()
{
    Console::print(QStringLiteral("🪟 ") + tag + QStringLiteral("Hiding utility window..."));
    // Read before setVisible(false) clears it.
    const bool wasOpen = m_isVisible;
    if (m_window) {
        // Saved while the window still has its place, before hiding it.
        saveCurrentPosition();
        // Without the flag, the hide's own visibleChanged would re-enter this method, since
        // m_isVisible is still true here.
        m_changingVisibility = true;
        m_window->hide();
        m_changingVisibility = false;
    }
    // Runs even without a window, so the flag ends false either way.
    setVisible(false);
    // Only a window that was on screen was closed.
    if (wasOpen)
        m_analytics.capture(QStringLiteral("Utility Window Closed"));
}

void UtilityWindowManager::createUtilityWindow(ZudiController *zudiController,
                                               TranscriptionViewModel *transcriptionViewModel,
                                               ChatController *chatController)
{
    Console::print(QStringLiteral("🪟 ") + tag + QStringLiteral("Creating new utility window..."));
    // A set factory replaces the QML component entirely.
    QWindow *window = m_factory ? m_factory(zudiController, transcriptionViewModel, chatController)
                                : createQmlWindow(zudiController, transcriptionViewModel, chatController);
    if (!window) {
        Console::print(QStringLiteral("❌ ") + tag + QStringLiteral("Failed to create NSWindow"));
        return;
    }
    m_window = window;
    FloatingWindow::prepare(window);
    const QString limitation = FloatingWindow::limitationNote();
    if (!limitation.isEmpty())
        Console::print(limitation);
    // Restored before the move signals are connected, so placing the window does not reach
    // onWindowMoved().
    restoreWindowPosition();
    connect(window, &QWindow::xChanged, this, &UtilityWindowManager::onWindowMoved);
    connect(window, &QWindow::yChanged, this, &UtilityWindowManager::onWindowMoved);
    connect(window, &QWindow::visibleChanged, this, &UtilityWindowManager::onWindowVisibleChanged);
    Console::print(QStringLiteral("✅ ") + tag + QStringLiteral("Window created successfully"));
}

QWindow *UtilityWindowManager::createQmlWindow(ZudiController *zudiController,
                                               TranscriptionViewModel *transcriptionViewModel,
                                               ChatController *chatController)
{
    QQmlEngine *engine = qmlEngine(this);
    // Null when this manager was not created by a QML engine; showUtilityWindow() then logs the
    // failure.
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/mini/UtilityWindow.qml")));
    QObject *object = component.createWithInitialProperties({
        {QStringLiteral("zudiController"), QVariant::fromValue(zudiController)},
        {QStringLiteral("transcriptionViewModel"), QVariant::fromValue(transcriptionViewModel)},
        {QStringLiteral("chatController"), QVariant::fromValue(chatController)},
    });
    auto *window = qobject_cast<QWindow *>(object);
    if (!window) {
        // The component's errors explain a failed or non-window result.
        for (const QQmlError &error : component.errors())
            Console::print(QStringLiteral("❌ ") + tag + error.toString());
        // An object that is not a window is discarded; deleting null does nothing.
        delete object;
        return nullptr;
    }
    // Keeps the engine's garbage collector from deleting the window; the manager's destructor
    // deletes it.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

QSize UtilityWindowManager::windowSize() const
{
    const QSize size = m_window ? m_window->size() : QSize();
    // A window not yet sized, or no window at all, counts as the bar alone: 450 by 60.
    if (size.isEmpty())
        return QSize(UtilityWindowPlacement::windowWidth, UtilityWindowPlacement::barHeight);
    return size;
}

void UtilityWindowManager::restoreWindowPosition()
{
    // Where the compositor places windows, there is nothing to restore.
    if (!FloatingWindow::placesWindows())
        return;
    std::optional<QPoint> saved;
    // A saved point in floating-point coordinates is rounded to whole pixels.
    if (const std::optional<QPointF> stored = UtilityWindowSettings::savedPosition())
        saved = stored->toPoint();
    const UtilityWindowPlacement::Placement placement =
        UtilityWindowPlacement::place(saved, windowSize(), m_screens());
    m_window->setPosition(placement.position);
    const QString point = pointText(placement.position);
    switch (placement.outcome) {
    case UtilityWindowPlacement::Outcome::Kept:
        Console::print(QStringLiteral("🪟 ") + tag + QStringLiteral("Using saved position: ") + point);
        break;
    case UtilityWindowPlacement::Outcome::Clamped:
        Console::print(QStringLiteral("🪟 ") + tag + QStringLiteral("Moved window back on screen to: ") + point);
        break;
    case UtilityWindowPlacement::Outcome::Default:
        // Only the default is written back, so the next launch finds it saved.
        UtilityWindowSettings::savePosition(placement.position);
        Console::print(QStringLiteral("🪟 ") + tag + QStringLiteral("Reset position to default: ") + point);
        break;
    case UtilityWindowPlacement::Outcome::Fallback:
        Console::print(QStringLiteral("🪟 ") + tag + QStringLiteral("Using fallback position: ") + point);
        break;
    }
}

void UtilityWindowManager::ensureWindowOnScreen()
{
    if (!FloatingWindow::placesWindows())
        return;
    const QList<QRect> screens = m_screens();
    // With no screen the window stays where it is, unlike restoreWindowPosition(), which uses the
    // fallback.
    if (screens.isEmpty())
        return;
    const UtilityWindowPlacement::Placement placement =
        UtilityWindowPlacement::place(m_window->position(), windowSize(), screens);
    if (placement.outcome == UtilityWindowPlacement::Outcome::Kept)
        return;
    m_window->setPosition(placement.position);
    Console::print(QStringLiteral("🪟 ") + tag + QStringLiteral("Moved window back on screen to: ")
                   + pointText(placement.position));
}

void UtilityWindowManager::saveCurrentPosition()
{
    // Positions are not saved where the compositor places windows.
    if (!m_window || !FloatingWindow::placesWindows())
        return;
    UtilityWindowSettings::savePosition(m_window->position());
}

void UtilityWindowManager::onWindowMoved()
{
    // Placing a hidden window is the manager's own doing, not the user's.
    if (m_window && m_window->isVisible())
        saveCurrentPosition();
}

void UtilityWindowManager::onWindowVisibleChanged(bool visible)
{
    // Closed by the desktop (a window-manager shortcut), not through the manager.
    if (!visible && !m_changingVisibility && m_isVisible)
        hideUtilityWindow();
}

void UtilityWindowManager::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    Q_EMIT isVisibleChanged();
}
