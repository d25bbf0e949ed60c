/*
 * Classifies the desktop session by the Qt platform plugin's name and turns a window into a
 * frameless tool window that stays on top. prepare() only sets Qt flags and is meant for before
 * the first show. applyAfterShow() then works through the xcb connection Qt already holds: it
 * clears the transient-for property and sends EWMH client messages to the root window. Atoms the
 * server does not know are skipped, so the window still works under a manager that ignores them.
 * Outside X11, applyAfterShow() does nothing.
 */
#include "platform/floatingwindow.h"

#include <QGuiApplication>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace FloatingWindow {

Session session()
{
    const QString platform = QGuiApplication::platformName();
    // Only the exact name "xcb" counts as X11. Any name beginning "wayland" (for example
    // "wayland-egl") counts as Wayland, and everything else, offscreen included, is Other.
    if (platform == QLatin1String("xcb"))
        return Session::X11;
    if (platform.startsWith(QLatin1String("wayland")))
        return Session::Wayland;
    return Session::Other;
}

bool placesWindows()
{
    // Other sessions, such as the offscreen tests, are treated as able to place windows.
    return session() != Session::Wayland;
}

QString limitationNote()
{
    if (session() != Session::Wayland)
        return QString();
    return QStringLiteral("⚠️ [UtilityWindow] Wayland session: the compositor places the mini window and decides "
                          "whether it stays on top; its position is not remembered");
}

void prepare(QWindow *window)
{
    if (!window)
        return;
    window->setTransientParent(nullptr);
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

namespace {
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // only_if_exists is 0, so a missing atom is created. A failed reply yields XCB_ATOM_NONE,
    // which the caller treats as unsupported.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t *connection, xcb_window_t window)
{
    // A failed geometry query yields XCB_WINDOW_NONE, and the caller then sends nothing.
    xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : XCB_WINDOW_NONE;
    free(reply);
    return root;
}

// A client message to the root window, the way EWMH has a client change the
// state of a mapped window.
void sendToRoot(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes data32 the payload; each caller passes five values, which fill it.
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t value : data)
        event.data.data32[i++] = value;
    // propagate is 0 and the mask is substructure redirect plus notify, the combination EWMH asks
    // for so that the window manager receives the request.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}
} // namespace

void applyAfterShow(QWindow *window)
{
    if (!window || session() != Session::X11)
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(connection, id);
    if (root == XCB_WINDOW_NONE)
        return;

    // Removes the property on the X side directly; clearing the transient parent in prepare() does
    // not remove the group-leader link Qt sets here.
    xcb_delete_property(connection, id, XCB_ATOM_WM_TRANSIENT_FOR);

    constexpr uint32_t add = 1;
    constexpr uint32_t fromApplication = 1;
    constexpr uint32_t allDesktops = 0xFFFFFFFF;
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    // Window managers differ in which of the two they follow.
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE)
        sendToRoot(connection, root, id, state, {add, sticky, 0, fromApplication, 0});
    if (desktop != XCB_ATOM_NONE)
        sendToRoot(connection, root, id, desktop, {allDesktops, fromApplication, 0, 0, 0});
    // Flushes now so the requests reach the server without waiting for Qt's next flush.
    xcb_flush(connection);
}

} // namespace FloatingWindow
