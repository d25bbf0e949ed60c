// Every text, icon and control of the call history readable in every theme: the list
// of calls, its refresh and sort menus, the detail sheet of a long call from
// top to bottom, the empty history and a failed refresh.
// Each of them is measured again after the appearance changes while it is
// shown (ContrastStage::flip()).
#include <QtTest>

#include "account/authenticationservice.h"
#include "account/keychainmanager.h"
#include "contraststage.h"
#include "history/zudihistorycache.h"
#include "httpfake.h"
#include "platform/console.h"
#include "requirement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// The page under test is the history view alone, made inside the application window by
// ContrastStage::show; each case sets its cache property.
const QByteArray historyPage = R"(
import Lumenquay
ZudiHistoryView {}
)";

// One call record as the backend's list returns it: n gives the id, the texts, the message count
// and the day of the month, which is n + 1 padded to two digits (n = 0 gives 01, n = 11 gives 12).
QJsonObject call(int n, const QString &status, const QString &direction)
{
    const QString day = QStringLiteral("2024-05-%1").arg(n + 1, 2, 10, QLatin1Char('0'));
    return QJsonObject{
        {"id", QStringLiteral("call-%1").arg(n)},
        {"user_id", "user-42"},
        {"direction", direction},
        {"status", status},
        {"created_at", day + QStringLiteral("T14:03:07Z")},
        {"updated_at", day + QStringLiteral("T14:40:12Z")},
        {"transcription",
         QJsonObject{{"text", QStringLiteral("Call %1 with Acme about the renewal.").arg(n)}, {"duration", "12:30"}}},
        {"summary", QJsonObject{{"content", QStringLiteral("Acme weighs a two-year term (call %1).").arg(n)}}},
        {"messages", QJsonArray{}},
        {"message_count", n}};
}

// The long call the detail sheet shows: every card, long texts and an address
// with no place to break.
QJsonObject longCall()
{
    // Starts from call 0 and overrides its fields; ::call names the free function, because the
    // local variable hides it.
    QJsonObject call = ::call(0, "completed", "outbound");
    // The newest call: the first row.
    call["created_at"] = "2024-05-20T14:03:07Z";
    // A long id with no spaces, so its display has no place to break.
    call["id"] = "call-renewal-2024-05-20-acme-berlin-onboarding-and-data-processing-terms-0001";
    QString transcript;
    // Thirty copies of the same exchange give a transcript long enough that the detail sheet must
    // scroll to its end.
    for (int i = 0; i < 30; ++i)
        transcript += QStringLiteral("Dana: We would renew for two years if the discount holds. Lee: Twelve percent "
                                     "off, and onboarding in Berlin in March.\n");
    call["transcription"] = QJsonObject{{"text", transcript}, {"duration", "36:45"}};
    call["summary"] = QJsonObject{
        {"content", "The customer is open to a two-year term; the terms are at "
                    "https://acme.example/legal/data-processing-agreement-2025-revision-3-final-signed.pdf"},
        {"key_points", QJsonArray{"Forty seats active", "Legal must approve the data processing terms"}},
        {"action_items", QJsonArray{"Send the two-year quote", "Review the data processing terms",
                                    "Share the Berlin start dates"}}};
    QJsonArray messages;
    const QStringList lines{"What did they say about pricing?", "A two-year term takes twelve percent off.",
                            "Draft the follow-up e-mail.", "Here is a draft: Dear Dana, thank you for your time..."};
    // Messages alternate between user and assistant, starting with user at index 0; i becomes the
    // last digit of the minute, so i = 3 gives minute 13.
    for (int i = 0; i < lines.size(); ++i) {
        messages.append(QJsonObject{{"id", QStringLiteral("m-%1").arg(i)},
                                    {"content", lines.at(i)},
                                    {"type", i % 2 == 0 ? "user" : "assistant"},
                                    {"timestamp", QStringLiteral("2024-05-01T14:1%1:00Z").arg(i)}});
    }
    call["messages"] = messages;
    // The count matches the array, four messages.
    call["message_count"] = int(messages.size());
    return call;
}

// Wraps the calls in the backend's success envelope as compact JSON.
QByteArray reply(const QJsonArray &calls)
{
    return QJsonDocument(QJsonObject{{"success", true}, {"data", calls}, {"timestamp", "2024-05-20T09:00:00Z"}})
        .toJson(QJsonDocument::Compact);
}

// Twelve calls, with the long one first. The status of the others cycles by i % 4 (i = 1
// in_progress, 2 failed, 3 missed, 4 completed), and i = 3, 6 and 9 are inbound.
QByteArray someCalls()
{
    QJsonArray calls{longCall()};
    const QStringList statuses{"completed", "in_progress", "failed", "missed"};
    for (int i = 1; i < 12; ++i)
        calls.append(call(i, statuses.at(i % statuses.size()), i % 3 == 0 ? "inbound" : "outbound"));
    return reply(calls);
}

// Scrolls the ScrollView's flickable to its bottom, clamped to 0 when the content is shorter than
// the view. processEvents lets the scene follow before it is measured; a failed QVERIFY here
// returns from this helper only, and the test records the failure.
void scrollToEnd(QQuickItem *scrollView)
{
    QVERIFY(scrollView);
    QQuickItem *flickable = scrollView->property("contentItem").value<QQuickItem *>();
    QVERIFY(flickable);
    const double end = flickable->property("contentHeight").toDouble() - flickable->height();
    flickable->setProperty("contentY", std::max(0.0, end));
    QCoreApplication::processEvents();
}

} // namespace

class ContrastHistoryTest : public QObject
{
    Q_OBJECT

    HttpFake backend;
    // One directory for every case and row, emptied each time by freshCache.
    QTemporaryDir cacheDir;

    // Each case starts from an empty cache, so rows kept by an earlier case cannot show in place
    // of the reply just routed; the cache's user matches the records' user_id.
    std::unique_ptr<ZudiHistoryCache> freshCache()
    {
        QDir(cacheDir.path()).removeRecursively();
        QDir().mkpath(cacheDir.path());
        return std::make_unique<ZudiHistoryCache>(QStringLiteral("user-42"), cacheDir.path());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
        QVERIFY(backend.listen());
        // Points the application at the fake server; it must be set before any page is made.
        qputenv("LUMENQUAY_BACKEND_URL", backend.url().toString().toUtf8());
        // Stores an access token, so the history requests carry one; the test needs the
        // environment's Secret Service.
        LQ_REQUIRE(KeychainManager::shared().saveAPIKey("tok-history", AuthenticationService::accessTokenKeychainKey),
                   "the Secret Service of the test environment");
    }
    void cleanupTestCase()
    {
        // Removes the token the suite stored.
        KeychainManager::shared().deleteAPIKey(AuthenticationService::accessTokenKeychainKey);
    }

    void historyPage_data() { ContrastStage::appearanceRows(); }
    void historyPage()
    {
        ContrastStage::applyRow();
        // Failures from all three cases are gathered and verified once at the end, so every case
        // runs even when an earlier one falls short.
        QStringList failures;
        {
            // Routed before show because the view fetches the list as it loads.
            backend.route("GET", "/calls", HttpFake::Reply::json(someCalls()));
            // The stage is declared after the cache, so it is destroyed first at the end of the
            // block and the page never outlives the cache it was given.
            auto cache = freshCache();
            ContrastStage stage;
            QVERIFY(stage.show(::historyPage, {{"cache", QVariant::fromValue(cache.get())}}));
            // A fourth row on screen means the list has arrived; the page is then measured only
            // once loading has finished.
            QTRY_VERIFY_WITH_TIMEOUT(stage.shows(QStringLiteral("historyRow:3")), 10000);
            QTRY_VERIFY(!stage.page()->property("page").value<QObject *>()->property("isLoading").toBool());
            failures += stage.checkAndFlip(QStringLiteral("history"));

            // Each menu is opened by waitOpened(popup, true), measured in the overlay, and closed
            // before the next one opens.
            for (const char *menu : {"historyRefreshMenuItems", "historySortMenuItems"}) {
                QObject *popup = stage.popup(QLatin1String(menu));
                QVERIFY(ContrastStage::waitOpened(popup, true));
                failures += stage.checkAndFlip(QStringLiteral("history, %1").arg(QLatin1String(menu)), {stage.overlay()});
                QVERIFY(ContrastStage::close(popup));
            }

            // Row 0 is the long call, the newest one.
            QMetaObject::invokeMethod(stage.page()->property("page").value<QObject *>(), "selectRow", Q_ARG(int, 0));
            QVERIFY(stage.waitOpened(QStringLiteral("historyDetailSheet")));
            failures += stage.checkAndFlip(QStringLiteral("call detail, top"), {stage.overlay()});
            // Measures the detail sheet again with its last cards in view.
            scrollToEnd(findItem(stage.overlay(), QStringLiteral("zudiDetailScroll")));
            failures += stage.checkAndFlip(QStringLiteral("call detail, bottom"), {stage.overlay()});
        }
        {
            // An empty data array leads to the empty state.
            backend.route("GET", "/calls", HttpFake::Reply::json(reply({})));
            auto cache = freshCache();
            ContrastStage stage;
            QVERIFY(stage.show(::historyPage, {{"cache", QVariant::fromValue(cache.get())}}));
            QTRY_VERIFY_WITH_TIMEOUT(stage.shows(QStringLiteral("historyEmptyState")), 10000);
            failures += stage.checkAndFlip(QStringLiteral("history, no calls"));
        }
        {
            // A 503 reply, with a fresh cache holding nothing to fall back on, leads to the error
            // banner.
            backend.route("GET", "/calls", HttpFake::Reply::json(R"({"message":"down"})", 503));
            auto cache = freshCache();
            ContrastStage stage;
            QVERIFY(stage.show(::historyPage, {{"cache", QVariant::fromValue(cache.get())}}));
            QTRY_VERIFY_WITH_TIMEOUT(stage.shows(QStringLiteral("historyErrorBanner")), 10000);
            failures += stage.checkAndFlip(QStringLiteral("history, refresh failed"));
        }
        CONTRAST_VERIFY(failures);
    }
};

QTEST_MAIN(ContrastHistoryTest)
#include "tst_contrast_history.moc"
