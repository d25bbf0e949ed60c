// The theme choice, its persistence, the palette it selects, and the System
// theme following the desktop's colour-scheme preference.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "theme/thememanager.h"
#include "platform/systemappearance.h"
#include "requirement.h"

namespace {
// Its desktop preference is just the dark field. ThemeManager takes ownership of the instance
// passed to it: anotherDesktopSourceIsFollowed checks that a replaced one is deleted.
class FakeAppearance : public SystemAppearance
{
public:
    // Setting this directly changes the answer without emitting changed(), so tests set it before
    // constructing ThemeManager, which reads it at start.
    bool dark = false;
    bool prefersDark() const override { return dark; }
    // Emits changed() even when the value is unchanged; systemFollowsTheDesktopWhileChosen relies
    // on this to send a notification that the manager must ignore.
    void set(bool d)
    {
        dark = d;
        Q_EMIT changed();
    }
};

// The settings portal's Read and SettingChanged, served on a bus connection of
// its own from a thread of its own, as another process would.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The value that Read answers with and that announce replaces. The portalValues rows map 1 to
    // PreferDark, 2 to PreferLight and 0 to NoPreference.
    uint scheme = 0;

public Q_SLOTS:
    // Only the appearance namespace's color-scheme key has a value. Any other pair gets an empty
    // QDBusVariant. As a public slot, Read is exported by ExportAllSlots.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme")
            return {};
        // Read wraps the value in one more variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

public:
    // Not a slot, so it is not exported on the bus; the test queues it onto the portal's thread.
    // The signal's value is wrapped once, while Read wraps twice; colorSchemeFrom accepts both
    // forms.
    void announce(uint newScheme)
    {
        scheme = newScheme;
        // Same object path the portal is registered at in portalOnTheSessionBus.
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(newScheme));
        // Sent on the named connection, so the signal comes from the connection that owns the
        // portal service.
        QDBusConnection(connectionName).send(signal);
    }

    // Name passed to connectToBus; it must be set before announce is called.
    QString connectionName;
};
} // namespace

// Each test writes the stored theme with store() before constructing a ThemeManager, because the
// manager reads the setting only at construction.
class ThemeManagerTest : public QObject
{
    Q_OBJECT

    static void store(const QVariant &raw)
    {
        // Default-constructed QSettings, the same store that stored() and the managers read.
        QSettings settings;
        // An invalid QVariant stands for a first launch: the key is removed instead of written.
        if (raw.isValid())
            settings.setValue("selectedTheme", raw);
        else
            settings.remove("selectedTheme");
        // Flushes to disk so the ThemeManager constructed next reads this value.
        settings.sync();
    }
    // Gives an invalid QVariant when the key is absent, so the first-launch row can compare equal
    // to its raw value.
    static QVariant stored() { return QSettings().value("selectedTheme"); }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves QStandardPaths locations to test-only folders.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Only the exact texts Light, Dark, Sepia and System are recognised. Unknown text, a different
    // letter case and a missing key all start as System.
    void startsFromTheStoredTheme_data()
    {
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<ThemeManager::AppTheme>("theme");
        QTest::newRow("first launch") << QVariant() << ThemeManager::AppTheme::System;
        QTest::newRow("Light") << QVariant("Light") << ThemeManager::AppTheme::Light;
        QTest::newRow("Dark") << QVariant("Dark") << ThemeManager::AppTheme::Dark;
        QTest::newRow("Sepia") << QVariant("Sepia") << ThemeManager::AppTheme::Sepia;
        QTest::newRow("System") << QVariant("System") << ThemeManager::AppTheme::System;
        QTest::newRow("unknown text") << QVariant("Solarized") << ThemeManager::AppTheme::System;
        QTest::newRow("wrong case") << QVariant("dark") << ThemeManager::AppTheme::System;
    }
    void startsFromTheStoredTheme()
    {
        QFETCH(QVariant, raw);
        QFETCH(ThemeManager::AppTheme, theme);
        store(raw);
        ThemeManager themes(new FakeAppearance);
        QCOMPARE(themes.currentTheme(), theme);
        // Even "Solarized" is left in place, because constructing the manager only reads the
        // setting.
        QCOMPARE(stored(), raw); // starting writes nothing back
    }

    // Sepia reports a light appearance but has a palette of its own.
    void choosingAThemeStoresAndAppliesIt_data()
    {
        QTest::addColumn<ThemeManager::AppTheme>("theme");
        QTest::addColumn<ThemeManager::Appearance>("appearance");
        QTest::addColumn<ThemeManager::Palette>("palette");
        QTest::newRow("Light") << ThemeManager::AppTheme::Light << ThemeManager::Appearance::LightAppearance
                               << ThemeManager::Palette::LightPalette;
        QTest::newRow("Dark") << ThemeManager::AppTheme::Dark << ThemeManager::Appearance::DarkAppearance
                              << ThemeManager::Palette::DarkPalette;
        QTest::newRow("Sepia is light") << ThemeManager::AppTheme::Sepia << ThemeManager::Appearance::LightAppearance
                                        << ThemeManager::Palette::SepiaPalette;
    }
    void choosingAThemeStoresAndAppliesIt()
    {
        QFETCH(ThemeManager::AppTheme, theme);
        QFETCH(ThemeManager::Appearance, appearance);
        QFETCH(ThemeManager::Palette, palette);
        store("System");
        auto *system = new FakeAppearance;
        system->dark = true;
        ThemeManager themes(system);
        // Starting from System with a dark desktop, so each row switches away from a confirmed
        // Dark palette. QTRY is needed because the palette is applied on a later event-loop turn.
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::DarkPalette);

        themes.setCurrentTheme(theme);
        // The choice is stored immediately, as rawValue's text, even though it is applied later.
        QCOMPARE(stored().toString(), ThemeManager::rawValue(theme));
        // Applied on the next turn of the event loop.
        QTRY_COMPARE(themes.appearance(), appearance);
        QCOMPARE(themes.palette(), palette);

        // A second manager reading the same settings shows the choice persisted. Its light
        // FakeAppearance has no effect, since the stored theme is not System.
        ThemeManager relaunched(new FakeAppearance);
        QCOMPARE(relaunched.currentTheme(), theme);
    }

    void writingTheSameThemeStoresItAgain()
    {
        // This reads as System, yet choosing System still writes, replacing the unknown text with
        // "System".
        store("Solarized");
        ThemeManager themes(new FakeAppearance);
        themes.setCurrentTheme(ThemeManager::AppTheme::System);
        QCOMPARE(stored().toString(), QStringLiteral("System"));
    }

    void quickChangesEndWithTheLast()
    {
        store("Light");
        ThemeManager themes(new FakeAppearance);
        QSignalSpy applied(&themes, &ThemeManager::appearanceChanged);
        themes.setCurrentTheme(ThemeManager::AppTheme::Dark);
        themes.setCurrentTheme(ThemeManager::AppTheme::Sepia);
        // Right after two choices made in one turn, the Light palette is still in force; only the
        // last choice, Sepia, is applied afterwards.
        QCOMPARE(themes.palette(), ThemeManager::Palette::LightPalette);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::SepiaPalette);
        QCOMPARE(themes.appearance(), ThemeManager::Appearance::LightAppearance);
    }

    void systemFollowsTheDesktopWhileChosen()
    {
        store("System");
        auto *system = new FakeAppearance;
        ThemeManager themes(system);
        // Theme and StatusColors are built over the manager and follow its palette.
        Theme theme(themes);
        StatusColors status(themes);
        // With System chosen, appearance() reports SystemAppearance, not Light or Dark.
        QTRY_COMPARE(themes.appearance(), ThemeManager::Appearance::SystemAppearance);
        QVERIFY(!theme.isDark());
        // Kept to show that the status colours return once Light is chosen.
        const QColor lightGreen = status.statusGreen();

        system->set(true);
        QTRY_VERIFY(themes.isDark());
        QVERIFY(theme.isDark());
        // Lightness runs from 0 to 255, so a value below 128 means a dark window background.
        QCOMPARE(theme.windowBackground().lightness() < 128, true);
        QVERIFY(status.statusGreen() != lightGreen);

        themes.setCurrentTheme(ThemeManager::AppTheme::Light);
        QTRY_VERIFY(!themes.isDark());
        // dark is already true, but set() still emits changed(); with Light chosen, the manager
        // must not react.
        system->set(true); // no longer followed
        // Gives any queued re-apply time to run before the check.
        QTest::qWait(20);
        QVERIFY(!themes.isDark());
        QCOMPARE(status.statusGreen(), lightGreen);
    }

    // A session without a desktop is given its appearance; anything else
    // reads the settings portal.
    void desktopAppearanceFromTheEnvironment_data()
    {
        // The variable is trimmed and compared ignoring case, so " Light " gives a light preset.
        // Unknown text and an unset variable both fall through to the portal.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("preset");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << QByteArray("dark") << true << true;
        QTest::newRow("light, spaced, capitalised") << QByteArray(" Light ") << true << false;
        QTest::newRow("unknown") << QByteArray("sepia") << false << false;
        QTest::newRow("unset") << QByteArray() << false << false;
    }
    void desktopAppearanceFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, preset);
        QFETCH(bool, dark);
        // The "unset" row's QByteArray() is null and removes the variable; an empty but non-null
        // value would have set it.
        if (value.isNull())
            qunsetenv("LUMENQUAY_DESKTOP_APPEARANCE");
        else
            qputenv("LUMENQUAY_DESKTOP_APPEARANCE", value);
        std::unique_ptr<SystemAppearance> appearance(SystemAppearance::forDesktop());
        // forDesktop has already read the variable; removing it at once keeps it from reaching
        // later tests.
        qunsetenv("LUMENQUAY_DESKTOP_APPEARANCE");
        // The result is exactly one of the two types: a preset for a recognised value, the portal
        // otherwise.
        auto *given = qobject_cast<PresetSystemAppearance *>(appearance.get());
        QCOMPARE(given != nullptr, preset);
        QCOMPARE(qobject_cast<PortalSystemAppearance *>(appearance.get()) != nullptr, !preset);
        if (given)
            QCOMPARE(given->prefersDark(), dark);
    }

    // Another source of the desktop's preference is followed from then on,
    // the one it replaces no longer.
    void anotherDesktopSourceIsFollowed()
    {
        store("System");
        auto *first = new FakeAppearance;
        ThemeManager themes(first);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::LightPalette);
        // A QPointer becomes null when its object is destroyed, which shows that
        // setSystemAppearance deleted the source it replaced.
        QPointer<FakeAppearance> replaced(first);
        auto *preset = new PresetSystemAppearance(true);
        themes.setSystemAppearance(preset);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::DarkPalette);
        QVERIFY(!replaced);

        QSignalSpy applied(&themes, &ThemeManager::appearanceChanged);
        preset->setPrefersDark(false);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::LightPalette);
        // Going from dark to light emits appearanceChanged exactly once.
        QCOMPARE(applied.size(), 1);
        // Unlike FakeAppearance::set, setPrefersDark with an unchanged value emits nothing.
        preset->setPrefersDark(false); // no change, no signal
        // Runs any queued apply, so a stray signal would have been counted before the check.
        QCoreApplication::processEvents();
        QCOMPARE(applied.size(), 1);
    }

    void palettesDiffer()
    {
        store("Light");
        ThemeManager themes(new FakeAppearance);
        Theme theme(themes);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::LightPalette);
        const QColor light = theme.windowBackground();
        themes.setCurrentTheme(ThemeManager::AppTheme::Sepia);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::SepiaPalette);
        const QColor sepia = theme.windowBackground();
        themes.setCurrentTheme(ThemeManager::AppTheme::Dark);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::DarkPalette);
        QVERIFY(light != sepia);
        // All three window backgrounds differ from one another.
        QVERIFY(theme.windowBackground() != light && theme.windowBackground() != sepia);
        // In Dark, the label is lighter than the window background.
        QVERIFY(theme.label().lightness() > theme.windowBackground().lightness());
    }

    void portalValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<PortalSystemAppearance::ColorScheme>("scheme");
        using S = PortalSystemAppearance::ColorScheme;
        // colorSchemeFrom removes up to two QDBusVariant layers. Any value other than 1 or 2,
        // including 7 and text, gives NoPreference.
        QTest::newRow("plain dark") << QVariant(uint(1)) << S::PreferDark;
        QTest::newRow("wrapped light") << QVariant::fromValue(QDBusVariant(uint(2))) << S::PreferLight;
        QTest::newRow("twice wrapped dark")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1))))) << S::PreferDark;
        QTest::newRow("no preference") << QVariant(uint(0)) << S::NoPreference;
        QTest::newRow("out of range") << QVariant(uint(7)) << S::NoPreference;
        QTest::newRow("not a number") << QVariant("dark") << S::NoPreference;
    }
    void portalValues()
    {
        QFETCH(QVariant, value);
        QFETCH(PortalSystemAppearance::ColorScheme, scheme);
        QCOMPARE(PortalSystemAppearance::colorSchemeFrom(value), scheme);
    }

    void portalOnTheSessionBus()
    {
        LQ_REQUIRE(QDBusConnection::sessionBus().isConnected(), "needs the session bus of scripts/test-env");
        const QString name = "fake-portal";
        // A second connection under its own name. This is the connection that takes the portal
        // service below.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        QVERIFY(bus.isConnected());
        // Started before the portal is moved to it, so the portal's slots run on this thread and
        // can answer while the test thread waits on a call to the portal.
        QThread thread;
        thread.start();
        auto *portal = new FakePortal;
        portal->connectionName = name;
        // The first Read then reports PreferDark.
        portal->scheme = 1;
        portal->moveToThread(&thread);
        QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", portal, QDBusConnection::ExportAllSlots));
        // Taken before PortalSystemAppearance is constructed, so its first read finds the portal.
        QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));

        {
            // Scoped so the appearance is destroyed before the service and object are withdrawn.
            PortalSystemAppearance appearance;
            QCOMPARE(appearance.portalColorScheme(), PortalSystemAppearance::ColorScheme::PreferDark);
            QVERIFY(appearance.prefersDark());

            QSignalSpy changed(&appearance, &SystemAppearance::changed);
            // With a context object living on another thread, the functor is queued to that
            // thread, so announce runs where the portal lives.
            QMetaObject::invokeMethod(portal, [portal] { portal->announce(2); });
            // announce(2) means PreferLight: exactly one changed(), after which the preference is
            // light.
            QTRY_COMPARE(changed.size(), 1);
            QVERIFY(!appearance.prefersDark());
        }

        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
        // The deletion is queued on the portal's own thread; the thread is then stopped and joined
        // before the named connection is closed.
        QMetaObject::invokeMethod(portal, &QObject::deleteLater);
        thread.quit();
        thread.wait();
        QDBusConnection::disconnectFromBus(name);
    }

    void withoutPortalThePaletteDecides()
    {
        LQ_REQUIRE(QDBusConnection::sessionBus().isConnected(), "needs the session bus of scripts/test-env");
        const QPalette original = QGuiApplication::palette();
        PortalSystemAppearance appearance;
        // No portal service is registered here, so the scheme is NoPreference and the application
        // palette decides.
        QCOMPARE(appearance.portalColorScheme(), PortalSystemAppearance::ColorScheme::NoPreference);
        QSignalSpy changed(&appearance, &SystemAppearance::changed);

        QPalette dark = original;
        // A window colour of 30 with text at 240 gives a dark window with light text, which counts
        // as preferring dark.
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
        QGuiApplication::setPalette(dark);
        QTRY_COMPARE(changed.size(), 1);
        QVERIFY(appearance.prefersDark());
        QGuiApplication::setPalette(original);
        // Restoring the original palette is the second change, and the preference then reads as
        // light again.
        QTRY_COMPARE(changed.size(), 2);
        QVERIFY(!appearance.prefersDark());
    }
};

// QTEST_MAIN is used because withoutPortalThePaletteDecides sets the application palette.
QTEST_MAIN(ThemeManagerTest)
#include "tst_thememanager.moc"
