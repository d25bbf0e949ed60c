/*
 * Builds one fixed colour set per ThemeManager palette at static initialisation and serves it to
 * QML through a singleton Theme. colours() takes the raw values and derives the secondary label,
 * accent fill and control colours through DesignTokens against that palette. colors() picks the
 * set by the manager's current palette, and every single-colour getter reads through it. So once
 * appearanceChanged, forwarded as changed, fires, all bindings see the new set. The sidebar
 * helpers choose between fixed translucent white or black and the palette's own colours.
 */
#include "theme/theme.h"

#include "theme/thememanager.h"
#include "platform/processwide.h"

namespace {
using DesignTokens::fillUnderWhite;
using DesignTokens::readable;
using P = ThemeManager::Palette;

using DesignTokens::visible;

// The secondary label is as dark (or light) as the palette's surfaces ask;
// the accent is a fill (buttons, selections) under white text. A control's
// boundary is the separator's tone, its accent the accent's, each drawn as
// dark (or light) as the palette's surfaces ask of a control's parts.
Theme::Colors colours(P palette, const QColor &window, const QColor &control, const QColor &label,
                      const QColor &secondaryLabel, const QColor &separator, const QColor &accent)
{
    // Aggregate initialisation, so the order must follow the field order of Theme::Colors exactly.
    // accentText is always white, which is why the accent is passed through fillUnderWhite()
    // first.
    return {window,
            control,
            label,
            readable(secondaryLabel, palette),
            separator,
            fillUnderWhite(accent),
            QColor(0xff, 0xff, 0xff),
            visible(separator, palette),
            visible(accent, palette)};
}

// Computed once at static initialisation; colors() hands out references to these objects, which
// stay valid for the life of the program.
const Theme::Colors lightColors = colours(P::LightPalette, QColor(0xec, 0xec, 0xec), QColor(0xff, 0xff, 0xff),
                                          QColor(0x1d, 0x1d, 0x1f), QColor(0x6e, 0x6e, 0x73),
                                          QColor(0xd1, 0xd1, 0xd6), QColor(0x00, 0x7a, 0xff));
const Theme::Colors darkColors = colours(P::DarkPalette, QColor(0x1e, 0x1e, 0x1e), QColor(0x2a, 0x2a, 0x2c),
                                         QColor(0xf5, 0xf5, 0xf7), QColor(0x98, 0x98, 0x9d), QColor(0x3a, 0x3a, 0x3c),
                                         QColor(0x0a, 0x84, 0xff));
// Warm paper tones on the light appearance.
const Theme::Colors sepiaColors = colours(P::SepiaPalette, QColor(0xf4, 0xec, 0xd8), QColor(0xfb, 0xf6, 0xe9),
                                          QColor(0x43, 0x34, 0x22), QColor(0x7a, 0x66, 0x4e),
                                          QColor(0xdc, 0xcf, 0xb4), QColor(0xa0, 0x5a, 0x2c));
} // namespace

Theme::Theme(ThemeManager &themes, QObject *parent)
    : QObject(parent), m_themes(themes), m_typography(TypeScale::standard())
{
    // Re-emitting the manager's signal is what refreshes every property declared NOTIFY changed,
    // including controlPalette and glass.
    connect(&m_themes, &ThemeManager::appearanceChanged, this, &Theme::changed);
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    // Created on first call, never parented or freed, so every QML engine shares it.
    static Theme *instance = new Theme(ThemeManager::shared());
    return sharedForQml(*instance);
}

bool Theme::isDark() const
{
    return m_themes.isDark();
}

const Theme::Colors &Theme::colors() const
{
    // LightPalette breaks out to the final return, so an out-of-range palette value also lands on
    // lightColors.
    switch (m_themes.palette()) {
    case ThemeManager::Palette::DarkPalette:
        return darkColors;
    case ThemeManager::Palette::SepiaPalette:
        return sepiaColors;
    case ThemeManager::Palette::LightPalette:
        break;
    }
    return lightColors;
}

GlassPalette Theme::glass() const
{
    return GlassPalette::forPalette(m_themes.palette());
}

QColor Theme::alpha(const QColor &color, double factor)
{
    return DesignTokens::withOpacity(color, factor);
}

QColor Theme::fillUnderWhite(const QColor &tone)
{
    return DesignTokens::fillUnderWhite(tone);
}

QVariantMap Theme::controlPalette() const
{
    // A reference to one of the static sets, so no set is copied per role.
    const Colors &c = colors();
    return {{QStringLiteral("window"), c.windowBackground},
            {QStringLiteral("windowText"), c.label},
            {QStringLiteral("base"), c.controlBackground},
            {QStringLiteral("alternateBase"), c.windowBackground},
            {QStringLiteral("text"), c.label},
            {QStringLiteral("button"), c.controlBackground},
            {QStringLiteral("buttonText"), c.label},
            {QStringLiteral("highlight"), c.accent},
            {QStringLiteral("highlightedText"), c.accentText},
            {QStringLiteral("placeholderText"), c.secondaryLabel},
            {QStringLiteral("mid"), c.separator},
            {QStringLiteral("toolTipBase"), c.controlBackground},
            {QStringLiteral("toolTipText"), c.label}};
}

QColor Theme::controlBoundaryOnDark() const
{
    // A fixed 30% white checked against the shared dark surface and independent of the palette,
    // which is why the property is CONSTANT.
    return DesignTokens::visibleOn(alpha(Qt::white, 0.3), DesignTokens::darkSurface());
}

QColor Theme::markOn(const QColor &fill)
{
    return DesignTokens::markOn(fill);
}

QColor Theme::sidebarFill(bool modern) const
{
    // The modern look is a fixed translucent black at 0.2 over whatever lies beneath; otherwise it
    // is the palette's control background at 80% opacity, which follows theme changes.
    return modern ? alpha(Qt::black, 0.2) : alpha(controlBackground(), 0.8);
}

QColor Theme::sidebarSeparator(bool modern) const
{
    // The modern line is a fixed faint white; otherwise it is the palette's separator.
    return modern ? alpha(Qt::white, 0.1) : separator();
}

QColor Theme::rowSelectionFill(bool selected, bool modern) const
{
    // Unselected rows are transparent in both looks so the sidebar fill shows through.
    if (!selected)
        return Qt::transparent;
    return modern ? alpha(Qt::white, 0.15) : accent();
}
