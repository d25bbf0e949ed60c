/*
 * One shared instance serves QML: it reads the current palette from ThemeManager and the standard
 * colours from StatusColors at every property read, and forwards both sources' change signals as
 * its single changed signal. Role colours start from fixed values per palette, after which
 * secondary text and accent are passed through DesignTokens::readable; the standard colours are
 * passed straight through.
 */
#include "ui/history/zudihistorycolors.h"

#include "theme/designtokens.h"
#include "theme/statuscolors.h"
#include "platform/processwide.h"

#include <QQmlEngine>

namespace {
// Components run from 0 to 1.
QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QColor whiteAt(double opacity)
{
    return rgb(1, 1, 1, opacity);
}
} // namespace

ZudiHistoryColors::ZudiHistoryColors(ThemeManager &themes, StatusColors &standard, QObject *parent)
    : QObject(parent), m_themes(themes), m_standard(standard)
{
    connect(&m_themes, &ThemeManager::appearanceChanged, this, &ZudiHistoryColors::changed);
    connect(&m_standard, &StatusColors::changed, this, &ZudiHistoryColors::changed);
}

ZudiHistoryColors *ZudiHistoryColors::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    // The function-local static builds the instance on the first call only; every later call, from
    // any engine, gets the same object.
    static ZudiHistoryColors *instance =
        adoptedByApplication(new ZudiHistoryColors(ThemeManager::shared(), *StatusColors::create(engine, scriptEngine)));
    return sharedForQml(*instance);
}

ZudiHistoryColors::Roles ZudiHistoryColors::roles(ThemeManager::Palette palette, const QColor &blue)
{
    // Only secondaryText and accent are adjusted; primaryText, the surfaces and the border stay as
    // designed.
    Roles roles = designed(palette, blue);
    // Text and symbols as dark (or light) as the palette's surfaces ask.
    roles.secondaryText = DesignTokens::readable(roles.secondaryText, palette);
    roles.accent = DesignTokens::readable(roles.accent, palette);
    return roles;
}

ZudiHistoryColors::Roles ZudiHistoryColors::designed(ThemeManager::Palette palette, const QColor &blue)
{
    switch (palette) {
    case ThemeManager::Palette::LightPalette:
        return {rgb(0.98, 0.98, 0.99), rgb(0.10, 0.10, 0.12), rgb(0.40, 0.40, 0.45), blue,
                rgb(0.95, 0.95, 0.97), whiteAt(0.6), rgb(0.85, 0.85, 0.87)};
    case ThemeManager::Palette::SepiaPalette:
        return {rgb(0.94, 0.90, 0.82), rgb(0.25, 0.20, 0.15), rgb(0.45, 0.35, 0.25), rgb(0.60, 0.40, 0.20),
                rgb(0.92, 0.88, 0.80), rgb(0.99, 0.97, 0.93, 0.8), rgb(0.80, 0.72, 0.60)};
    case ThemeManager::Palette::DarkPalette:
        // Dark, and any palette not listed, takes the values after the switch.
        break;
    }
    // Field, row surface and border are white at low opacity here, so they lighten whatever lies
    // beneath them.
    return {rgb(0.05, 0.05, 0.08), rgb(1, 1, 1), whiteAt(0.8), blue, whiteAt(0.05), whiteAt(0.1), whiteAt(0.2)};
}

ZudiHistoryColors::Roles ZudiHistoryColors::current() const
{
    return roles(m_themes.palette(), blue());
}

QColor ZudiHistoryColors::red() const { return m_standard.statusRed(); }
QColor ZudiHistoryColors::orange() const { return m_standard.statusOrange(); }
QColor ZudiHistoryColors::green() const { return m_standard.statusGreen(); }
QColor ZudiHistoryColors::blue() const { return m_standard.statusBlue(); }
QColor ZudiHistoryColors::gray() const { return m_standard.systemGray(); }

QColor ZudiHistoryColors::secondaryLabel() const
{
    // Chosen by isDark alone, not by the palette, so Sepia has no value of its own.
    return m_themes.isDark() ? rgb(0.92, 0.92, 0.96, 0.6) : rgb(0.24, 0.24, 0.26, 0.6);
}
