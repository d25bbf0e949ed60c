/*
 * Hands out the status and system colours in two shared instances: one follows the applied
 * palette, the other is pinned to a dark surface. Each colour getter passes a fixed light and dark
 * pair to readable(). With a pinned surface, readable() adjusts the dark variant against that
 * surface. Otherwise it picks the variant by dark() and adjusts it against the current palette.
 * Both instances re-emit changed when the ThemeManager reports appearanceChanged, so every
 * property and tones re-read together.
 */
#include "theme/statuscolors.h"

#include "theme/designtokens.h"
#include "theme/thememanager.h"
#include "platform/processwide.h"

StatusColors::StatusColors(ThemeManager &themes, QObject *parent) : QObject(parent), m_themes(themes)
{
    // Forwarding appearanceChanged is what makes every NOTIFY changed property, the tones list
    // included, re-evaluate in QML bindings after the palette switches.
    connect(&m_themes, &ThemeManager::appearanceChanged, this, &StatusColors::changed);
}

StatusColors::StatusColors(ThemeManager &themes, const QColor &darkSurface, QObject *parent)
    : StatusColors(themes, parent)
{
    // Set after delegating, so the connection comes from the delegated constructor and the surface
    // only changes which branch dark() and readable() take.
    m_darkSurface = darkSurface;
}

StatusColors *StatusColors::create(QQmlEngine *, QJSEngine *)
{
    // Function-local static with no parent: created once on the first call and kept for the
    // process, so every QML engine receives the same object.
    static StatusColors *instance = new StatusColors(ThemeManager::shared());
    return sharedForQml(*instance);
}

StatusColors &StatusColors::onDarkSurfaces()
{
    // A separate instance from create()'s, pinned to the shared dark surface, and likewise created
    // once and never freed.
    static StatusColors *instance = new StatusColors(ThemeManager::shared(), DesignTokens::darkSurface());
    return *sharedForQml(*instance);
}

bool StatusColors::dark() const
{
    // A pinned surface counts as dark whatever theme is applied.
    return m_darkSurface || m_themes.isDark();
}

QColor StatusColors::readable(const QColor &lightVariant, const QColor &darkVariant) const
{
    // With a pinned surface the dark variant is always used and the palette is never consulted, so
    // the sidebar's colours stay the same when the user picks Light.
    if (m_darkSurface)
        return DesignTokens::readableOn(darkVariant, *m_darkSurface);
    return DesignTokens::readable(dark() ? darkVariant : lightVariant, m_themes.palette());
}

// The desktop system colours in their light and dark variants, each made as
// dark (or as light) as the palette's surfaces ask for a text or a symbol.
QColor StatusColors::statusGreen() const { return readable(QColor(52, 199, 89), QColor(48, 209, 88)); }
QColor StatusColors::statusRed() const { return readable(QColor(255, 59, 48), QColor(255, 69, 58)); }
QColor StatusColors::statusOrange() const { return readable(QColor(255, 149, 0), QColor(255, 159, 10)); }
QColor StatusColors::statusBlue() const { return readable(QColor(0, 122, 255), QColor(10, 132, 255)); }
QColor StatusColors::systemPurple() const { return readable(QColor(175, 82, 222), QColor(191, 90, 242)); }
QColor StatusColors::systemIndigo() const { return readable(QColor(88, 86, 214), QColor(94, 92, 230)); }
QColor StatusColors::systemPink() const { return readable(QColor(255, 45, 85), QColor(255, 55, 95)); }
QColor StatusColors::systemGray() const { return readable(QColor(142, 142, 147), QColor(142, 142, 147)); }

QColor StatusColors::tone(Tone tone) const
{
    switch (tone) {
    case Tone::Blue: return statusBlue();
    case Tone::Green: return statusGreen();
    case Tone::Orange: return statusOrange();
    case Tone::Red: return statusRed();
    case Tone::Purple: return systemPurple();
    case Tone::Indigo: return systemIndigo();
    case Tone::Pink: return systemPink();
    case Tone::Gray: return systemGray();
    }
    // Reached only for a value outside the enum, such as a cast integer, which falls back to blue.
    return statusBlue();
}

QVariantList StatusColors::tones() const
{
    QVariantList all;
    // The order must match the Tone enum's declaration, because QML indexes tones by the enum
    // value: Tone::Red is 3, so tones[3] is the red.
    for (Tone each : {Tone::Blue, Tone::Green, Tone::Orange, Tone::Red, Tone::Purple, Tone::Indigo, Tone::Pink,
                      Tone::Gray})
        all.append(tone(each));
    return all;
}
