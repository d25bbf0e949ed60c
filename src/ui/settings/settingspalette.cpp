/*
 * Supplies the settings screen's colours for the current theme. designed holds fixed values for
 * each palette. forPalette makes secondary text, the accent and the detail icons readable on that
 * palette. The QML singleton recomputes every colour on each read from the theme manager's current
 * palette and re-emits changed whenever the appearance changes.
 */
#include "ui/settings/settingspalette.h"

#include "theme/designtokens.h"
#include "platform/processwide.h"

namespace {
QColor rgb(double r, double g, double b, double a = 1.0)
{
    // QColor::fromRgbF takes floats, so the double components are narrowed here.
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
} // namespace

SettingsColors SettingsColors::forPalette(ThemeManager::Palette palette)
{
    SettingsColors colors = designed(palette);
    // Text and symbols as dark (or light) as the palette's surfaces ask.
    colors.secondaryText = DesignTokens::readable(colors.secondaryText, palette);
    colors.accent = DesignTokens::readable(colors.accent, palette);
    colors.detailIcon = DesignTokens::readable(colors.detailIcon, palette);
    return colors;
}

SettingsColors SettingsColors::designed(ThemeManager::Palette palette)
{
    switch (palette) {
    case ThemeManager::Palette::LightPalette:
        // The brace order must follow the fields of SettingsColors: primary text, secondary text,
        // accent, control fill, control stroke and detail icon.
        return {rgb(0.1, 0.1, 0.12), rgb(0.4, 0.4, 0.45), DesignTokens::Colors::systemBlue(), rgb(1, 1, 1),
                rgb(0.85, 0.85, 0.87), rgb(0.5, 0.5, 0.55)};
    case ThemeManager::Palette::SepiaPalette:
        return {rgb(0.25, 0.2, 0.15), rgb(0.45, 0.35, 0.25), rgb(0.6, 0.4, 0.2), rgb(0.98, 0.95, 0.89),
                rgb(0.8, 0.72, 0.6), rgb(0.55, 0.45, 0.35)};
    case ThemeManager::Palette::DarkPalette:
        // Dark falls through to the return after the switch, which also answers any palette value
        // outside these cases.
        break;
    }
    // The dark variant of the system blue, as drawn on a dark surface.
    return {rgb(1, 1, 1), rgb(1, 1, 1, 0.8), QColor(10, 132, 255), rgb(0.18, 0.18, 0.2), rgb(1, 1, 1, 0.2),
            rgb(1, 1, 1, 0.7)};
}

SettingsPalette::SettingsPalette(ThemeManager &themes, QObject *parent) : QObject(parent), m_themes(themes)
{
    connect(&m_themes, &ThemeManager::appearanceChanged, this, &SettingsPalette::changed);
}

SettingsPalette *SettingsPalette::create(QQmlEngine *, QJSEngine *)
{
    // The function-local static means a single instance is built on the first request, and every
    // later call reuses it.
    static SettingsPalette *instance = adoptedByApplication(new SettingsPalette(ThemeManager::shared()));
    return sharedForQml(*instance);
}

QColor SettingsPalette::outline() const
{
    // Outline and divider are the same control stroke at opacities of 0.3 and 0.2, so both follow
    // the palette's stroke.
    return DesignTokens::withOpacity(controlStroke(), outlineOpacity);
}

QColor SettingsPalette::divider() const
{
    return DesignTokens::withOpacity(controlStroke(), dividerOpacity);
}
