// The account panel at the foot of the sidebar: what it shows for each plan,
// the analytics of its appearance, prompt, benefit rows and upgrade button, and
// that none of it carries the user's e-mail address or whole record.
#include <QtTest>

#include "../ui/analyticsrecorder.h"
#include "consolecapture.h"
#include "recordingopener.h"
#include "ui/settings/accountpanel.h"

namespace {
using Events = QList<QPair<QString, QJsonObject>>;

// Property keys the comparisons look at. Events may carry other properties as well, and own()
// drops those. A key the panel starts sending must be added here, or the comparisons will not see
// it. "user_email" is listed so that an e-mail property sent by the panel would appear as an
// unexpected key and fail the test.
const QStringList panelKeys{"feature_name", "user_id", "subscription", "has_avatar", "source",
                            "current_subscription", "benefit", "user_email"};

// For each event, builds a copy that keeps its name but only the properties listed in panelKeys.
// Event order and count are kept. An event with none of the listed keys stays in the list with an
// empty object.
Events own(const Events &events)
{
    Events result;
    for (const auto &event : events) {
        QJsonObject kept;
        for (const QString &key : panelKeys) {
            if (event.second.contains(key))
                kept.insert(key, event.second.value(key));
        }
        result.append({event.first, kept});
    }
    return result;
}

// Builds a full user record as a QVariant for AccountPanel::setUser. By default it has a name and
// an e-mail and no avatar. The phone number is fixed so that appearance() can check that its
// digits "7946" never reach the console.
QVariant record(const QString &planType, std::optional<QString> avatarUrl = std::nullopt,
                std::optional<QString> fullName = QString("Ada Lovelace"),
                std::optional<QString> email = QString("ada@example.com"))
{
    UserModel user;
    user.id = QStringLiteral("user-42");
    user.fullName = fullName;
    user.email = email;
    user.avatarUrl = avatarUrl;
    user.phone = QStringLiteral("+44 20 7946 0958");
    user.planType = planType;
    // An empty plan string becomes nullopt before subscriptionFor, so the "no plan" rows exercise
    // the missing-subscription path rather than an empty string.
    user.subscription = UserModel::subscriptionFor(planType.isEmpty() ? std::nullopt : std::optional<QString>(planType));
    return QVariant::fromValue(user);
}
} // namespace

// One AnalyticsRecorder is shared by every test function. init() drains it, so each comparison
// only sees events recorded since the current test started.
class AccountPanelTest : public QObject
{
    Q_OBJECT

    AnalyticsRecorder *analytics = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // Must be set before any panel exists. upgradeButton() expects the pricing page under this
        // host.
        qputenv("LUMENQUAY_WEB_URL", "https://web.example.test");
        analytics = new AnalyticsRecorder;
    }
    void cleanupTestCase() { delete analytics; }
    // Discards any events left over from the previous test function.
    void init() { analytics->take(); }

    void appearance_data()
    {
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<StatusColors::Tone>("tone");
        QTest::addColumn<Events>("events");
        // The "Feature Used" event expected when the panel appears. Its subscription value is
        // lower case whatever case the plan had; for example "PLUS" is expected as "plus".
        const auto shown = [](const QString &plan, bool avatar) {
            return QPair<QString, QJsonObject>{"Feature Used", QJsonObject{{"feature_name", "User Profile Sidebar"},
                                                                           {"user_id", "user-42"},
                                                                           {"subscription", plan},
                                                                           {"has_avatar", avatar}}};
        };
        // Expected only in the rows whose badge is "Free Mode". No-plan rows report "free" as the
        // current subscription.
        const QPair<QString, QJsonObject> prompt{"Upgrade Prompt Shown", QJsonObject{{"source", "sidebar_profile"},
                                                                                     {"user_id", "user-42"},
                                                                                     {"current_subscription", "free"}}};
        QTest::newRow("free plan") << record("free") << "Free Mode" << StatusColors::Tone::Gray
                                   << Events{shown("free", false), prompt};
        // An empty plan still shows the free badge and prompt. An avatar string that is not a URL
        // still counts as has_avatar true.
        QTest::newRow("no plan, an avatar that is no address")
            << record("", QString("not an address")) << "Free Mode" << StatusColors::Tone::Gray
            << Events{shown("free", true), prompt};
        QTest::newRow("PLUS") << record("PLUS", QString("https://cdn.example.test/ada.png")) << "Plus"
                              << StatusColors::Tone::Blue << Events{shown("plus", true)};
        QTest::newRow("enterprise") << record("enterprise") << "Enterprise" << StatusColors::Tone::Blue
                                    << Events{shown("enterprise", false)};
    }
    void appearance()
    {
        QFETCH(QVariant, user);
        QFETCH(QString, badge);
        QFETCH(StatusColors::Tone, tone);
        QFETCH(Events, events);
        RecordingOpener opener;
        AccountPanel panel(analytics->service, opener);
        panel.setUser(user);
        QCOMPARE(panel.badgeText(), badge);
        QCOMPARE(panel.badgeTone(), tone);
        // The upgrade prompt shows exactly when the badge reads "Free Mode".
        QCOMPARE(panel.showsUpgradePrompt(), badge == "Free Mode");

        // Capture starts after setUser, so the single expected line is the one logged by
        // appeared().
        ConsoleCapture console;
        panel.appeared();
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith("🔍 UserProfileSidebarView - Loaded user: "));
        // Each personal field of the record is checked against the line: e-mail, full name, phone
        // digits and avatar host. Only the user id may appear.
        for (const QString &personal : {"ada@example.com", "Ada Lovelace", "7946", "cdn.example.test"})
            QVERIFY2(!console.lines().first().contains(personal), qPrintable(console.lines().first()));
        QVERIFY(console.lines().first().contains("user-42"));
        // Compares everything recorded since init(), from setUser and appeared() together, in
        // order: the appearance event comes before the prompt event.
        QCOMPARE(own(analytics->take()), events);
    }

    // The prompt event fires when the plan changes to free after the panel has appeared. A later
    // change that leaves the plan free, here to an empty plan, must not fire it again.
    void promptAppearsWithAFreePlan()
    {
        RecordingOpener opener;
        AccountPanel panel(analytics->service, opener);
        panel.setUser(record("pro"));
        panel.appeared();
        // Drops the appearance events so that only the prompt event from the change is checked.
        analytics->take();
        panel.setUser(record("free"));
        QCOMPARE(analytics->takeNames(), QStringList{"Upgrade Prompt Shown"});
        panel.setUser(record(""));
        QVERIFY2(analytics->takeNames().isEmpty(), "the prompt was already on screen");
    }

    void upgradeButton()
    {
        RecordingOpener opener;
        AccountPanel panel(analytics->service, opener);
        panel.setUser(record("free"));
        panel.openUpgradePage();
        const Events events = own(analytics->take());
        QCOMPARE(events, (Events{{"Upgrade Button Clicked", QJsonObject{{"source", "sidebar_profile"},
                                                                        {"user_id", "user-42"},
                                                                        {"current_subscription", "free"}}}}));
        // The opener receives the pricing path joined to the base URL from LUMENQUAY_WEB_URL. It
        // is opened exactly once.
        QCOMPARE(opener.opened, QList<QUrl>{QUrl("https://web.example.test/pricing")});
    }

    void benefitRowSendsOnlyItsEvent()
    {
        RecordingOpener opener;
        AccountPanel panel(analytics->service, opener);
        panel.setUser(record("free"));
        QStringList ids;
        // benefits() is static. The ids and their order are fixed by this check.
        for (const QVariant &row : AccountPanel::benefits())
            ids << row.toMap().value("id").toString();
        QCOMPARE(ids, QStringList({"usage_limits", "advanced_models", "beta_access"}));
        panel.trackBenefitViewed("advanced_models");
        // The benefit event carries no user_id or subscription, only the benefit id and source.
        // Viewing a benefit must not open a page.
        QCOMPARE(own(analytics->take()),
                 (Events{{"Feature Used", QJsonObject{{"feature_name", "Upgrade Benefit Viewed"},
                                                      {"benefit", "advanced_models"},
                                                      {"source", "sidebar_profile"}}}}));
        QVERIFY(opener.opened.isEmpty());
    }

    void upgradeBeforeAnalyticsStarts()
    {
        // A PostHogService over a fresh client that was never initialised stands in for analytics
        // that have not started.
        AnalyticsClient client;
        PostHogService idle(&client);
        RecordingOpener opener;
        AccountPanel panel(idle, opener);
        panel.setUser(record("free"));
        ConsoleCapture console;
        panel.openUpgradePage();
        // The click logs exactly this one warning line and sends nothing. The page is still
        // opened.
        QCOMPARE(console.lines(), QStringList{"⚠️ PostHog not initialized. Zudi initialize() first."});
        QCOMPARE(opener.opened.size(), 1);
    }

    void missingValues()
    {
        RecordingOpener opener;
        AccountPanel panel(analytics->service, opener);
        // Every optional field is nullopt and the plan is empty.
        panel.setUser(record("", std::nullopt, std::nullopt, std::nullopt));
        // A missing name falls back to "Unknown User". A missing avatar gives an empty QUrl rather
        // than a placeholder image.
        QCOMPARE(panel.name(), QStringLiteral("Unknown User"));
        QVERIFY(!panel.hasEmail());
        QCOMPARE(panel.avatarSource(), QUrl());
        QVERIFY(AccountPanel::versionLine().startsWith("v"));
    }
};

QTEST_MAIN(AccountPanelTest)
#include "tst_accountpanel.moc"
