// The design tokens: the glass card's colours per theme, the window palette
// per theme, the sidebar's looks, the sign-in button's states, and the scale.
#include <QGuiApplication>
#include <QSettings>
#include <QtTest>

#include "theme/designtokens.h"
#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "theme/thememanager.h"
#include "platform/systemappearance.h"
#include "ui/history/zudihistorycolors.h"
#include "ui/main/signinbuttonstyle.h"
#include "ui/settings/settingspalette.h"


namespace {
// Reports the desktop preference straight from its public field, which a test sets before handing
// the object to ThemeManager.
class FixedAppearance : public SystemAppearance
{
public:
    bool dark = false;
    bool prefersDark() const override { return dark; }
};

// Takes channels in 0–1, as the design values are written; for example, rgb(1, 1, 1, 0.6) is white
// at 60%.
QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// Colours compared to the nearest 8-bit step.
bool same(const QColor &a, const QColor &b)
{
    // 0.004 is just above one 8-bit step (1/255 ≈ 0.0039). Channels one step apart pass, and
    // channels two steps apart fail.
    return std::abs(a.redF() - b.redF()) < 0.004 && std::abs(a.greenF() - b.greenF()) < 0.004
        && std::abs(a.blueF() - b.blueF()) < 0.004 && std::abs(a.alphaF() - b.alphaF()) < 0.004;
}
} // namespace

class DesignTokensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points QStandardPaths at test directories instead of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row holds a palette's design colours. The test derives the expected gradient stops from
    // them.
    void glassCardPerPalette_data()
    {
        QTest::addColumn<ThemeManager::Palette>("palette");
        QTest::addColumn<QColor>("body");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("highlight");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<double>("shadow");
        using P = ThemeManager::Palette;
        QTest::newRow("light") << P::LightPalette << rgb(1, 1, 1) << rgb(0.95, 0.95, 0.97) << rgb(1, 1, 1, 0.6)
                               << rgb(0.85, 0.85, 0.87) << 0.08;
        QTest::newRow("dark") << P::DarkPalette << rgb(0.18, 0.18, 0.20) << rgb(1, 1, 1, 0.05) << rgb(1, 1, 1, 0.1)
                              << rgb(1, 1, 1, 0.2) << 0.15;
        QTest::newRow("sepia") << P::SepiaPalette << rgb(0.98, 0.95, 0.89) << rgb(0.92, 0.88, 0.80)
                               << rgb(0.99, 0.97, 0.93, 0.8) << rgb(0.80, 0.72, 0.60) << 0.12;
    }
    void glassCardPerPalette()
    {
        QFETCH(ThemeManager::Palette, palette);
        QFETCH(QColor, body);
        QFETCH(QColor, base);
        QFETCH(QColor, highlight);
        QFETCH(QColor, border);
        QFETCH(double, shadow);

        // Expected: the body fades from 95% to 85% of the body colour, the highlight goes from
        // full to 30% to transparent, the border runs at 80%, 40% and 10%, and the shadow is black
        // at shadowOpacity. For example, the light body gives white at 0.95 for bodyStart.
        const GlassPalette glass = GlassPalette::forPalette(palette);
        // withOpacity multiplies the colour's own alpha, so a translucent input shrinks further.
        // The dark highlight, white at 0.1, becomes white at 0.03 at 30%.
        auto times = [](QColor c, double f) { return DesignTokens::withOpacity(c, f); };
        QVERIFY(same(glass.base, base));
        QVERIFY(same(glass.bodyStart, times(body, 0.95)));
        QVERIFY(same(glass.bodyEnd, times(body, 0.85)));
        QVERIFY(same(glass.highlightStart, highlight));
        QVERIFY(same(glass.highlightMiddle, times(highlight, 0.3)));
        QCOMPARE(glass.highlightEnd.alpha(), 0);
        QVERIFY(same(glass.borderStart, times(border, 0.8)));
        QVERIFY(same(glass.borderMiddle, times(border, 0.4)));
        QVERIFY(same(glass.borderEnd, times(border, 0.1)));
        QCOMPARE(glass.shadowOpacity, shadow);
        QVERIFY(same(glass.shadow, rgb(0, 0, 0, shadow)));
    }

    // What is drawn on the card matches the card.
    void textOnTheCardPerPalette_data()
    {
        QTest::addColumn<ThemeManager::Palette>("palette");
        QTest::addColumn<QColor>("primary");
        QTest::addColumn<QColor>("secondary");
        QTest::addColumn<QColor>("link");
        using P = ThemeManager::Palette;
        QTest::newRow("light") << P::LightPalette << rgb(0.1, 0.1, 0.12) << rgb(0.4, 0.4, 0.45) << QColor(0, 122, 255);
        QTest::newRow("sepia") << P::SepiaPalette << rgb(0.25, 0.2, 0.15) << rgb(0.45, 0.35, 0.25) << rgb(0.6, 0.4, 0.2);
        QTest::newRow("dark") << P::DarkPalette << rgb(1, 1, 1) << rgb(1, 1, 1, 0.8) << QColor(10, 132, 255);
    }
    void textOnTheCardPerPalette()
    {
        QFETCH(ThemeManager::Palette, palette);
        QFETCH(QColor, primary);
        QFETCH(QColor, secondary);
        QFETCH(QColor, link);
        const GlassPalette glass = GlassPalette::forPalette(palette);
        // Primary text is compared directly. Secondary text and link go through readable, so the
        // test follows whatever shade readable picks for the palette.
        QVERIFY(same(glass.primaryText, primary));
        // The design's secondary text and link, as dark (light) as the palette asks.
        QVERIFY(same(glass.secondaryText, DesignTokens::readable(secondary, palette)));
        QVERIFY(same(glass.link, DesignTokens::readable(link, palette)));
        // Rows inside the card are as light or dark as the card.
        QCOMPARE(glass.inset.lightness() > 128, glass.primaryText.lightness() < 128);
    }

    // A coloured text or symbol reads on every surface of its palette and on
    // a wash of itself; a fill carries white text; both keep the tone's hue.
    void readableTones_data()
    {
        QTest::addColumn<QColor>("tone");
        QTest::addColumn<ThemeManager::Palette>("palette");
        using P = ThemeManager::Palette;
        // Nine tones times three palettes give 27 rows, named like "green on light".
        const QList<QPair<const char *, QColor>> tones{
            {"green", QColor(52, 199, 89)},  {"orange", QColor(255, 149, 0)}, {"red", QColor(255, 59, 48)},
            {"blue", QColor(0, 122, 255)},   {"pink", QColor(255, 45, 85)},   {"indigo", QColor(94, 92, 230)},
            {"gray", QColor(142, 142, 147)}, {"black", QColor(Qt::black)},    {"yellow", QColor(255, 214, 10)}};
        for (const auto &[name, tone] : tones) {
            for (const auto &[palette, label] : {std::pair{P::LightPalette, "light"}, std::pair{P::SepiaPalette, "sepia"},
                                                 std::pair{P::DarkPalette, "dark"}})
                QTest::addRow("%s on %s", name, label) << tone << palette;
        }
    }
    void readableTones()
    {
        QFETCH(QColor, tone);
        QFETCH(ThemeManager::Palette, palette);
        using DesignTokens::contrastRatio;
        // readable must reach bodyTextContrast against the palette's text surface; the checks
        // below add the wash and the card inset.
        const QColor text = DesignTokens::readable(tone, palette);
        const QColor surface = DesignTokens::textSurface(palette);
        QVERIFY2(contrastRatio(text, surface) >= DesignTokens::bodyTextContrast, qPrintable(text.name()));
        // On a chip or banner washed in its own tone (a quarter of it).
        const QColor wash = QColor::fromRgbF(float(surface.redF() * 0.75 + text.redF() * 0.25),
                                             float(surface.greenF() * 0.75 + text.greenF() * 0.25),
                                             float(surface.blueF() * 0.75 + text.blueF() * 0.25));
        // The wash is 75% surface and 25% text colour. For example, black text on a white surface
        // gives a wash of 0.75 gray, and the text must still reach the threshold on it.
        QVERIFY2(contrastRatio(text, wash) >= DesignTokens::bodyTextContrast, qPrintable(text.name()));
        // A window and a card of the palette are no darker (lighter) than its surface.
        const GlassPalette card = GlassPalette::forPalette(palette);
        QVERIFY(contrastRatio(text, card.inset) >= DesignTokens::bodyTextContrast);
        // Black has no saturation and an undefined HSL hue (-1 in Qt), so only the other tones get
        // the hue check. hslHue is in degrees, so 2 means within two degrees.
        if (tone.hsvSaturation() > 0)
            QVERIFY(std::abs(text.hslHue() - tone.toHsl().hslHue()) <= 2);

        // A fill behind white text must pass the same body-text threshold against white.
        const QColor fill = DesignTokens::fillUnderWhite(text);
        QVERIFY(contrastRatio(fill, Qt::white) >= DesignTokens::bodyTextContrast);
        // The lightest such shade, whatever shade of the tone it came from (to
        // the rounding of eight-bit channels).
        const QColor fromTone = DesignTokens::fillUnderWhite(tone);
        // Six 8-bit steps per channel absorb the rounding between a fill made from the adjusted
        // shade and one made from the raw tone.
        QVERIFY2(std::abs(fill.red() - fromTone.red()) <= 6 && std::abs(fill.green() - fromTone.green()) <= 6
                     && std::abs(fill.blue() - fromTone.blue()) <= 6,
                 qPrintable(fill.name() + QLatin1Char(' ') + fromTone.name()));
        // Raising the fill's lightness by 0.02 must leave it within 0.1 of the threshold. This
        // proves the fill is close to the lightest passing shade and not just any dark one.
        const QColor lighter = QColor::fromHslF(fill.hslHueF(), fill.hslSaturationF(),
                                                std::min(1.0f, fill.lightnessF() + 0.02f));
        QVERIFY(contrastRatio(lighter, Qt::white) < DesignTokens::bodyTextContrast + 0.1);
    }

    // Under System every palette of every view draws in the desktop's light
    // or dark colours and follows a change of the desktop while the
    // application runs: none keeps System as Dark.
    void everyPaletteFollowsTheDesktop_data()
    {
        // Each row names the object whose colour is read.
        QTest::addColumn<QString>("palette");
        QTest::newRow("window and cards") << "theme";
        QTest::newRow("status colours") << "status";
        QTest::newRow("settings") << "settings";
        QTest::newRow("call history") << "history";
    }
    void everyPaletteFollowsTheDesktop()
    {
        QFETCH(QString, palette);
        // Set before ThemeManager is built, so the manager starts in System mode.
        QSettings().setValue(QLatin1String(ThemeManager::settingsKey), QStringLiteral("System"));
        // The desktop starts light, and setPrefersDark(true) later flips it while everything runs.
        auto *desktop = new PresetSystemAppearance(false);
        ThemeManager themes(desktop);
        Theme theme(themes);
        StatusColors status(themes);
        SettingsPalette settings(themes);
        ZudiHistoryColors history(themes, status);
        // "history" is the fallback branch, so any unmatched name reads the history colours.
        QObject *object = palette == "theme" ? static_cast<QObject *>(&theme)
                          : palette == "status" ? static_cast<QObject *>(&status)
                          : palette == "settings" ? static_cast<QObject *>(&settings)
                                                  : static_cast<QObject *>(&history);
        // Reads label from Theme, statusGreen from StatusColors, and primaryText from the settings
        // and history objects.
        const char *property = palette == "theme" ? "label" : palette == "status" ? "statusGreen" : "primaryText";
        const auto drawn = [&] { return object->property(property).value<QColor>(); };
        using P = ThemeManager::Palette;
        // For status, light and dark start from different greens before readable adjusts them.
        // History derives its roles from the status blue.
        const auto expected = [&](P p) -> QColor {
            if (palette == "theme")
                return p == P::DarkPalette ? QColor(0xf5, 0xf5, 0xf7) : QColor(0x1d, 0x1d, 0x1f);
            if (palette == "status")
                return DesignTokens::readable(p == P::DarkPalette ? QColor(48, 209, 88) : QColor(52, 199, 89), p);
            if (palette == "settings")
                return SettingsColors::forPalette(p).primaryText;
            return ZudiHistoryColors::roles(p, status.statusBlue()).primaryText;
        };
        // QTRY_COMPARE keeps processing events for up to its timeout (5 s by default), so a
        // palette applied after queued work still passes.
        QTRY_COMPARE(themes.palette(), P::LightPalette);
        QCOMPARE(drawn(), expected(P::LightPalette));

        // Uses the string form of the signal, so each of the four objects must declare changed().
        // The spy exists before the flip so it catches the emission.
        QSignalSpy changed(object, SIGNAL(changed()));
        desktop->setPrefersDark(true);
        QTRY_COMPARE(themes.palette(), P::DarkPalette);
        // A new value alone is not enough: the object must also signal the change.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(drawn(), expected(P::DarkPalette));
        QSettings().remove(QLatin1String(ThemeManager::settingsKey));
    }

    // What shows a control's bounds or state stands out (3:1) from every
    // surface of its palette it is drawn on, keeps its tone's hue, and a knob
    // or mark on a filled track stands out from the fill.
    void controlPartsStandOut_data()
    {
        // Rows pick an AppTheme, which goes through setCurrentTheme, rather than a palette.
        QTest::addColumn<ThemeManager::AppTheme>("theme");
        using T = ThemeManager::AppTheme;
        QTest::newRow("light") << T::Light;
        QTest::newRow("dark") << T::Dark;
        QTest::newRow("sepia") << T::Sepia;
    }
    void controlPartsStandOut()
    {
        QFETCH(ThemeManager::AppTheme, theme);
        // The desktop stays light; for the Dark and Sepia rows the explicit theme decides.
        auto *appearance = new FixedAppearance;
        ThemeManager themes(appearance);
        Theme colours(themes);
        themes.setCurrentTheme(theme);
        // Waits until both the manager and Theme reflect the chosen theme before reading any
        // colour.
        QTRY_VERIFY(themes.currentTheme() == theme && colours.isDark() == (theme == ThemeManager::AppTheme::Dark));
        const GlassPalette card = colours.glass();
        // Blends a translucent top over an opaque bottom, source-over. For example, white at 0.95
        // over #ececec is almost white. The result is opaque, as contrastRatio needs.
        const auto over = [](const QColor &top, const QColor &bottom) {
            const double a = top.alphaF();
            return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                                    float(top.greenF() * a + bottom.greenF() * (1 - a)),
                                    float(top.blueF() * a + bottom.blueF() * (1 - a)));
        };
        // The six surfaces are the window, the control background, the card inset, the card body
        // at both gradient ends as it lands on the window, and the text surface.
        const QList<QColor> surfaces{colours.windowBackground(), colours.controlBackground(), card.inset,
                                     over(card.bodyStart, colours.windowBackground()),
                                     over(card.bodyEnd, colours.windowBackground()),
                                     DesignTokens::textSurface(themes.palette())};
        using DesignTokens::contrastRatio;
        // Both the boundary and the accent must reach nonTextContrast on each of the six surfaces.
        for (const QColor &part : {colours.controlBoundary(), colours.controlAccent()}) {
            for (const QColor &surface : surfaces)
                QVERIFY2(contrastRatio(part, surface) >= DesignTokens::nonTextContrast,
                         qPrintable(part.name() + QStringLiteral(" on ") + surface.name()));
        }
        // markOn gives the knob or mark drawn on a track filled with the accent, and it must stand
        // out from that fill.
        QVERIFY(contrastRatio(Theme::markOn(colours.controlAccent()), colours.controlAccent())
                >= DesignTokens::nonTextContrast);
        // On the views that are dark in every theme, whatever the palette.
        QVERIFY(contrastRatio(colours.controlBoundaryOnDark(), DesignTokens::darkSurface())
                >= DesignTokens::nonTextContrast);
        // The accent's hue, not another colour.
        QVERIFY(std::abs(colours.controlAccent().hslHue() - colours.accent().hslHue()) <= 3);
    }

    // A tone made visible for a control stands out on the surface and keeps
    // its hue; a translucent tone is taken as it lands on the surface.
    void visibleTones_data()
    {
        // Pale tones need darkening, translucent white must be made opaque, and the last row
        // already passes.
        QTest::addColumn<QColor>("tone");
        QTest::addColumn<QColor>("surface");
        QTest::newRow("pale gray on white") << QColor(0xd9, 0xd9, 0xde) << QColor(Qt::white);
        QTest::newRow("blue on the dark surface") << QColor(0x0a, 0x84, 0xff) << QColor(0x3c, 0x3c, 0x3e);
        QTest::newRow("sand on paper") << QColor(0xdc, 0xcf, 0xb4) << QColor(0xe6, 0xdb, 0xc6);
        QTest::newRow("white at 0.2 on the dark surface") << rgb(1, 1, 1, 0.2) << DesignTokens::darkSurface();
        QTest::newRow("already visible") << QColor(0x40, 0x40, 0x40) << QColor(Qt::white);
    }
    void visibleTones()
    {
        QFETCH(QColor, tone);
        QFETCH(QColor, surface);
        const QColor part = DesignTokens::visibleOn(tone, surface);
        // The result is always opaque, even for the white at 0.2 row.
        QCOMPARE(part.alpha(), 255);
        QVERIFY2(DesignTokens::contrastRatio(part, surface) >= DesignTokens::nonTextContrast, qPrintable(part.name()));
        // Only opaque, saturated tones keep a hue to compare, within two degrees.
        if (tone.hsvSaturation() > 0 && tone.alpha() == 255)
            QVERIFY(std::abs(part.hslHue() - tone.hslHue()) <= 2);
        // A tone that stands out already stays as it is (to the rounding of
        // eight-bit channels).
        if (DesignTokens::contrastRatio(tone, surface) >= DesignTokens::nonTextContrast + 0.1 && tone.alpha() == 255)
            QVERIFY(std::abs(part.red() - tone.red()) <= 1 && std::abs(part.green() - tone.green()) <= 1
                    && std::abs(part.blue() - tone.blue()) <= 1);
    }

    void opacityMultipliesTheColoursOwn()
    {
        // white at 0.2, x0.4, is white at 0.08
        QVERIFY(same(DesignTokens::withOpacity(rgb(1, 1, 1, 0.2), 0.4), rgb(1, 1, 1, 0.08)));
        QVERIFY(same(Theme::alpha(Qt::black, 0.25), rgb(0, 0, 0, 0.25)));
    }

    void themeFollowsTheChosenTheme_data()
    {
        QTest::addColumn<ThemeManager::AppTheme>("theme");
        QTest::addColumn<bool>("desktopDark");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("label");
        QTest::addColumn<QColor>("cardBody");
        using T = ThemeManager::AppTheme;
        // Each fixed theme is paired with the opposite desktop, so a pass shows the explicit
        // choice overrides the desktop.
        QTest::newRow("light") << T::Light << true << QColor(0xec, 0xec, 0xec) << QColor(0x1d, 0x1d, 0x1f) << rgb(1, 1, 1, 0.95);
        QTest::newRow("dark") << T::Dark << false << QColor(0x1e, 0x1e, 0x1e) << QColor(0xf5, 0xf5, 0xf7)
                              << rgb(0.18, 0.18, 0.20, 0.95);
        QTest::newRow("sepia") << T::Sepia << true << QColor(0xf4, 0xec, 0xd8) << QColor(0x43, 0x34, 0x22)
                               << rgb(0.98, 0.95, 0.89, 0.95);
        // System follows the desktop in the window and on the cards alike.
        QTest::newRow("system, light desktop") << T::System << false << QColor(0xec, 0xec, 0xec)
                                               << QColor(0x1d, 0x1d, 0x1f) << rgb(1, 1, 1, 0.95);
        QTest::newRow("system, dark desktop") << T::System << true << QColor(0x1e, 0x1e, 0x1e)
                                              << QColor(0xf5, 0xf5, 0xf7) << rgb(0.18, 0.18, 0.20, 0.95);
    }
    void themeFollowsTheChosenTheme()
    {
        QFETCH(ThemeManager::AppTheme, theme);
        QFETCH(bool, desktopDark);
        QFETCH(QColor, window);
        QFETCH(QColor, label);
        QFETCH(QColor, cardBody);

        // The desktop preference is set before ThemeManager sees the appearance.
        auto *appearance = new FixedAppearance;
        appearance->dark = desktopDark;
        ThemeManager themes(appearance);
        Theme colours(themes);
        themes.setCurrentTheme(theme);
        // QTRY waits for the theme to apply through the window colour; the other values are then
        // read directly.
        QTRY_COMPARE(colours.windowBackground(), window);
        QCOMPARE(colours.label(), label);
        // The primaryText and background properties must give the same colours as the C++
        // accessors.
        QCOMPARE(colours.property("primaryText").value<QColor>(), label);
        QCOMPARE(colours.property("background").value<QColor>(), window);
        QVERIFY(same(colours.glass().bodyStart, cardBody));
        // Not a theme colour: the same everywhere.
        QVERIFY(same(colours.darkBackground(), rgb(0.05, 0.05, 0.08)));
        // Clears any stored theme choice under settingsKey, so the next test starts without one.
        QSettings().remove(QLatin1String(ThemeManager::settingsKey));
    }

    void sidebarLooks_data()
    {
        QTest::addColumn<bool>("modern");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("separator");
        QTest::addColumn<QColor>("row");
        const QColor light(0xff, 0xff, 0xff);
        // Modern look: a dark translucent fill with a white translucent separator and selection.
        // Unselected rows are transparent in both looks.
        QTest::newRow("modern, selected") << true << true << rgb(0, 0, 0, 0.2) << rgb(1, 1, 1, 0.1) << rgb(1, 1, 1, 0.15);
        QTest::newRow("modern, unselected") << true << false << rgb(0, 0, 0, 0.2) << rgb(1, 1, 1, 0.1) << rgb(0, 0, 0, 0);
        // The accent as a fill that carries the row's white text.
        QTest::newRow("standard, selected") << false << true << rgb(1, 1, 1, 0.8) << QColor(0xd1, 0xd1, 0xd6)
                                            << DesignTokens::fillUnderWhite(QColor(0x00, 0x7a, 0xff));
        // Standard look: a white translucent fill and an opaque gray separator.
        QTest::newRow("standard, unselected") << false << false << rgb(1, 1, 1, 0.8) << QColor(0xd1, 0xd1, 0xd6)
                                              << rgb(0, 0, 0, 0);
    }
    void sidebarLooks()
    {
        QFETCH(bool, modern);
        QFETCH(bool, selected);
        QFETCH(QColor, fill);
        QFETCH(QColor, separator);
        QFETCH(QColor, row);
        auto *appearance = new FixedAppearance;
        ThemeManager themes(appearance);
        // The Light theme is fixed so the expected values are the light ones.
        themes.setCurrentTheme(ThemeManager::AppTheme::Light);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::LightPalette);
        Theme colours(themes);
        QVERIFY(same(colours.sidebarFill(modern), fill));
        QVERIFY(same(colours.sidebarSeparator(modern), separator));
        QVERIFY(same(colours.rowSelectionFill(selected, modern), row));
        QSettings().remove(QLatin1String(ThemeManager::settingsKey));
    }

    void signInButtonStates_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QPointF>("fill");
        QTest::addColumn<QPointF>("stroke");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("shadowOpacity");
        // Each QPointF holds two opacities as x and y, and both are compared exactly.
        QTest::newRow("idle") << false << false << QPointF(0.12, 0.06) << QPointF(0.2, 0.1) << 1.0 << 0.1;
        QTest::newRow("hovered") << false << true << QPointF(0.2, 0.12) << QPointF(0.4, 0.2) << 1.0 << 0.2;
        // While pressed the fill ignores the hover; the outline and shadow do not.
        QTest::newRow("pressed, hovered") << true << true << QPointF(0.15, 0.08) << QPointF(0.4, 0.2) << 0.98 << 0.2;
        QTest::newRow("pressed, dragged off") << true << false << QPointF(0.15, 0.08) << QPointF(0.2, 0.1) << 0.98 << 0.1;
    }
    void signInButtonStates()
    {
        QFETCH(bool, pressed);
        QFETCH(bool, hovered);
        QFETCH(QPointF, fill);
        QFETCH(QPointF, stroke);
        QFETCH(double, scale);
        QFETCH(double, shadowOpacity);
        // The fill depends on press and hover, while stroke and shadow depend on hover and scale
        // on press. For example, pressed and dragged off gives scale 0.98 with the idle stroke and
        // shadow.
        QCOMPARE(SignInButtonStyle::fillOpacities(pressed, hovered), fill);
        QCOMPARE(SignInButtonStyle::strokeOpacities(hovered), stroke);
        QCOMPARE(SignInButtonStyle::scale(pressed), scale);
        QCOMPARE(SignInButtonStyle::shadowOpacity(hovered), shadowOpacity);
    }

    void spacingsAndRadiiAreSeparateTokens()
    {
        // Default-constructed token structs carry the scale values.
        const SpacingScale spacing;
        const CornerRadii radius;
        QCOMPARE((QList<int>{spacing.xs, spacing.sm, spacing.md, spacing.lg, spacing.xl, spacing.xxl}),
                 (QList<int>{4, 8, 12, 16, 20, 32}));
        QCOMPARE((QList<int>{radius.small, radius.medium, radius.large}), (QList<int>{8, 12, 16}));
        // Only the sizes and the title weight are pinned; no family is checked here.
        const TypeScale type = TypeScale::standard();
        QCOMPARE(type.title.pixelSize(), 20);
        QCOMPARE(type.title.weight(), QFont::DemiBold);
        QCOMPARE(type.body.pixelSize(), 16);
        QCOMPARE(type.caption.pixelSize(), 11);
        QVERIFY(DesignTokens::fontFamilies().contains(QStringLiteral("Noto Color Emoji")));
    }
};

// Runs each private slot as a test, and a slot named X_data supplies the rows for X.
QTEST_MAIN(DesignTokensTest)
#include "tst_designtokens.moc"
