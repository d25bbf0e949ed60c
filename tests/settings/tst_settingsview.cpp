// The settings page as drawn: the order of its sections and dividers with and
// without a signed-in user, the feedback form's indicators and alerts, the
// usage cards over the limit, the mini window rows, the colours per theme, and
// the account panel's taps.
#include <QQmlEngine>
#include <QSettings>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "account/authenticationservice.h"
#include "theme/designtokens.h"
#include "theme/theme.h"
#include "account/keychainmanager.h"
#include "theme/thememanager.h"
#include "account/usermodel.h"
#include "account/utilitywindowsettings.h"
#include "httpfake.h"
#include "platform/systemappearance.h"
#include "ui/settings/feedbackform.h"
#include "ui/settings/settingspalette.h"
#include "quickitems.h"

// Imports the statically linked QML plugin so the Lumenquay module resolves from qrc:/qt/qml when
// the view loads the page.
Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {
// A pro user with a name, an email and a creation date but no phone: the badge and member-since
// row show, the phone row stays hidden.
QVariant signedInUser()
{
    UserModel user;
    user.id = QStringLiteral("user-42");
    user.fullName = QStringLiteral("Ada Lovelace");
    user.email = QStringLiteral("ada@example.com");
    user.createdAt = QStringLiteral("2023-03-14T09:26:53Z");
    user.subscription = SubscriptionType::pro;
    return QVariant::fromValue(user);
}

// Premium is over its limit at 75 of 50 (150%), standard is 120 of 500 (24%), and the zero-limit
// minutes must produce no card.
const QByteArray overLimit = R"({"success":true,"usage":{
    "standard_messages":{"used":120,"limit":500,"remaining":380},
    "premium_messages":{"used":75,"limit":50,"remaining":-25},
    "zudi_minutes":{"used":0,"limit":0,"remaining":0},
    "billing_period":{"start":"2024-06-01T00:00:00Z","end":"2024-07-01T00:00:00Z"}},
    "timestamp":"2024-06-15T12:00:00Z"})";
} // namespace

class SettingsViewTest : public QObject
{
    Q_OBJECT

    HttpFake backend;
    // Set in initTestCase and handed to ThemeManager; themeRecoloursTheScreen flips its preference
    // to act as the desktop changing.
    PresetSystemAppearance *desktop = nullptr;
    // Reset in cleanupTestCase before the access token is deleted.
    std::unique_ptr<QQuickView> view;

    // Alerts live in the window's overlay, beside the page.
    QQuickItem *item(const QString &objectName) const { return findItem(view->contentItem(), objectName); }
    QQuickItem *column() const { return item(QStringLiteral("settingsColumn")); }
    // The page exposes its FeedbackForm as the root property "feedback", so tests read and drive
    // the form beside the drawn controls.
    FeedbackForm *form() const { return view->rootObject()->property("feedback").value<FeedbackForm *>(); }

    // The visible members of the settings column, by name, top to bottom.
    QStringList visibleColumn() const
    {
        // childItems does not follow screen order, so members are sorted by y; stable_sort keeps
        // items at equal y in child order, and invisible ones are then dropped.
        QList<QQuickItem *> members = column()->childItems();
        std::stable_sort(members.begin(), members.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QStringList names;
        for (QQuickItem *member : members) {
            if (member->isVisible())
                names << member->objectName();
        }
        return names;
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        // The page's reveal scrolls the target into view, and processEvents lets the layout settle
        // before the centre is mapped to scene coordinates for the click.
        QMetaObject::invokeMethod(view->rootObject(), "reveal", Q_ARG(QVariant, QVariant::fromValue(target)));
        QCoreApplication::processEvents();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    void shoot(const QString &name)
    {
        // The grab is always checked; a file is saved only when LUMENQUAY_SCREENSHOT_DIR is set.
        const QImage image = view->grabWindow();
        QVERIFY(!image.isNull());
        const QString folder = qEnvironmentVariable("LUMENQUAY_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("settings-") + name + QStringLiteral(".png"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(backend.listen());
        // The fake answers GET /usage with the over-limit reply, and the URL is exported before
        // the page is built so the page's usage service talks to it.
        backend.route("GET", "/usage", HttpFake::Reply::json(overLimit));
        qputenv("LUMENQUAY_BACKEND_URL", backend.url().toString().toUtf8());
        // The usage service, made with the page, finds a session.
        QVERIFY(KeychainManager::shared().saveAPIKey("tok-settings", AuthenticationService::accessTokenKeychainKey));
        // Theme and desktop start light, so later colour checks begin from the Light palette.
        desktop = new PresetSystemAppearance(false);
        ThemeManager::shared().setSystemAppearance(desktop);
        ThemeManager::shared().setCurrentTheme(ThemeManager::AppTheme::Light);

        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // The page starts with no user, which columnWithoutUser relies on; columnWithUser sets one
        // that stays for the later slots.
        view->setInitialProperties({{QStringLiteral("user"), QVariant()}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/settings/SettingsView.qml")));
        QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().value(0).toString()));
        view->resize(967, 1400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanupTestCase()
    {
        view.reset();
        KeychainManager::shared().deleteAPIKey(AuthenticationService::accessTokenKeychainKey);
    }

    // Without a user there is no profile section or divider, and feedback follows usage directly,
    // with no divider between them.
    void columnWithoutUser()
    {
        QCOMPARE(visibleColumn(),
                 QStringList({"usageSection", "feedbackSection", "sectionDivider", "appearanceSection", "sectionDivider",
                              "audioSection", "sectionDivider", "miniWindowSection", "sectionDivider", "modelsSection",
                              "sectionDivider", "updatesSection"}));
    }

    void columnWithUser()
    {
        // From here on a user stays signed in, so every later slot runs against the page with the
        // profile section.
        view->rootObject()->setProperty("user", signedInUser());
        QTRY_COMPARE(visibleColumn(),
                 QStringList({"usageSection", "profileSection", "profileDivider", "feedbackSection", "sectionDivider",
                              "appearanceSection", "sectionDivider", "audioSection", "sectionDivider",
                              "miniWindowSection", "sectionDivider", "modelsSection", "sectionDivider",
                              "updatesSection"}));
        QCOMPARE(item("profileName")->property("text").toString(), QStringLiteral("Ada Lovelace"));
        QVERIFY(item("profileBadge")->isVisible());
        QVERIFY(!item("phoneRow")->isVisible());
        QVERIFY(item("memberSinceRow")->isVisible());
        shoot(QStringLiteral("profile"));
    }

    void usageOverTheLimit()
    {
        // The usage figures arrive over HTTP, so the wait allows up to 5 seconds for the premium
        // card.
        QTRY_VERIFY_WITH_TIMEOUT(item("usageCard:Premium Messages"), 5000);
        QVERIFY(!item("usageCard:Zudi Minutes"));
        QQuickItem *premium = item("usageCard:Premium Messages");
        QCOMPARE(findItem(premium, "metricPercentage")->property("text").toString(), QStringLiteral("150%"));
        QQuickItem *track = findItem(premium, "metricTrack");
        QQuickItem *fill = findItem(premium, "metricFill");
        QVERIFY(track->width() > 100);
        // Over the limit the fill is capped at the full track and takes the same red as the
        // percentage text.
        QCOMPARE(fill->width(), track->width());
        const QColor red = findItem(premium, "metricPercentage")->property("color").value<QColor>();
        QCOMPARE(fill->property("color").value<QColor>().rgba(), red.rgba());
        // The status red as text reads on the card.
        QVERIFY(red.red() > 2 * red.green() && red.red() > 2 * red.blue());
        QVERIFY(DesignTokens::contrastRatio(red, Qt::white) >= DesignTokens::bodyTextContrast);

        QQuickItem *standard = item("usageCard:Standard Messages");
        QCOMPARE(findItem(standard, "metricPercentage")->property("text").toString(), QStringLiteral("24%"));
        QVERIFY(findItem(standard, "metricFill")->width() < findItem(standard, "metricTrack")->width() / 2);
        QVERIFY(item("billingPeriod")->isVisible());
        shoot(QStringLiteral("usage"));
    }

    void feedbackIndicators()
    {
        QQuickItem *editor = item("feedbackEditor");
        QQuickItem *submit = item("submitFeedbackButton");
        // Submit starts disabled because the form's text is empty.
        QVERIFY(!submit->isEnabled());
        // Clicking the editor gives it focus, so the key clicks that follow land in it.
        click(editor);
        for (const char key : QByteArray("Hello"))
            QTest::keyClick(view.get(), key);
        QCOMPARE(form()->text(), QStringLiteral("Hello"));
        QCOMPARE(item("feedbackCounter")->property("text").toString(), QStringLiteral("5/5000"));
        QVERIFY(submit->isEnabled());
        QVERIFY(!item("feedbackLimitWarning")->isVisible());

        // Text set on the form is reflected in the editor untruncated, so 5001 characters show the
        // warning and disable submit.
        form()->setText(QString(5001, QLatin1Char('x')));
        QCOMPARE(editor->property("text").toString().size(), 5001);
        QVERIFY(item("feedbackLimitWarning")->isVisible());
        QVERIFY(!submit->isEnabled());
        QCOMPARE(item("feedbackCounter")->property("color").value<QColor>(),
                 item("feedbackLimitWarning")->property("color").value<QColor>());

        // The bug tag chosen here is still expected by failedFeedbackKeepsTheText, which runs
        // after this slot.
        click(item("categoryChip:bug-report"));
        QCOMPARE(form()->selectedTag(), FeedbackTag::bug);
    }

    void failedFeedbackKeepsTheText()
    {
        // Without the access token, submission fails with the log-in message; the token is saved
        // again at the end for the slots that follow.
        KeychainManager::shared().deleteAPIKey(AuthenticationService::accessTokenKeychainKey);
        form()->setText(QStringLiteral("The export crashes"));
        click(item("submitFeedbackButton"));
        QTRY_VERIFY(form()->showingFeedbackError());
        QQuickItem *message = item("alertMessage");
        QVERIFY(message);
        QTRY_VERIFY(message->isVisible());
        QCOMPARE(message->property("text").toString(), QStringLiteral("Please log in to submit feedback."));
        // Drawn in the application's look, as the sheets around it: its
        // rounded card in the theme's colour, its title in the headline type.
        QObject *alert = view->rootObject()->findChild<QObject *>(QStringLiteral("feedbackErrorAlert"));
        QVERIFY(alert);
        const Theme &theme = *Theme::create(nullptr, nullptr);
        auto *card = alert->property("background").value<QQuickItem *>();
        QVERIFY(card);
        QCOMPARE(card->property("radius").toDouble(), double(DesignTokens::CornerRadius::medium));
        QCOMPARE(card->property("color").value<QColor>(), theme.controlBackground());
        auto *title = alert->property("header").value<QQuickItem *>();
        QVERIFY(title);
        QCOMPARE(title->property("font").value<QFont>(), theme.typography().headline);
        QCOMPARE(title->property("color").value<QColor>(), theme.label());
        shoot(QStringLiteral("feedback-error"));
        // Escape dismisses the alert, and the text and the chosen tag must survive the failure.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!form()->showingFeedbackError());
        QCOMPARE(form()->text(), QStringLiteral("The export crashes"));
        QCOMPARE(form()->selectedTag(), FeedbackTag::bug);
        QVERIFY(KeychainManager::shared().saveAPIKey("tok-settings", AuthenticationService::accessTokenKeychainKey));
    }

    void miniWindowRows()
    {
        QQuickItem *keepOnTop = item("keepOnTopSwitch");
        // The keep-on-top switch is disabled and only reports the platform: checked everywhere but
        // Wayland.
        QVERIFY(!keepOnTop->isEnabled());
        QCOMPARE(keepOnTop->property("checked").toBool(), QGuiApplication::platformName() != "wayland");
        QStringList caps;
        for (QQuickItem *cap : item("shortcutKeys")->childItems()) {
            // Only children that have a text property are collected as key caps.
            if (cap->property("text").isValid())
                caps << cap->property("text").toString();
        }
        QCOMPARE(caps, QStringList({"Ctrl", "Shift", "U"}));

        // Both switches sit inside their section, where a click reaches them.
        QQuickItem *section = item("miniWindowSection");
        const QRectF inside = section->mapRectToScene(QRectF(0, 0, section->width(), section->height()));
        for (const char *name : {"autoShowSwitch", "keepOnTopSwitch"}) {
            QQuickItem *control = item(name);
            // Each switch must be at least 30 wide and lie wholly inside its section, so a click
            // at its centre reaches it.
            QVERIFY(control->width() >= 30);
            QVERIFY2(inside.contains(control->mapRectToScene(QRectF(0, 0, control->width(), control->height()))), name);
        }
        // Clearing the stored value and unchecking the switch makes the first click turn auto-show
        // on whatever an earlier run left.
        QSettings().remove(UtilityWindowSettings::autoShowKey);
        QQuickItem *autoShow = item("autoShowSwitch");
        autoShow->setProperty("checked", false);
        click(autoShow);
        QTRY_VERIFY(UtilityWindowSettings::autoShow());
        // Clicking the disabled keep-on-top switch must leave its state unchanged.
        click(keepOnTop);
        QCOMPARE(keepOnTop->property("checked").toBool(), QGuiApplication::platformName() != "wayland");
        click(autoShow);
        QTRY_VERIFY(!UtilityWindowSettings::autoShow());
    }

    // Every theme recolours the screen at once; System in the desktop's
    // light or dark colours, also when the desktop changes while it is open.
    void themeRecoloursTheScreen_data()
    {
        QTest::addColumn<ThemeManager::AppTheme>("theme");
        QTest::addColumn<bool>("desktopDark");
        QTest::addColumn<ThemeManager::Palette>("palette");
        using A = ThemeManager::AppTheme;
        using P = ThemeManager::Palette;
        QTest::newRow("Sepia") << A::Sepia << true << P::SepiaPalette;
        QTest::newRow("Dark") << A::Dark << false << P::DarkPalette;
        QTest::newRow("System, light desktop") << A::System << false << P::LightPalette;
        QTest::newRow("System, dark desktop") << A::System << true << P::DarkPalette;
    }
    void themeRecoloursTheScreen()
    {
        QFETCH(ThemeManager::AppTheme, theme);
        QFETCH(bool, desktopDark);
        QFETCH(ThemeManager::Palette, palette);
        // The desktop is set to the opposite appearance before the theme and flipped afterwards,
        // so System rows must follow a desktop change made while the page is open, and the other
        // rows must ignore it.
        desktop->setPrefersDark(!desktopDark);
        ThemeManager::shared().setCurrentTheme(theme);
        desktop->setPrefersDark(desktopDark);
        const SettingsColors colors = SettingsColors::forPalette(palette);
        QQuickItem *title = findItem(item("appearanceSection"), "sectionTitle");
        // Colours are compared as hex ARGB text, so only their 8-bit channels count, and the check
        // waits for the recolour.
        QTRY_COMPARE(title->property("color").value<QColor>().name(QColor::HexArgb),
                     colors.primaryText.name(QColor::HexArgb));
        shoot(QStringLiteral("theme-") + QString::fromLatin1(QTest::currentDataTag()));
        // The theme goes back to Light so each row starts from the same state.
        ThemeManager::shared().setCurrentTheme(ThemeManager::AppTheme::Light);
    }
};

QTEST_MAIN(SettingsViewTest)
#include "tst_settingsview.moc"
