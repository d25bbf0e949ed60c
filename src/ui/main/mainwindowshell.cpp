/*
 * Implements the shell's page choice, window and controller tracking, mini-window requests and
 * analytics. page() is derived from the controller's initialization state and the selected sidebar
 * item. m_showsInitialization caches the last reported initialization state, so
 * onInitializingChanged emits only on a real change; setZudiController refreshes that cache
 * itself, because a new controller may be in a different state. Screen views for the selected page
 * are sent only while the initialization panel is hidden, and again once it goes away.
 */
#include "ui/main/mainwindowshell.h"

#include "account/posthogservice.h"
#include "account/usermodel.h"
#include "account/utilitywindowsettings.h"
#include "agent/chatcontroller.h"
#include "platform/appnotifications.h"
#include "platform/console.h"


namespace {
// Spells a flag out for the console lines.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A window whose title contains this name counts as the main window in isMainWindow, as well as
// the window set through setWindow.
const QString productName = QStringLiteral("Lumenquay");
} // namespace

// Uses the shared analytics service.
MainWindowShell::MainWindowShell(QObject *parent) : MainWindowShell(PostHogService::shared(), parent)
{
}

MainWindowShell::MainWindowShell(PostHogService &analytics, QObject *parent)
    : QObject(parent), m_analytics(analytics), m_chatController(new ChatController(this))
{
    // The chat controller above is parented to the shell, so it is deleted with it. The app-wide
    // command reaches the shell through the notifications singleton.
    connect(&AppNotifications::instance(), &AppNotifications::toggleUtilityWindow, this,
            &MainWindowShell::handleUtilityWindowShortcut);
}

void MainWindowShell::setZudiController(ZudiController *controller)
{
    if (m_zudiController == controller)
        return;
    // Drops every connection from the old controller to the shell, so its initialization changes
    // no longer reach onInitializingChanged.
    if (m_zudiController)
        disconnect(m_zudiController, nullptr, this, nullptr);
    m_zudiController = controller;
    if (controller)
        connect(controller, &ZudiController::isInitializingModelsChanged, this, &MainWindowShell::onInitializingChanged);
    // Resets the cache directly rather than through onInitializingChanged. All three signals are
    // emitted even when nothing visible changed, and no screen view is sent.
    m_showsInitialization = showsInitialization();
    Q_EMIT zudiControllerChanged();
    Q_EMIT showsInitializationChanged();
    Q_EMIT pageChanged();
}

void MainWindowShell::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (window) {
        // The lambda reads m_window instead of capturing the window. The old window's connections
        // are dropped on every change, so both name the same window.
        connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if (state == Qt::WindowMinimized)
                handleWindowMinimized(m_window);
        });
    }
    Q_EMIT windowChanged();
}

QVariant MainWindowShell::user() const
{
    return m_user ? QVariant::fromValue(*m_user) : QVariant();
}

void MainWindowShell::setUser(const QVariant &user)
{
    std::optional<UserModel> value;
    // Any variant that does not hold a UserModel, an empty one included, clears the user.
    if (user.metaType() == QMetaType::fromType<UserModel>())
        value = user.value<UserModel>();
    // Clearing when there is already no user emits nothing. Setting a user always emits
    // userChanged, even when it is the same user.
    if (!value && !m_user)
        return;
    m_user = value;
    Q_EMIT userChanged();
}

QString MainWindowShell::symbol(SidebarItem item)
{
    switch (item) {
    case SidebarItem::zudiControl: return QStringLiteral("phone.fill");
    case SidebarItem::zudiHistory: return QStringLiteral("clock.fill");
    case SidebarItem::integrations: return QStringLiteral("gear");
    case SidebarItem::settings: return QStringLiteral("slider.horizontal.3");
    }
    // Reached only for a value outside the enum; the row then gets no symbol.
    return QString();
}

QVariantList MainWindowShell::sidebarRows() const
{
    QVariantList rows;
    for (SidebarItem item : allSidebarItems())
        rows.append(QVariantMap{{QStringLiteral("title"), rawValue(item)}, {QStringLiteral("symbol"), symbol(item)}});
    return rows;
}

bool MainWindowShell::showsInitialization() const
{
    return m_zudiController && m_zudiController->isInitializingModels();
}

MainWindowShell::Page MainWindowShell::page() const
{
    // The loading panel wins over any selection.
    if (showsInitialization())
        return Page::Initialization;
    switch (m_selectedItem) {
    case SidebarItem::zudiControl: return Page::ZudiControl;
    case SidebarItem::zudiHistory: return Page::ZudiHistory;
    case SidebarItem::integrations: return Page::Integrations;
    case SidebarItem::settings: return Page::Settings;
    }
    return Page::ZudiControl;
}

void MainWindowShell::onInitializingChanged()
{
    const bool shows = showsInitialization();
    if (shows == m_showsInitialization)
        return;
    m_showsInitialization = shows;
    Q_EMIT showsInitializationChanged();
    Q_EMIT pageChanged();
    // The page comes back into view.
    if (!shows)
        trackScreen(selectedItem());
}

void MainWindowShell::setUtilityWindowVisible(bool visible)
{
    if (m_isUtilityWindowVisible == visible)
        return;
    m_isUtilityWindowVisible = visible;
    Q_EMIT isUtilityWindowVisibleChanged();
}

QString MainWindowShell::utilityWindowButtonText() const
{
    return m_isUtilityWindowVisible ? QStringLiteral("Hide Mini Window") : QStringLiteral("Show Mini Window");
}

QString MainWindowShell::utilityWindowButtonSymbol() const
{
    return m_isUtilityWindowVisible ? QStringLiteral("pip.exit") : QStringLiteral("pip.enter");
}

double MainWindowShell::utilityWindowButtonFillOpacity() const
{
    return m_isUtilityWindowVisible ? 0.2 : 0.1;
}

void MainWindowShell::appeared()
{
    trackScreen(QStringLiteral("Main App"));
    // The page view is held back while the loading panel covers it; onInitializingChanged sends it
    // later.
    if (!showsInitialization())
        trackScreen(selectedItem());
}

void MainWindowShell::selectSidebarItem(const QString &title)
{
    const std::optional<SidebarItem> item = sidebarItemFromRawValue(title);
    // A title that names no sidebar item is ignored, with no analytics.
    if (!item)
        return;
    const bool changed = *item != m_selectedItem;
    m_selectedItem = *item;
    if (changed) {
        Q_EMIT selectedItemChanged();
        Q_EMIT pageChanged();
    }
    // "Navigation" is sent on every click, including a click on the already selected row. "Screen
    // Viewed" follows only for a new page that is visible.
    m_analytics.trackNavigation(rawValue(*item));
    if (changed && !showsInitialization())
        trackScreen(rawValue(*item));
}

void MainWindowShell::trackScreen(const QString &screenName)
{
    m_analytics.trackScreenView(screenName);
}

void MainWindowShell::toggleUtilityWindow()
{
    // Logs the visibility as it was before the request is emitted.
    Console::print(QStringLiteral("🪟 [ContentView] Mini window button pressed. Current state: ")
                   + boolText(m_isUtilityWindowVisible));
    Q_EMIT utilityWindowToggleRequested();
    m_analytics.trackFeatureUsed(QStringLiteral("Utility Window Toggle"),
                                 {{QStringLiteral("window_visible"), m_isUtilityWindowVisible}});
}

void MainWindowShell::handleUtilityWindowShortcut()
{
    Console::print(QStringLiteral("🪟 [ContentView] Keyboard shortcut received for utility window toggle"));
    Q_EMIT utilityWindowToggleRequested();
}

bool MainWindowShell::shouldAutoShowUtilityWindow(bool callIsLive, bool autoShowEnabled)
{
    // Both must hold: minimising outside a call, or with auto-show off, shows nothing.
    return callIsLive && autoShowEnabled;
}

bool MainWindowShell::isMainWindow(QWindow *window) const
{
    // The caller must pass a non-null window; handleWindowMinimized checks this first.
    return window->title().contains(productName) || window == m_window;
}

bool MainWindowShell::autoShowEnabled() const
{
    return UtilityWindowSettings::autoShow();
}

bool MainWindowShell::callIsLive() const
{
    return m_zudiController && m_zudiController->isLive();
}

void MainWindowShell::handleWindowMinimized(QObject *object)
{
    Console::print(QStringLiteral("🪟 [ContentView] Main window minimized notification received"));
    // Objects that are not windows, and windows other than the main one, are ignored after the log
    // line.
    auto *window = qobject_cast<QWindow *>(object);
    if (!window || !isMainWindow(window))
        return;
    // One settings read per minimise; the lines and the event report the values decided on.
    const bool live = callIsLive();
    const bool autoShow = autoShowEnabled();
    if (!shouldAutoShowUtilityWindow(live, autoShow)) {
        Console::print(QStringLiteral("🪟 [ContentView] Not auto-showing utility window (auto-show enabled: ")
                       + boolText(autoShow) + QStringLiteral(", call active: ") + boolText(live) + QStringLiteral(")"));
        return;
    }
    Console::print(QStringLiteral("🪟 [ContentView] Auto-showing utility window (call active: ") + boolText(live)
                   + QStringLiteral(")"));
    Q_EMIT utilityWindowShowRequested();
    m_analytics.trackFeatureUsed(QStringLiteral("Auto Show Mini Window"),
                                 {{QStringLiteral("trigger"), QStringLiteral("window_minimized")},
                                  {QStringLiteral("zudi_active"), live},
                                  {QStringLiteral("auto_show_enabled"), autoShow}});
}

void MainWindowShell::userProfileTapped()
{
    if (!m_user)
        return;
    // A user without a full name is logged as "Unknown".
    Console::print(QStringLiteral("User profile tapped. User: ") + m_user->fullName.value_or(QStringLiteral("Unknown")));
    m_analytics.trackFeatureUsed(QStringLiteral("User Profile"), {{QStringLiteral("user_id"), m_user->id}});
}
