// The one-fact widgets' rules: lit level bars, labels and state colours.
#include <QtTest>
#include <cmath>
#include <limits>

#include "theme/designtokens.h"
#include "theme/statuscolors.h"
#include "theme/thememanager.h"
#include "platform/systemappearance.h"
#include "ui/main/statuswidgets.h"

namespace {
// A system appearance whose prefersDark is always false, handed to the theme manager so the host's
// own appearance does not enter the test.
class LightAppearance : public SystemAppearance
{
public:
    bool prefersDark() const override { return false; }
};
} // namespace

class StatusWidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row maps a level to how many bars light: none for silence, negatives and NaN, and at
    // most 20 for any level above the top, infinity included.
    void litBars_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<int>("lit");
        QTest::newRow("silence") << 0.0f << 0;
        QTest::newRow("negative") << -0.3f << 0;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0;
        QTest::newRow("0.005, a quarter") << 0.005f << 5;
        // 0.0125 lights 13 bars, so index 13 is the first dark one.
        QTest::newRow("0.0125, bar 13 stays dark") << 0.0125f << 13;
        QTest::newRow("0.019, just below the top") << 0.019f << 19;
        // A level only slightly above 0.019 already lights the twentieth bar, while 0.019 itself
        // lights 19.
        QTest::newRow("0.0191") << 0.0191f << 20;
        QTest::newRow("0.02") << 0.02f << 20;
        QTest::newRow("far above") << 1000.0f << 20;
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 20;
    }
    // Checks that the count and the per-bar test agree, so bars light from the first with no gap.
    void litBars()
    {
        QFETCH(float, level);
        QFETCH(int, lit);
        QCOMPARE(StatusWidgets::litBarCount(level), lit);
        // The lit bars are the first ones, without gaps.
        for (int i = 0; i < StatusWidgets::levelBarCount; ++i)
            QCOMPARE(StatusWidgets::isBarLit(i, level), i < lit);
    }

    void indicatorAndTileColours_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("activeText");
        QTest::addColumn<QString>("inactiveText");
        QTest::addColumn<QString>("label");
        // The system green or red, as the palette draws text in it.
        QTest::addColumn<QColor>("colour");
        // Expected colours are the raw tones passed through readable for the light palette, not
        // the raw tones themselves.
        const auto light = [](const QColor &tone) { return DesignTokens::readable(tone, ThemeManager::Palette::LightPalette); };
        QTest::newRow("active") << true << "Connected" << "Offline" << "Connected" << light(QColor(52, 199, 89));
        QTest::newRow("inactive") << false << "Connected" << "Offline" << "Offline" << light(QColor(255, 59, 48));
        // The red dot stays even without a label.
        QTest::newRow("inactive, empty label") << false << "Connected" << "" << "" << light(QColor(255, 59, 48));
    }
    void indicatorAndTileColours()
    {
        QFETCH(bool, active);
        QFETCH(QString, activeText);
        QFETCH(QString, inactiveText);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        // The palette is polled with QTRY until it reads light, since the status colours built
        // next take their colours from this manager.
        ThemeManager themes(new LightAppearance);
        themes.setCurrentTheme(ThemeManager::AppTheme::Light);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::LightPalette);
        StatusColors colours(themes);
        StatusWidgets widgets(colours);
        // The label follows the active flag alone, even when the chosen text is empty.
        QCOMPARE(StatusWidgets::indicatorText(active, activeText, inactiveText), label);
        QCOMPARE(widgets.stateColor(active), colour);
    }
};

QTEST_MAIN(StatusWidgetsTest)
#include "tst_statuswidgets.moc"
