#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <optional>

// Where the mini window goes, as pure functions of the screens' available
// rectangles (the screen less panels and docks), in Qt's global coordinates:
// top-left origin, y downwards. A position is the window's top-left corner.
//
// The window's default places come as distances from the top-right corner of
// the available area, measured to the window's right and bottom edges (a
// bottom-left origin with y upwards, where the window's corner is its bottom
// left): fromBottomLeft() turns them into a top-left position, once, here.
//
// Every position these functions settle on keeps the whole window on one
// screen: a window partly off screen can hide its own bar, and a position saved
// on a monitor that has since been unplugged must not leave the window in the
// void.
namespace UtilityWindowPlacement {
constexpr int windowWidth = 450;
constexpr int barHeight = 60;
// The default origin, as distances of the window's bottom-left corner from the
// available area's top-right corner: 20 between the window and the right edge
// for a 450-wide window, and its bottom edge 100 below the top.
constexpr int defaultRightInset = 470;
constexpr int defaultTopInset = 100;
// The settings' "Reset Position": 20 below the top, and far enough left for the
// whole window (the window is 450 wide; 320 would leave 130 of it off screen).
constexpr int resetRightInset = windowWidth + 20;
constexpr int resetTopInset = 80;
// Without a screen at all.
constexpr QPoint fallbackPosition{100, 100};

// The bottom-left origin (availableRight - rightInset, availableTop - topInset)
// of a window of the given height, y upwards, as the top-left position in Qt's
// coordinates.
QPoint fromBottomLeft(const QRect &available, int rightInset, int topInset, int windowHeight);

// The whole rectangle moved into the area, nearest to where it was (its top
// left when it is larger than the area).
QPoint clampInto(const QRect &area, const QRect &window);

// The window's first place: near the top-right corner of the primary screen.
QPoint defaultPosition(const QRect &primaryAvailable, const QSize &window);
// The settings' "Reset Position".
QPoint resetPosition(const QRect &primaryAvailable, const QSize &window);

enum class Outcome {
    Kept,      // fully on a screen already
    Clamped,   // partly on a screen: moved fully onto it
    Default,   // on no screen: the primary screen's default
    Fallback,  // there is no screen
};

struct Placement {
    QPoint position;
    Outcome outcome;
};

// A window of this size at this position, among these screens (available
// rectangles; the primary's first). No position counts as the default.
Placement place(const std::optional<QPoint> &position, const QSize &window, const QList<QRect> &screens);
} // namespace UtilityWindowPlacement
