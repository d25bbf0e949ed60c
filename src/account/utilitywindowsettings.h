#pragma once

#include <QPointF>
#include <QString>
#include <optional>

// The mini window's stored preferences: whether it opens by itself when the
// main window is minimised during a call, and where it was last left. Each is
// read where it takes effect (the next minimise, the next creation of the
// window), so a change needs no announcement.
namespace UtilityWindowSettings {

inline constexpr auto autoShowKey = "utilityWindowAutoShow";
// {"x": double, "y": double}: the window's top-left corner on the screen.
inline constexpr auto positionKey = "utilityWindowPosition";
// Read when the window is created; nothing writes it.
inline constexpr auto staysOnTopKey = "utilityWindowStaysOnTop";

// Absent reads as false.
bool autoShow();
void setAutoShow(bool enabled);

// None when nothing is stored or the stored value is not a map holding both
// numbers (finite, within a million of the origin); the window then takes its
// default place. A bad value stays until the next save.
std::optional<QPointF> savedPosition();
void savePosition(const QPointF &origin);

// Whether the window system lets an application keep its window above the
// others: Wayland compositors do not, X11 window managers do.
bool keepAboveSupported(const QString &platformName);
bool keepAboveSupported();

} // namespace UtilityWindowSettings
