#pragma once

#include <QPoint>
#include <optional>

class QSettings;

// The mini window's stored position, "utilityWindowPosition": a map with the
// two numbers "x" and "y", the window's top-left corner in global screen
// coordinates. The window's hide and moves write it, and so does the settings'
// "Reset Position"; the window reads it when it is made.
inline constexpr auto utilityWindowPositionKey = "utilityWindowPosition";

// Replaces the stored position.
void saveUtilityWindowPosition(double x, double y, QSettings &defaults);
// None when the value is absent, not a map, or lacks a finite number "x" or "y";
// a bad value stays until the next save.
std::optional<QPoint> storedUtilityWindowPosition(const QSettings &defaults);
