/*
 * Builds the app's visual constants as plain values: an alpha-scaling helper, a font factory that
 * applies one family fallback list, a fixed type scale, and per-palette glass colours.
 * GlassPalette::forPalette first picks raw colours for the chosen theme palette, then derives
 * gradient stops from them through the same alpha helper. Every font passes through fontFamilies,
 * so changing that list changes every text style at once.
 */
#include "account/designtokens.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace DesignTokens {

QColor withOpacity(const QColor &color, double factor)
{
    // Scales the existing alpha rather than setting it: a colour already at alpha 0.6 scaled by
    // 0.3 ends at 0.18, which is how the light palette's highlightMiddle comes out.
    QColor result = color;
    result.setAlphaF(float(color.alphaF() * factor));
    return result;
}

QStringList fontFamilies()
{
    QStringList families;
    // The system font is asked for only when a GUI application exists; under a plain core
    // application, or with no application at all, the list starts at the two named fallbacks.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        families << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    families << QStringLiteral("Noto Sans") << QStringLiteral("Noto Color Emoji");
    // Keeps one copy of a named fallback that is also the system family, and drops an empty family
    // name, so QFont::setFamilies gets each family once, in order of preference.
    families.removeDuplicates();
    families.removeAll(QString());
    return families;
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont result;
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
    // There is no default branch: a palette value without a case here leaves every colour
    // default-constructed and the shadow at 0.
    switch (colours) {
    case ThemeManager::Palette::LightPalette:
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

    // Gradient stops are fractions of the picked colours: in the dark palette the border is white
    // at 0.2, so borderStart gets alpha 0.16, borderMiddle 0.08 and borderEnd 0.02.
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
    palette.shadow = withOpacity(Qt::black, shadow);
    palette.primaryText = primaryText;
    palette.secondaryText = secondaryText;
    palette.link = link;
    palette.inset = inset;
    palette.hairline = hairline;
    return palette;
}
