// Every text, icon and control of the settings page readable in every theme: the whole
// column with a signed-in user and the account's usage, the theme picker open,
// the model download confirmation, the two alerts of the feedback form and
// the report of a check for updates.
// Each of them is measured again after the appearance changes while it is
// shown (ContrastStage::flip()).
#include <QtTest>

#include <QQmlComponent>

#include "account/authenticationservice.h"
#include "account/keychainmanager.h"
#include "account/usermodel.h"
#include "contraststage.h"
#include "httpfake.h"
#include "platform/console.h"
#include "requirement.h"
#include "ui/settings/feedbackform.h"

namespace {

const QByteArray settingsPage = R"(
import Lumenquay
SettingsView {}
)";

// Near the limit on one count and over it on another, as the page shows it
// in the middle of a billing period.
const QByteArray usage = R"({"success":true,"usage":{
    "standard_messages":{"used":412,"limit":500,"remaining":88},
    "premium_messages":{"used":75,"limit":50,"remaining":-25},
    "zudi_minutes":{"used":42,"limit":120,"remaining":78},
    "billing_period":{"start":"2024-06-01T00:00:00Z","end":"2024-07-01T00:00:00Z"}},
    "timestamp":"2024-06-15T12:00:00Z"})";

// A newer version than any build: the report offers its download.
const QByteArray newerFeed = R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
    <item><sparkle:shortVersionString>99.0.0</sparkle:shortVersionString>
    <link>https://lumenquay.example/download/99.0.0</link></item></channel></rss>)";

QVariant user()
{
    UserModel user;
    user.id = QStringLiteral("user-42");
    user.fullName = QStringLiteral("Ada Lovelace");
    user.email = QStringLiteral("ada@example.com");
    user.phone = QStringLiteral("+44 20 7946 0958");
    user.createdAt = QStringLiteral("2023-03-14T09:26:53.123Z");
    user.subscription = SubscriptionType::pro;
    return QVariant::fromValue(user);
}

} // namespace

class ContrastSettingsTest : public QObject
{
    Q_OBJECT

    HttpFake backend;

    // The whole column is on screen in a window this tall.
    static constexpr QSize tall{1360, 4200};

    static FeedbackForm *form(ContrastStage &stage)
    {
        return stage.page()->property("feedback").value<FeedbackForm *>();
    }

    static void click(ContrastStage &stage, const QString &objectName)
    {
        QQuickItem *target = findItem(stage.window()->contentItem(), objectName);
        QVERIFY2(target, qPrintable(objectName));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(stage.window(), Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
        QVERIFY(backend.listen());
        backend.route("GET", "/usage", HttpFake::Reply::json(usage));
        backend.route("GET", "/appcast.xml", HttpFake::Reply::text(newerFeed, 200, "application/xml"));
        qputenv("LUMENQUAY_BACKEND_URL", backend.url().toString().toUtf8());
        qputenv("LUMENQUAY_UPDATE_FEED_URL", backend.url("/appcast.xml").toString().toUtf8());
        LQ_REQUIRE(KeychainManager::shared().saveAPIKey("tok-settings", AuthenticationService::accessTokenKeychainKey),
                   "the Secret Service of the test environment");
    }
    void cleanupTestCase()
    {
        KeychainManager::shared().deleteAPIKey(AuthenticationService::accessTokenKeychainKey);
    }

    void settingsPage_data() { ContrastStage::appearanceRows(); }
    void settingsPage()
    {
        ContrastStage::applyRow();
        ContrastStage stage;
        QVERIFY(stage.show(::settingsPage, {{"user", user()}}, tall));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(stage.page(), QStringLiteral("usageCard:Premium Messages")), 10000);
        form(stage)->setText(QStringLiteral("The export to Notion drops the action items."));
        QStringList failures = stage.checkAndFlip(QStringLiteral("settings"));

        QObject *picker = findItem(stage.page(), QStringLiteral("themePicker"))->property("popup").value<QObject *>();
        QVERIFY(ContrastStage::waitOpened(picker, true));
        failures += stage.checkAndFlip(QStringLiteral("settings, theme picker"), {stage.overlay()});
        QVERIFY(ContrastStage::close(picker));

        QObject *models = findItem(stage.page(), QStringLiteral("modelManagementView"));
        models->property("catalog").value<QObject *>()->setProperty("selectedModel", QStringLiteral("small.en"));
        QVERIFY(ContrastStage::waitOpened(stage.popup(QStringLiteral("downloadConfirmation")), true));
        failures += stage.checkAndFlip(QStringLiteral("settings, model download confirmation"), {stage.overlay()});
        QVERIFY(ContrastStage::close(stage.popup(QStringLiteral("downloadConfirmation"))));

        backend.route("POST", "/feedback", HttpFake::Reply::json(R"({"success":true,"data":null,"timestamp":"now"})", 201));
        click(stage, QStringLiteral("submitFeedbackButton"));
        QVERIFY(stage.waitOpened(QStringLiteral("feedbackSubmittedAlert")));
        failures += stage.checkAndFlip(QStringLiteral("settings, feedback submitted"), {stage.overlay()});
        QVERIFY(ContrastStage::close(stage.popup(QStringLiteral("feedbackSubmittedAlert"))));

        backend.route("POST", "/feedback", HttpFake::Reply::json(R"({"message":"slow down"})", 429));
        form(stage)->setText(QStringLiteral("Again"));
        click(stage, QStringLiteral("submitFeedbackButton"));
        QVERIFY(stage.waitOpened(QStringLiteral("feedbackErrorAlert")));
        failures += stage.checkAndFlip(QStringLiteral("settings, feedback error"), {stage.overlay()});
        QVERIFY(ContrastStage::close(stage.popup(QStringLiteral("feedbackErrorAlert"))));

        // The window's report of a check for updates, opened from the page.
        QQmlComponent reportComponent(&stage.engine());
        reportComponent.setData("import Lumenquay\nUpdateReport {}\n", QUrl(QStringLiteral("qrc:/contrast/Report.qml")));
        std::unique_ptr<QObject> report(reportComponent.createWithInitialProperties(
            {{"parent", QVariant::fromValue(stage.window()->contentItem())}}));
        QVERIFY2(report, qPrintable(reportComponent.errorString()));
        click(stage, QStringLiteral("checkForUpdatesButton"));
        QVERIFY(ContrastStage::waitOpened(report.get()));
        failures += stage.checkAndFlip(QStringLiteral("update report"), {stage.overlay()});
        QVERIFY(ContrastStage::close(report.get()));

        CONTRAST_VERIFY(failures);
    }
};

QTEST_MAIN(ContrastSettingsTest)
#include "tst_contrast_settings.moc"
