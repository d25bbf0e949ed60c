#pragma once

#include "theme/thememanager.h"

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>

// The one scale every view draws with: spacings, corner radii, type, and the
// colours of the glass cards per theme. QML reads them through the Theme
// singleton (Theme.spacing.lg, Theme.radius.medium, Theme.typography.title,
// Theme.glass.base).
namespace DesignTokens {

namespace Spacing {
constexpr int xs = 4;
constexpr int sm = 8;
constexpr int md = 12;
constexpr int lg = 16;
constexpr int xl = 20;
constexpr int xxl = 32;
} // namespace Spacing

namespace CornerRadius {
constexpr int small = 8;
constexpr int medium = 12;
constexpr int large = 16;
} // namespace CornerRadius

// Fixed colours that do not follow the theme: the dark backdrop and the
// accents of the sign-in screen and the sidebar.
namespace Colors {
inline QColor darkBackground() { return QColor::fromRgbF(0.05f, 0.05f, 0.08f); }
inline QColor systemBlue() { return QColor(0, 122, 255); }
inline QColor systemPurple() { return QColor(175, 82, 222); }
inline QColor systemPink() { return QColor(255, 45, 85); }
} // namespace Colors

// A colour with its opacity multiplied by factor ("white at 0.2, x0.4").
QColor withOpacity(const QColor &color, double factor);

// Readability (WCAG 2.x): body text needs 4.5:1 against what is behind it,
// large text and symbols 3:1. One rule for every coloured text and symbol:
// a tone (the system green of a status, the accent of a link) is drawn as
// dark as the palette's surfaces ask, never as the bare system colour.
constexpr double bodyTextContrast = 4.5;
// The relative luminance of an sRGB colour, its opacity ignored.
double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);
// The darkest (on a light palette) or lightest (on the dark one) surface
// that text and controls of the palette are drawn on.
QColor textSurface(ThemeManager::Palette palette);
// The tone, of the same hue and saturation, darkened on a light surface or
// lightened on a dark one until it reaches body-text contrast on the surface
// and on a light wash of itself over it (a chip or banner in its own tone).
QColor readableOn(const QColor &tone, const QColor &surface);
QColor readable(const QColor &tone, ThemeManager::Palette palette);
// The lightest surface of the views that are dark in every theme (the
// sidebar, the mini window, the sign-in screen) that text is drawn on.
QColor darkSurface();

// Non-text contrast (WCAG 1.4.11): what shows where a control is or the state
// it is in (a field's border, a switch's track and knob, a selected segment)
// needs 3:1 against what lies behind it. One rule for every such part: its
// tone drawn as dark (or light) as the palette's surfaces ask, like text.
constexpr double nonTextContrast = 3.0;
// The tone (its opacity laid over the surface), of the same hue and
// saturation, darkened on a light surface or lightened on a dark one until it
// reaches non-text contrast on the surface.
QColor visibleOn(const QColor &tone, const QColor &surface);
QColor visible(const QColor &tone, ThemeManager::Palette palette);
// White, or the dark backdrop where white would not stand out: a knob or mark
// drawn on a filled track or box.
QColor markOn(const QColor &fill);
// The lightest shade of the tone (its hue and saturation) on which white text
// reaches body-text contrast: the fill of a button, tab or bubble whose label
// is white.
QColor fillUnderWhite(const QColor &tone);

// The desktop's sans-serif family first, then Noto, then colour emoji, so that
// any text the views show finds a glyph.
QStringList fontFamilies();
QFont font(int pixelSize, QFont::Weight weight);

} // namespace DesignTokens

struct SpacingScale {
    Q_GADGET
    QML_VALUE_TYPE(spacingScale)
    Q_PROPERTY(int xs MEMBER xs CONSTANT)
    Q_PROPERTY(int sm MEMBER sm CONSTANT)
    Q_PROPERTY(int md MEMBER md CONSTANT)
    Q_PROPERTY(int lg MEMBER lg CONSTANT)
    Q_PROPERTY(int xl MEMBER xl CONSTANT)
    Q_PROPERTY(int xxl MEMBER xxl CONSTANT)
public:
    int xs = DesignTokens::Spacing::xs;
    int sm = DesignTokens::Spacing::sm;
    int md = DesignTokens::Spacing::md;
    int lg = DesignTokens::Spacing::lg;
    int xl = DesignTokens::Spacing::xl;
    int xxl = DesignTokens::Spacing::xxl;
};

struct CornerRadii {
    Q_GADGET
    QML_VALUE_TYPE(cornerRadii)
    Q_PROPERTY(int small MEMBER small CONSTANT)
    Q_PROPERTY(int medium MEMBER medium CONSTANT)
    Q_PROPERTY(int large MEMBER large CONSTANT)
public:
    int small = DesignTokens::CornerRadius::small;
    int medium = DesignTokens::CornerRadius::medium;
    int large = DesignTokens::CornerRadius::large;
};

// The type scale. title, body and caption are the design's own; the others
// stand in for the desktop's text styles (headline, subheadline, ...).
struct TypeScale {
    Q_GADGET
    QML_VALUE_TYPE(typeScale)
    Q_PROPERTY(QFont title MEMBER title CONSTANT)
    Q_PROPERTY(QFont body MEMBER body CONSTANT)
    Q_PROPERTY(QFont caption MEMBER caption CONSTANT)
    Q_PROPERTY(QFont largeTitle MEMBER largeTitle CONSTANT)
    Q_PROPERTY(QFont title1 MEMBER title1 CONSTANT)
    Q_PROPERTY(QFont title2 MEMBER title2 CONSTANT)
    Q_PROPERTY(QFont headline MEMBER headline CONSTANT)
    Q_PROPERTY(QFont subheadline MEMBER subheadline CONSTANT)
    Q_PROPERTY(QFont bodyText MEMBER bodyText CONSTANT)
    Q_PROPERTY(QFont captionText MEMBER captionText CONSTANT)
    Q_PROPERTY(QFont caption2 MEMBER caption2 CONSTANT)
public:
    static TypeScale standard();

    QFont title, body, caption;
    QFont largeTitle, title1, title2, headline, subheadline, bodyText, captionText, caption2;
};

// The colours of a GlassmorphicCard, as gradient stops from the top-leading to
// the bottom-trailing corner.
struct GlassPalette {
    Q_GADGET
    QML_VALUE_TYPE(glassPalette)
    Q_PROPERTY(QColor base MEMBER base CONSTANT)
    Q_PROPERTY(QColor bodyStart MEMBER bodyStart CONSTANT)
    Q_PROPERTY(QColor bodyEnd MEMBER bodyEnd CONSTANT)
    Q_PROPERTY(QColor highlightStart MEMBER highlightStart CONSTANT)
    Q_PROPERTY(QColor highlightMiddle MEMBER highlightMiddle CONSTANT)
    Q_PROPERTY(QColor highlightEnd MEMBER highlightEnd CONSTANT)
    Q_PROPERTY(QColor borderStart MEMBER borderStart CONSTANT)
    Q_PROPERTY(QColor borderMiddle MEMBER borderMiddle CONSTANT)
    Q_PROPERTY(QColor borderEnd MEMBER borderEnd CONSTANT)
    Q_PROPERTY(QColor shadow MEMBER shadow CONSTANT)
    Q_PROPERTY(double shadowOpacity MEMBER shadowOpacity CONSTANT)
    // What is drawn on the card: text, links, the fill of rows and tiles inside
    // it and their hairline. They match the card rather than the window, so
    // that the System theme's dark card stays readable on a light desktop.
    Q_PROPERTY(QColor primaryText MEMBER primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)
    Q_PROPERTY(QColor link MEMBER link CONSTANT)
    Q_PROPERTY(QColor inset MEMBER inset CONSTANT)
    Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)
public:
    static GlassPalette forPalette(ThemeManager::Palette palette);

    QColor base;
    QColor bodyStart, bodyEnd;
    QColor highlightStart, highlightMiddle, highlightEnd;
    QColor borderStart, borderMiddle, borderEnd;
    QColor shadow;
    double shadowOpacity = 0.0;
    QColor primaryText, secondaryText, link, inset, hairline;

    friend bool operator==(const GlassPalette &, const GlassPalette &) = default;
};

Q_DECLARE_METATYPE(SpacingScale)
Q_DECLARE_METATYPE(CornerRadii)
Q_DECLARE_METATYPE(TypeScale)
Q_DECLARE_METATYPE(GlassPalette)
