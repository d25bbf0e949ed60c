/*
 * Derives theme colours from WCAG contrast. Luminance and contrast ratio feed a search that moves
 * a tone's HSL lightness towards black on light surfaces or white on dark ones until a test
 * passes; it serves readable text, visible control parts and fills under white labels. textSurface
 * gives each palette's reference surface. The file also builds fonts from a fallback family list,
 * the fixed type scale and each palette's glass card colours, whose secondary text and link go
 * through the readability search.
 */
#include "theme/designtokens.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>
#include <QGuiApplication>

namespace DesignTokens {

QColor withOpacity(const QColor &color, double factor)
{
    QColor result = color;
    // Multiplies the existing alpha, so opacity 0.8 times 0.5 gives 0.4.
    result.setAlphaF(float(color.alphaF() * factor));
    return result;
}

namespace {
double linear(double channel)
{
    // Converts sRGB to linear light: a straight segment up to 0.04045 and the 2.4 power curve
    // above it.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// How strong the wash of a chip or banner in the text's own tone can be.
constexpr double washOpacity = 0.25;
// Aimed a little above the thresholds: a colour lands on the screen rounded
// to eight bits a channel.
constexpr double aimedContrast = bodyTextContrast + 0.1;
constexpr double aimedNonTextContrast = nonTextContrast + 0.1;

QColor mixed(const QColor &under, const QColor &over, double amount)
{
    // Straight interpolation of the sRGB channels, not of linear light. Amount 0 gives under, 1
    // gives over, and the result is opaque.
    return QColor::fromRgbF(float(under.redF() + (over.redF() - under.redF()) * amount),
                            float(under.greenF() + (over.greenF() - under.greenF()) * amount),
                            float(under.blueF() + (over.blueF() - under.blueF()) * amount));
}

// In eight bits a channel, as it lands on the screen and as a view compares it.
QColor withLightness(const QColor &tone, double lightness)
{
    // The lightness is clamped to [0, 1] and the tone's alpha is kept; the rgba() round trip does
    // the rounding.
    const QColor hsl = tone.toHsl();
    return QColor::fromRgba(QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(),
                                             float(std::clamp(lightness, 0.0, 1.0)), tone.alphaF())
                                .rgba());
}
} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Symmetric in its arguments and between 1 and 21: white on black gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor textSurface(ThemeManager::Palette palette)
{
    switch (palette) {
    case ThemeManager::Palette::LightPalette:
        return QColor(0xe6, 0xe6, 0xe8);
    case ThemeManager::Palette::SepiaPalette:
        return QColor(0xe6, 0xdb, 0xc6);
    case ThemeManager::Palette::DarkPalette:
        break;
    }
    // DarkPalette and any other value fall through to the dark grey.
    return QColor(0x3c, 0x3c, 0x3e);
}

namespace {
bool isDarkSurface(const QColor &surface)
{
    // Example: the dark text surface 0x3c3c3e has a luminance of about 0.045 and counts as dark;
    // the light one 0xe6e6e8, at about 0.79, does not.
    return relativeLuminance(surface) < 0.18;
}

// The first shade of the tone, from itself towards black on a light surface or
// white on a dark one, that reaches.
template<typename Reaches>
QColor shadeThatReaches(const QColor &tone, const QColor &surface, Reaches reaches)
{
    const bool dark = isDarkSurface(surface);
    // Step 0 tests the tone's own lightness, so a tone that already reaches comes back only
    // rounded. Later steps cover the rest of the way to black or white in 200 equal parts.
    const double start = tone.toHsl().lightnessF();
    for (int step = 0; step <= 200; ++step) {
        const double amount = step / 200.0;
        const QColor candidate = withLightness(tone, dark ? start + (1.0 - start) * amount : start * (1.0 - amount));
        if (reaches(candidate))
            return candidate;
    }
    // Reached only if no candidate passes, the extreme at step 200 included.
    return dark ? QColor(Qt::white) : QColor(Qt::black);
}
} // namespace

QColor readableOn(const QColor &tone, const QColor &surface)
{
    return shadeThatReaches(tone, surface, [&surface](const QColor &colour) {
        // The weaker of two contrasts must pass: against the bare surface and against a 25% wash
        // of the candidate over it.
        return std::min(contrastRatio(colour, surface), contrastRatio(colour, mixed(surface, colour, washOpacity)))
               >= aimedContrast;
    });
}

QColor readable(const QColor &tone, ThemeManager::Palette palette)
{
    return readableOn(tone, textSurface(palette));
}

QColor darkSurface()
{
    return QColor(0x34, 0x34, 0x3a);
}

QColor visibleOn(const QColor &tone, const QColor &surface)
{
    // A translucent tone is seen as it lands on the surface.
    const QColor opaque = mixed(surface, tone, tone.alphaF());
    // The search starts from the flattened colour, so the result is fully opaque.
    return shadeThatReaches(opaque, surface,
                            [&surface](const QColor &colour) { return contrastRatio(colour, surface) >= aimedNonTextContrast; });
}

QColor visible(const QColor &tone, ThemeManager::Palette palette)
{
    return visibleOn(tone, textSurface(palette));
}

QColor markOn(const QColor &fill)
{
    const QColor white(Qt::white);
    const QColor dark = Colors::darkBackground();
    // White wins if it reaches 3.1:1 or at least beats the dark backdrop. On a white fill, white
    // gives 1:1, so the dark backdrop is chosen.
    return contrastRatio(white, fill) >= aimedNonTextContrast || contrastRatio(white, fill) >= contrastRatio(dark, fill)
               ? white
               : dark;
}

QColor fillUnderWhite(const QColor &tone)
{
    // The lightest shade of the tone's hue and saturation that carries white:
    // (nearly) the same fill whether the tone came as designed or made readable.
    for (int step = 200; step >= 0; --step) {
        // Searches from lightness 1 (white itself, 1:1) downwards, so the first shade to reach
        // 4.6:1 is the lightest one.
        const QColor candidate = withLightness(tone, step / 200.0);
        if (contrastRatio(candidate, Qt::white) >= aimedContrast)
            return candidate;
    }
    return Qt::black;
}

QStringList fontFamilies()
{
    QStringList families;
    // The system font is asked for only when a QGuiApplication exists; without one, the list
    // starts at Noto Sans.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        families << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    families << QStringLiteral("Noto Sans") << QStringLiteral("Noto Color Emoji");
    // Drops a repeat of Noto Sans when it is also the system family, and drops any empty family
    // name.
    families.removeDuplicates();
    families.removeAll(QString());
    return families;
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont result;
    // The whole list is set as the font's families, so Qt can fall back through it glyph by glyph.
    result.setFamilies(fontFamilies());
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

} // namespace DesignTokens

TypeScale TypeScale::standard()
{
    using DesignTokens::font;
    TypeScale scale;
    // Sizes are in pixels through setPixelSize, from 11 for captions up to 28 for largeTitle.
    scale.title = font(20, QFont::DemiBold);
    scale.body = font(16, QFont::Normal);
    scale.caption = font(11, QFont::Normal);
    scale.largeTitle = font(28, QFont::Normal);
    scale.title1 = font(24, QFont::Normal);
    scale.title2 = font(19, QFont::Normal);
    scale.headline = font(15, QFont::DemiBold);
    scale.subheadline = font(13, QFont::Normal);
    scale.bodyText = font(14, QFont::Normal);
    scale.captionText = font(12, QFont::Normal);
    scale.caption2 = font(11, QFont::Normal);
    return scale;
}

GlassPalette GlassPalette::forPalette(ThemeManager::Palette colours)
{
    using DesignTokens::withOpacity;
    QColor body, base, highlight, border;
    QColor primaryText, secondaryText, link, inset, hairline;
    double shadow = 0.0;
    switch (colours) {
    case ThemeManager::Palette::LightPalette:
        // Light and sepia use opaque colours; dark mostly uses white at low opacity over what lies
        // beneath.
        body = Qt::white;
        base = QColor::fromRgbF(0.95f, 0.95f, 0.97f);
        highlight = withOpacity(Qt::white, 0.6);
        border = QColor::fromRgbF(0.85f, 0.85f, 0.87f);
        shadow = 0.08;
        primaryText = QColor::fromRgbF(0.1f, 0.1f, 0.12f);
        secondaryText = QColor::fromRgbF(0.4f, 0.4f, 0.45f);
        link = QColor(0, 122, 255);
        inset = Qt::white;
        hairline = QColor(0xd1, 0xd1, 0xd6);
        break;
    case ThemeManager::Palette::SepiaPalette:
        body = QColor::fromRgbF(0.98f, 0.95f, 0.89f);
        base = QColor::fromRgbF(0.92f, 0.88f, 0.80f);
        highlight = withOpacity(QColor::fromRgbF(0.99f, 0.97f, 0.93f), 0.8);
        border = QColor::fromRgbF(0.80f, 0.72f, 0.60f);
        shadow = 0.12;
        primaryText = QColor::fromRgbF(0.25f, 0.2f, 0.15f);
        secondaryText = QColor::fromRgbF(0.45f, 0.35f, 0.25f);
        link = QColor::fromRgbF(0.6f, 0.4f, 0.2f);
        inset = QColor(0xfb, 0xf6, 0xe9);
        hairline = QColor(0xdc, 0xcf, 0xb4);
        break;
    case ThemeManager::Palette::DarkPalette:
        body = QColor::fromRgbF(0.18f, 0.18f, 0.20f);
        base = withOpacity(Qt::white, 0.05);
        highlight = withOpacity(Qt::white, 0.1);
        border = withOpacity(Qt::white, 0.2);
        shadow = 0.15;
        primaryText = Qt::white;
        secondaryText = withOpacity(Qt::white, 0.8);
        link = QColor(10, 132, 255);
        inset = QColor(0x2a, 0x2a, 0x2c);
        hairline = withOpacity(Qt::white, 0.12);
        break;
    }

    // Text on the card as dark (or light) as the palette's surfaces ask.
    secondaryText = DesignTokens::readable(secondaryText, colours);
    // Made readable against the palette's textSurface rather than the card body, so the tone
    // reaches 4.6:1 on the darkest (or lightest) surface.
    link = DesignTokens::readable(link, colours);

    GlassPalette palette;
    palette.base = base;
    palette.bodyStart = withOpacity(body, 0.95);
    palette.bodyEnd = withOpacity(body, 0.85);
    palette.highlightStart = highlight;
    palette.highlightMiddle = withOpacity(highlight, 0.3);
    palette.highlightEnd = Qt::transparent;
    palette.borderStart = withOpacity(border, 0.8);
    palette.borderMiddle = withOpacity(border, 0.4);
    palette.borderEnd = withOpacity(border, 0.1);
    palette.shadowOpacity = shadow;
    // The shadow is given twice: as a number and as black at that opacity.
    palette.shadow = withOpacity(Qt::black, shadow);
    palette.primaryText = primaryText;
    palette.secondaryText = secondaryText;
    palette.link = link;
    palette.inset = inset;
    palette.hairline = hairline;
    return palette;
}
