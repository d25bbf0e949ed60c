/*
 * Computes the mini window's positions: insets from the top-right corner turned into a top-left
 * point, rectangles clamped into an area, and, for a saved point, the screen it stays on or is
 * moved onto.
 */
#include "ui/mini/utilitywindowplacement.h"

#include <algorithm>

namespace UtilityWindowPlacement {

QPoint fromBottomLeft(const QRect &available, int rightInset, int topInset, int windowHeight)
{
    // QRect's right() is the last pixel inside; the edge lies one beyond.
    const int rightEdge = available.x() + available.width();
    const int topEdge = available.y();
    // Available (0, 25, 1920, 1055), insets 470 and 100, height 60: (1450, 65), so the 450-wide
    // window ends 20 short of the right edge.
    return QPoint(rightEdge - rightInset, topEdge + topInset - windowHeight);
}

QPoint clampInto(const QRect &area, const QRect &window)
{
    const int maxX = area.x() + area.width() - window.width();
    const int maxY = area.y() + area.height() - window.height();
    // When the window is wider than the area, maxX falls below area.x() and max() picks the left
    // edge.
    return QPoint(std::max(area.x(), std::min(window.x(), maxX)), std::max(area.y(), std::min(window.y(), maxY)));
}

QPoint defaultPosition(const QRect &primaryAvailable, const QSize &window)
{
    const QPoint wanted = fromBottomLeft(primaryAvailable, defaultRightInset, defaultTopInset, window.height());
    return clampInto(primaryAvailable, QRect(wanted, window));
}

QPoint resetPosition(const QRect &primaryAvailable, const QSize &window)
{
    const QPoint wanted = fromBottomLeft(primaryAvailable, resetRightInset, resetTopInset, window.height());
    return clampInto(primaryAvailable, QRect(wanted, window));
}

namespace {
qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    // Computed in 64 bits, so large rectangles' areas cannot overflow int.
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}
} // namespace

Placement place(const std::optional<QPoint> &position, const QSize &window, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return {fallbackPosition, Outcome::Fallback};
    if (!position)
        return {defaultPosition(screens.first(), window), Outcome::Kept};

    const QRect rect(*position, window);
    const QRect *best = nullptr;
    qint64 bestOverlap = 0;
    for (const QRect &screen : screens) {
        // The first screen that holds the whole window wins.
        if (screen.contains(rect))
            return {*position, Outcome::Kept};
        const qint64 shared = overlap(screen, rect);
        // Strictly greater, so on a tie the earlier screen in the list is kept.
        if (shared > bestOverlap) {
            bestOverlap = shared;
            best = &screen;
        }
    }
    if (best)
        return {clampInto(*best, rect), Outcome::Clamped};
    return {defaultPosition(screens.first(), window), Outcome::Default};
}

} // namespace UtilityWindowPlacement
