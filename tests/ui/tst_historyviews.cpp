// The call-history views' decisions: a row's symbol, colours, capitalisation
// and preview; the detail sheet's cards, priorities, conversation and the
// Markdown its copy buttons put on the clipboard (golden files); the page's
// texts, empty state, refresh menu and selection; relative times; the colour
// roles of each theme.
#include <QClipboard>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "account/backendclient.h"
#include "theme/designtokens.h"
#include "account/keychainmanager.h"
#include "theme/statuscolors.h"
#include "theme/thememanager.h"
#include "futures.h"
#include "history/zudihistoryresponse.h"
#include "httpfake.h"
#include "memorysecretstore.h"
#include "platform/analyticsclient.h"
#include "platform/clock.h"
#include "platform/systemappearance.h"
#include "testpaths.h"
#include "ui/history/relativetimeformat.h"
#include "ui/history/zudidetailpresenter.h"
#include "ui/history/zudihistorycolors.h"
#include "ui/history/zudihistorypage.h"
#include "ui/history/zudirowformat.h"
#include "ui/livecall/markdownexport.h"

// Links the statically built QML module in, so that the detail sheet test can load its view from
// the qt/qml resource import path.
Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {
// A SystemAppearance whose dark preference is fixed when it is constructed. It lets the System
// theme test choose the desktop's side regardless of the machine the test runs on.
class FixedAppearance : public SystemAppearance
{
public:
    explicit FixedAppearance(bool dark) : m_dark(dark) {}
    bool prefersDark() const override { return m_dark; }

private:
    bool m_dark;
};

// Builds a call that holds only a transcription. Even when the text is an empty optional, the
// transcription object is present, and cards() relies on that to show the card without any text.
UserZudiData withTranscript(std::optional<QString> text)
{
    UserZudiData call;
    call.transcription = ZudiTranscriptionData{};
    call.transcription->text = text;
    return call;
}

// Builds a conversation message with a fixed timestamp. The id is derived from the content's hash,
// so two messages with the same content share an id.
ZudiConversationMessage message(const QString &content, std::optional<QString> type = std::nullopt)
{
    ZudiConversationMessage m;
    m.id = QStringLiteral("m-%1").arg(qHash(content));
    m.content = content;
    m.type = type;
    m.timestamp = QStringLiteral("2024-05-01T14:03:07Z");
    return m;
}

// Builds a call with the id and creation time that the Markdown golden files expect, plus a
// summary that holds only the given action items.
UserZudiData withItems(const QStringList &items)
{
    UserZudiData call;
    call.id = "call-renewal-001";
    call.createdAt = "2024-05-15T07:05:00Z";
    call.summary = ZudiSummaryData{};
    call.summary->actionItems = items;
    return call;
}

// Reads a golden Markdown file from the test data. A missing file aborts the whole run through
// qFatal instead of failing a single row.
QString golden(const QString &name)
{
    QFile file(TestPaths::data(QStringLiteral("history/markdown/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", qPrintable(name));
    QString text = QString::fromUtf8(file.readAll());
    // The document ends with its footer, without a line break; the file ends
    // with one for the editor's sake.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// A Clock frozen at one instant that moves only when advance is called, so the page's "Updated
// ..." and expiry texts are deterministic.
class FixedClock final : public Clock
{
public:
    QDateTime now() const override { return m_now; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now = QDateTime(QDate(2024, 5, 15), QTime(13, 30), Qt::UTC);
};
} // namespace

class HistoryViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Direction matching ignores case for inbound. An empty or unknown direction falls back to the
    // plain phone symbol and counts as not inbound.
    void direction_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("inbound");
        QTest::newRow("INBOUND") << "INBOUND" << "phone.arrow.down.left" << true;
        QTest::newRow("Inbound") << "Inbound" << "phone.arrow.down.left" << true;
        QTest::newRow("OUTBOUND") << "OUTBOUND" << "phone.arrow.up.right" << false;
        QTest::newRow("empty") << "" << "phone" << false;
        QTest::newRow("other") << "forwarded" << "phone" << false;
    }

    void direction()
    {
        QFETCH(QString, direction);
        QTEST(ZudiRowFormat::directionSymbol(direction), "symbol");
        QTEST(ZudiRowFormat::isInbound(direction), "inbound");
    }

    // Completed maps to green, failed to red and in_progress to blue; any other status, the empty
    // one included, maps to gray. The text column shows that statuses go through the same
    // capitalisation as other labels, so the underscore starts a new word.
    void status_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<ZudiRowFormat::StatusTone>("tone");
        QTest::addColumn<QString>("text");
        QTest::newRow("Completed") << "Completed" << ZudiRowFormat::StatusTone::Green << "Completed";
        QTest::newRow("FAILED") << "FAILED" << ZudiRowFormat::StatusTone::Red << "Failed";
        QTest::newRow("in_progress") << "in_progress" << ZudiRowFormat::StatusTone::Blue << "In_Progress";
        QTest::newRow("pending") << "pending" << ZudiRowFormat::StatusTone::Gray << "Pending";
        QTest::newRow("empty") << "" << ZudiRowFormat::StatusTone::Gray << "";
    }

    void status()
    {
        QFETCH(QString, status);
        QTEST(ZudiRowFormat::statusTone(status), "tone");
        QTEST(ZudiRowFormat::capitalized(status), "text");
    }

    // These rows pin the word-break rule. Digits, blanks, hyphens and underscores start a new word
    // (2fa becomes 2Fa), while an apostrophe inside a word does not (don't stays Don't), and every
    // other letter is lowered. The last row checks that a letter outside the basic plane, stored
    // as a surrogate pair, counts as a single letter, so the B after it is lowered.
    void capitalized_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("underscore") << "in_progress" << "In_Progress";
        QTest::newRow("capitals") << "OUTBOUND" << "Outbound";
        QTest::newRow("blank and hyphen") << "call back-later" << "Call Back-Later";
        QTest::newRow("digit") << "2fa check" << "2Fa Check";
        QTest::newRow("apostrophe inside a word") << "don't" << "Don't";
        QTest::newRow("accents") << QString::fromUtf8("ÉTÉ") << QString::fromUtf8("Été");
        QTest::newRow("outside the basic plane") << QString::fromUtf8("𝐀B") << QString::fromUtf8("𝐀b");
    }

    void capitalized()
    {
        QFETCH(QString, text);
        QTEST(ZudiRowFormat::capitalized(text), "expected");
    }

    // The rows trace the order of sources: the transcript text, then the summary's content, then
    // the messages in order, and finally the fixed "No preview available". A transcript that is a
    // JSON object is used only through a string fullText member, trimmed; its text member is
    // ignored and the object falls through. Plain text and JSON arrays are shown trimmed, and
    // whitespace-only text falls through.
    void preview_data()
    {
        QTest::addColumn<UserZudiData>("call");
        QTest::addColumn<QString>("expected");

        QTest::newRow("fullText, trimmed") << withTranscript(R"({"fullText":"  Hello  "})") << "Hello";
        UserZudiData textOnly = withTranscript(R"({"text":"from text"})");
        textOnly.summary = ZudiSummaryData{};
        textOnly.summary->content = " the summary ";
        QTest::newRow("JSON without fullText goes to the summary") << textOnly << "the summary";
        QTest::newRow("plain words, trimmed") << withTranscript("  plain words\n") << "plain words";
        UserZudiData spaces = withTranscript("   ");
        spaces.summary = ZudiSummaryData{};
        spaces.summary->content = "summary";
        QTest::newRow("spaces fall through") << spaces << "summary";
        QTest::newRow("JSON array shown") << withTranscript(R"( ["a","b"] )") << R"(["a","b"])";
        // A summary that exists but holds only spaces ends the search with an empty preview, so
        // the message behind it is never read.
        UserZudiData blankSummary;
        blankSummary.summary = ZudiSummaryData{};
        blankSummary.summary->content = "   ";
        blankSummary.messages = {message("not consulted")};
        QTest::newRow("summary of spaces is empty, not the fallback") << blankSummary << "";
        // Among the messages, empty content is skipped, and a JSON object uses its text member
        // when fullText is empty.
        UserZudiData messages;
        messages.messages = {message(""), message(R"({"fullText":"","text":"word"})")};
        QTest::newRow("empty message, then text member") << messages << "word";
        UserZudiData neither;
        // An object with neither member is passed over, and the next plain message is used,
        // trimmed.
        neither.messages = {message(R"({"other":1})"), message("  last  ")};
        QTest::newRow("object without members is passed over") << neither << "last";
        // A fullText that is a number is not used as text. With no summary or messages behind it,
        // the result is the fixed fallback.
        UserZudiData fullTextNotString = withTranscript(R"({"fullText":3})");
        QTest::newRow("fullText not text") << fullTextNotString << "No preview available";
        QTest::newRow("nothing") << UserZudiData() << "No preview available";
    }

    // The typed overload and the QVariant overload must give the same text.
    void preview()
    {
        QFETCH(UserZudiData, call);
        QTEST(ZudiRowFormat::previewText(call), "expected");
        QTEST(ZudiRowFormat::previewText(QVariant::fromValue(call)), "expected");
    }

    // With no summary, transcription, messages or action items, only the information card shows.
    void bareCallShowsTheInformationOnly()
    {
        UserZudiData call;
        call.id = "call-7";
        call.direction = "inbound";
        call.status = "in_progress";
        call.createdAt = "not a date";
        ZudiDetailPresenter detail;
        detail.setCall(call);
        QVERIFY(!detail.showsActionItems());
        QVERIFY(!detail.showsTranscription());
        QVERIFY(!detail.showsSummary());
        QVERIFY(!detail.showsConversation());
        // The rows pin the layout of infoRows. An unparsable creation date is shown as given, a
        // missing duration reads Unknown, and the direction and status are capitalised.
        QStringList rows;
        for (const QVariant &row : detail.infoRows())
            rows << row.toMap().value("label").toString() + "=" + row.toMap().value("value").toString();
        QCOMPARE(rows, (QStringList{"Zudi ID=call-7", "Direction=Inbound", "Status=In_Progress", "Date=not a date",
                                    "Duration=Unknown", "Messages=0"}));
    }

    // With an empty key-point list the summary card still shows but reports no content, and an
    // empty action-item list hides its card.
    void cards()
    {
        UserZudiData call = withTranscript(R"({"fullText":"words"})");
        call.summary = ZudiSummaryData{};
        call.summary->keyPoints = QStringList{};
        call.summary->actionItems = QStringList{};
        call.messageCount = 0;
        call.messages = {message("a"), message("b"), message("c")};
        ZudiDetailPresenter detail;
        detail.setCall(call);
        // The transcript exactly as received, JSON and all.
        QVERIFY(detail.showsTranscription() && detail.hasTranscriptionText());
        QCOMPARE(detail.transcriptionText(), QStringLiteral(R"({"fullText":"words"})"));
        QVERIFY(detail.showsSummary() && !detail.hasSummaryContent());
        QVERIFY(detail.keyPoints().isEmpty());
        QVERIFY(!detail.showsActionItems());
        QVERIFY(detail.showsConversation());
        QCOMPARE(detail.conversationTitle(), QStringLiteral("Conversation (3 messages)"));
        // Row 5 is Messages and reflects the call's messageCount, which is 0 here, while the
        // conversation title counts the three messages actually present.
        QCOMPARE(detail.infoRows().at(5).toMap().value("value").toString(), QStringLiteral("0"));

        // The transcription card depends on the transcription object existing, not on its text. An
        // empty string and a missing text both keep the card and report no text.
        detail.setCall(withTranscript(QString()));
        QVERIFY(detail.showsTranscription() && !detail.hasTranscriptionText());
        detail.setCall(withTranscript(std::nullopt));
        QVERIFY(detail.showsTranscription() && !detail.hasTranscriptionText());
        UserZudiData one;
        one.messages = {message("only")};
        detail.setCall(one);
        // The title keeps the plural form for a single message.
        QCOMPARE(detail.conversationTitle(), QStringLiteral("Conversation (1 messages)"));
    }

    // Priority follows position only. The first item is High in red, the second Medium in orange,
    // and every later one Low in blue, numbered from one.
    void priorities()
    {
        ZudiDetailPresenter detail;
        detail.setCall(withItems({"a", "b", "c", "d", "e"}));
        QStringList shown;
        QList<ZudiDetailPresenter::PriorityTone> tones;
        for (const QVariant &item : detail.actionItems()) {
            const QVariantMap map = item.toMap();
            shown << map.value("number").toString() + " " + map.value("priority").toString();
            tones << map.value("tone").value<ZudiDetailPresenter::PriorityTone>();
        }
        QCOMPARE(shown, (QStringList{"1 High", "2 Medium", "3 Low", "4 Low", "5 Low"}));
        using T = ZudiDetailPresenter::PriorityTone;
        QCOMPARE(tones, (QList<T>{T::Red, T::Orange, T::Blue, T::Blue, T::Blue}));
        QCOMPARE(detail.actionItemCount(), 5);
        QVERIFY(detail.showsActionItems());
    }

    // Only a type equal to user, ignoring case, marks the user. Assistant, system and a missing
    // type all display as the assistant, with the name's initial in the letter field.
    void messagesTellTheUserApart()
    {
        UserZudiData call;
        call.messages = {message("1", "user"), message("2", "User"), message("3", "assistant"), message("4", "system"),
                         message("5")};
        ZudiDetailPresenter detail;
        detail.setCall(call);
        QStringList who;
        for (const QVariant &m : detail.messages())
            who << m.toMap().value("letter").toString() + m.toMap().value("name").toString();
        QCOMPARE(who, (QStringList{"UUser", "AAssistant", "AAssistant", "AAssistant", "AAssistant"}));
        QCOMPARE(detail.messages().at(0).toMap().value("content").toString(), QStringLiteral("1"));
    }

    // Each row's items go into the same call and are compared with a golden file. The no-items row
    // pins the document for an empty list.
    void markdown_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("golden");
        QTest::newRow("five items") << QStringList{"Send the two-year quote", "Review the data processing terms",
                                                   "Share the Berlin start dates", "Book the finance check-in",
                                                   "Update the security questionnaire"}
                                    << "five_items.md";
        QTest::newRow("one item") << QStringList{"Send the two-year quote"} << "one_item.md";
        QTest::newRow("no items") << QStringList{} << "no_items.md";
        // The items go in verbatim: their own Markdown and line breaks stay.
        QTest::newRow("outside text") << QStringList{"# Not a heading", "two lines\n1. not a list\n- nor this\n> nor a quote",
                                                     "setext\n===\nand ---\n---", "**bold** stays *inline* `code`",
                                                     "  3) indented\n    four spaces\n<div>html</div>\n[ref]: http://x"}
                                      << "outside_text.md";
    }

    void markdown()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, golden);
        // A fixed now, a US English locale and a named time zone make the date text reproducible.
        // The export date is computed once here and passed in, so it matches the golden text.
        const ZudiDisplayContext context{QDateTime(QDate(2024, 5, 15), QTime(13, 30), Qt::UTC),
                                         QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("Europe/Berlin")};
        const QString exported = MarkdownExport::dateText(context.now, context.locale, context.timeZone);
        const QString text = ZudiDetailPresenter::actionItemsMarkdown(withItems(items), items, context, exported);
        QCOMPARE(text, ::golden(golden));
        // The document must end at its footer with no trailing line break, and golden() strips
        // that break from the file to match.
        QVERIFY(!text.endsWith('\n'));
    }

    // The clipboard is preset so the check proves that copyActionItems replaced it.
    void copyPutsTheMarkdownOnTheClipboard()
    {
        ZudiDetailPresenter detail;
        detail.setCall(withItems({"Send the quote"}));
        QGuiApplication::clipboard()->setText("something else");
        detail.copyActionItems();
        const QString copied = QGuiApplication::clipboard()->text();
        // Only the start of the document and the span from the item to the footer's opening are
        // compared, which leaves the date texts out of the check.
        QVERIFY(copied.startsWith("# Action Items from Zudi\n\n**Zudi ID:** call-renewal-001\n**Date:** "));
        QVERIFY(copied.contains("\n1. **[High Priority]** Send the quote\n\n---\nGenerated from Lumenquay on "));
    }

    // The rows pin the rounding: counts are truncated toward zero. So 299 seconds ahead gives 4
    // min, two hours and 59 seconds ago gives 2 hr, 15 days gives 2 wk, 65 days gives 2 mo, and
    // 400 days ahead gives 1 yr.
    void relativeTime_data()
    {
        QTest::addColumn<qint64>("seconds"); // date minus now
        QTest::addColumn<QString>("expected");
        QTest::newRow("now") << qint64(0) << "now";
        QTest::newRow("seconds ago") << qint64(-42) << "42 sec. ago";
        QTest::newRow("in minutes") << qint64(299) << "in 4 min.";
        QTest::newRow("minutes ago") << qint64(-300) << "5 min. ago";
        QTest::newRow("hours") << qint64(-2 * 3600 - 59) << "2 hr. ago";
        QTest::newRow("one day") << qint64(-86400) << "1 day ago";
        QTest::newRow("days") << qint64(-3 * 86400) << "3 days ago";
        QTest::newRow("weeks") << qint64(-15 * 86400) << "2 wk. ago";
        QTest::newRow("months") << qint64(-65 * 86400) << "2 mo. ago";
        QTest::newRow("a year ahead") << qint64(400 * 86400) << "in 1 yr.";
    }

    void relativeTime()
    {
        QFETCH(qint64, seconds);
        const QDateTime now(QDate(2024, 5, 15), QTime(13, 30), Qt::UTC);
        QTEST(RelativeTimeFormat::abbreviated(now.addSecs(seconds), now), "expected");
    }

    // Title lookup is exact, so a different case or a trailing blank gives no order. A new page
    // starts with Date (Newest) selected, which the loop marks with an asterisk.
    void sortTitles()
    {
        using O = ZudiHistoryPage::SortOrder;
        QCOMPARE(ZudiHistoryPage::fromTitle("Date (Newest)"), std::optional<O>(O::DateDescending));
        QCOMPARE(ZudiHistoryPage::fromTitle("Status"), std::optional<O>(O::Status));
        QVERIFY(!ZudiHistoryPage::fromTitle("date (newest)"));
        QVERIFY(!ZudiHistoryPage::fromTitle("Duration "));
        ZudiHistoryPage page;
        QStringList titles;
        for (const QVariant &option : page.sortOptions())
            titles << option.toMap().value("title").toString() + (option.toMap().value("isSelected").toBool() ? "*" : "");
        QCOMPARE(titles, (QStringList{"Date (Newest)*", "Date (Oldest)", "Duration", "Status"}));
    }

    // The page against a loopback backend: loading, the empty state, the
    // error banner, the refresh menu and the selection.
    void page()
    {
        HttpFake backend;
        QVERIFY(backend.listen());
        // The backend address is read from this environment variable. It is set before the clients
        // below are created so that they reach the loopback server, and it stays set for the rest
        // of the process.
        qputenv("LUMENQUAY_BACKEND_URL", backend.url().toString().toUtf8());
        QFile valid(TestPaths::data("history/reply_valid.json"));
        QVERIFY(valid.open(QIODevice::ReadOnly));
        const QByteArray body = valid.readAll();
        QTemporaryDir dir;
        auto clock = std::make_shared<FixedClock>();
        // The cache is keyed by the user and a temporary directory and reads time from the fixed
        // clock, which the page's updated and expiry texts follow.
        ZudiHistoryCache cache("user-42", dir.path(), clock);
        KeychainManager keychain(std::make_unique<MemorySecretStore>(), "LumenquayPageTest");
        BackendClient client;
        AnalyticsClient analytics;
        ZudiHistoryPage page({&keychain, &client, &analytics});
        // The cache is attached before appeared, so the first load has a cache to fill.
        page.setCache(&cache);

        // The first load with nothing cached: the table's header and
        // "Refreshing...", then the empty state with the banner on failure.
        backend.enqueue("GET", "/calls", HttpFake::Reply{503, R"({"success":false,"timestamp":"t"})", {}, 300});
        // The first reply is a 503. isLoading is polled because loading starts asynchronously,
        // then polled again until the failed reply lands.
        page.appeared();
        QTRY_VERIFY(page.isLoading());
        QVERIFY(!page.showsEmptyState());
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(page.showsEmptyState());
        QVERIFY(page.hasError());
        QCOMPARE(page.errorMessage(), QStringLiteral("Failed to fetch calls"));
        // With the load failed and nothing cached, the count is zero and there is no last-updated
        // time.
        QCOMPARE(page.countText(), QStringLiteral("0 calls"));
        QVERIFY(!page.hasLastUpdated());
        page.dismissError();
        QVERIFY(!page.hasError());

        // From here on the valid reply, which holds three calls, answers the fetch.
        backend.route("GET", "/calls", HttpFake::Reply::json(body));
        page.refresh();
        QTRY_COMPARE(page.countText(), QStringLiteral("3 calls"));
        QVERIFY(!page.showsEmptyState());
        QCOMPARE(page.updatedText(), QStringLiteral("Updated now"));
        // Ninety seconds on the fixed clock are truncated to one minute.
        clock->advance(90);
        QCOMPARE(page.updatedText(), QStringLiteral("Updated 1 min. ago"));
        // The cache's validity is polled because it may settle after the count appears.
        // updateRefreshMenu is called explicitly before the menu's state and texts are read.
        QTRY_VERIFY(page.service()->isCacheValid());
        page.updateRefreshMenu();
        QVERIFY(page.showsClearCache());
        QCOMPARE(page.cacheExpiresText(), QStringLiteral("Cache expires in 3 min."));

        // A search that keeps nothing leaves the table (no empty state) and the total.
        page.setSearchText("zebra");
        // The search filters only the shown rows. The count text keeps the total, and an empty
        // result is not treated as the empty state.
        QCOMPARE(page.calls()->count(), 0);
        QVERIFY(!page.showsEmptyState());
        QCOMPARE(page.countText(), QStringLiteral("3 calls"));
        page.setSearchText("");
        // Ascending date order fixes which call sits at each row index below.
        page.setSortOrder(ZudiHistoryPage::SortOrder::DateAscending);

        // Rows by position in the shown order; the sheet holds a copy.
        QSignalSpy selection(&page, &ZudiHistoryPage::selectionChanged);
        // A valid selectRow and clearSelection each emit selectionChanged. An out-of-range index
        // keeps the previous selection and emits nothing, so the spy counts three.
        page.selectRow(0);
        QCOMPARE(page.selected()->id, QStringLiteral("call-failed-003"));
        page.clearSelection();
        page.selectRow(2);
        // selectedCall hands the same call to QML as a QVariant.
        QCOMPARE(page.selectedCall().value<UserZudiData>().id, QStringLiteral("call-outreach-002"));
        page.selectRow(17);
        QCOMPARE(page.selected()->id, QStringLiteral("call-outreach-002"));
        QCOMPARE(selection.count(), 3);

        // "Clear Cache & Refresh" empties everything at once.
        backend.clearRoutes();
        backend.route("GET", "/calls", HttpFake::Reply{200, body, {}, 500});
        // Clearing happens at once, before the new fetch returns: the list, the last-updated time,
        // the clear-cache entry and the expiry all go, and the final QTRY waits for the refetch.
        page.clearCacheAndRefresh();
        QCOMPARE(page.countText(), QStringLiteral("0 calls"));
        QVERIFY(!page.hasLastUpdated());
        QVERIFY(!page.showsClearCache());
        QVERIFY(!page.hasCacheExpiry());
        QTRY_COMPARE(page.countText(), QStringLiteral("3 calls"));

        // Signed out: the list and the open sheet go.
        cache.endSession();
        QCOMPARE(page.countText(), QStringLiteral("0 calls"));
        QVERIFY(!page.hasSelection());
        QVERIFY(page.showsEmptyState());
    }

    void colorRoles()
    {
        // designed holds each palette's intended colours. The light palette passes the given blue
        // through as its accent, while sepia uses its own fixed accent.
        const QColor blue(0, 122, 255);
        using P = ThemeManager::Palette;
        const auto light = ZudiHistoryColors::designed(P::LightPalette, blue);
        QCOMPARE(light.primaryText, QColor::fromRgbF(0.10f, 0.10f, 0.12f));
        QCOMPARE(light.rowSurface, QColor::fromRgbF(1, 1, 1, 0.6f));
        QCOMPARE(light.accent, blue);
        const auto sepia = ZudiHistoryColors::designed(P::SepiaPalette, blue);
        QCOMPARE(sepia.accent, QColor::fromRgbF(0.60f, 0.40f, 0.20f));
        QCOMPARE(sepia.rowSurface, QColor::fromRgbF(0.99f, 0.97f, 0.93f, 0.8f));
        const auto dark = ZudiHistoryColors::designed(P::DarkPalette, blue);
        QCOMPARE(dark.sheetBackground, QColor::fromRgbF(0.05f, 0.05f, 0.08f));
        QCOMPARE(dark.secondaryText, QColor::fromRgbF(1, 1, 1, 0.8f));
        // As drawn, the accent and the secondary text read on the palette's surfaces.
        for (P palette : {P::LightPalette, P::SepiaPalette, P::DarkPalette}) {
            const auto drawn = ZudiHistoryColors::roles(palette, blue);
            const QColor surface = DesignTokens::textSurface(palette);
            QVERIFY(DesignTokens::contrastRatio(drawn.accent, surface) >= DesignTokens::bodyTextContrast);
            QVERIFY(DesignTokens::contrastRatio(drawn.secondaryText, surface) >= DesignTokens::bodyTextContrast);
            QCOMPARE(drawn.primaryText, ZudiHistoryColors::designed(palette, blue).primaryText);
        }
    }

    // The System theme takes the desktop's side, like the window and its
    // cards: white text on a light window could not be read.
    void systemThemeFollowsTheDesktop_data()
    {
        QTest::addColumn<bool>("desktopDark");
        QTest::newRow("light desktop") << false;
        QTest::newRow("dark desktop") << true;
    }

    void systemThemeFollowsTheDesktop()
    {
        QFETCH(bool, desktopDark);
        // The theme choice is read from QSettings, so it is written before the ThemeManager is
        // built. It is removed at the end so that later tests do not inherit it.
        QSettings().setValue(QLatin1String(ThemeManager::settingsKey), QStringLiteral("System"));
        ThemeManager themes(new FixedAppearance(desktopDark));
        StatusColors standard(themes);
        ZudiHistoryColors colors(themes, standard);
        // Polled because the manager may settle its dark state after construction.
        QTRY_COMPARE(themes.isDark(), desktopDark);
        using P = ThemeManager::Palette;
        // The expected colours are the roles for the palette that matches the desktop, with the
        // standard status blue as the accent.
        const auto expected = ZudiHistoryColors::roles(desktopDark ? P::DarkPalette : P::LightPalette, standard.statusBlue());
        QCOMPARE(colors.sheetBackground(), expected.sheetBackground);
        QCOMPARE(colors.primaryText(), expected.primaryText);
        QCOMPARE(colors.secondaryText(), expected.secondaryText);
        QCOMPARE(colors.rowSurface(), expected.rowSurface);
        QSettings().remove(QLatin1String(ThemeManager::settingsKey));
    }

    // A long word or address wraps inside its card, in every text of the
    // detail sheet, as the live Summary tab wraps it: nothing runs past the
    // card's edge and is cut at the sheet's.
    void detailSheetWrapsLongWords_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest sheet") << QSize(700, 600);
        QTest::newRow("usual sheet") << QSize(900, 800);
    }
    void detailSheetWrapsLongWords()
    {
        QFETCH(QSize, size);
        // A run of 160 characters after the address's path and a word of 140 characters have no
        // break points, so the text must be wrapped anywhere to fit.
        const QString address = QStringLiteral("https://acme.example/legal/") + QString(160, QLatin1Char('x'));
        const QString word = QString(140, QLatin1Char('w'));
        UserZudiData call = withTranscript(QStringLiteral("Dana: see ") + address + QLatin1Char(' ') + word);
        // The id, summary, key points, action item and messages all carry a long token, so every
        // card has text to test.
        call.id = QStringLiteral("call-") + word;
        call.direction = QStringLiteral("outbound");
        call.status = QStringLiteral("completed");
        call.createdAt = QStringLiteral("2024-05-01T14:03:07Z");
        call.summary = ZudiSummaryData{};
        call.summary->content = QStringLiteral("The terms are at ") + address;
        call.summary->keyPoints = QStringList{word, QStringLiteral("Read ") + address};
        call.summary->actionItems = QStringList{QStringLiteral("Open ") + address};
        call.messages = {message(QStringLiteral("Where are the terms?"), QStringLiteral("user")),
                         message(QStringLiteral("Here: ") + address)};

        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        // The call is set as an initial property so that the sheet is built with it before its
        // first layout.
        view.setInitialProperties({{QStringLiteral("call"), QVariant::fromValue(call)}});
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/history/ZudiDetailView.qml")));
        // A load failure reports the first QML error in the failure message.
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        int checked = 0;
        for (const char *name : {"zudiInfoCard", "zudiActionItemsCard", "zudiTranscriptionCard", "zudiSummaryCard",
                                 "zudiConversationCard"}) {
            QQuickItem *card = view.rootObject()->findChild<QQuickItem *>(QLatin1String(name));
            QVERIFY2(card && card->isVisible(), name);
            // The card's bounds in scene coordinates, against which each text's glyphs are
            // checked.
            const QRectF inside = card->mapRectToScene(card->boundingRect());
            QList<QQuickItem *> texts;
            // A recursive walk that collects visible Text and TextEdit items. An invisible item is
            // skipped along with its whole subtree, since nothing in it is drawn.
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                if (!item->isVisible())
                    return;
                if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
                    texts << item;
                for (QQuickItem *child : item->childItems())
                    walk(child);
            };
            walk(card);
            for (QQuickItem *text : std::as_const(texts)) {
                const double left = text->property("leftPadding").toDouble();
                // The glyphs span from the left padding across contentWidth, the width the
                // laid-out text actually takes, rather than the item's own width, which unwrapped
                // text can exceed. Half a pixel of slack absorbs rounding.
                const QRectF glyphs = text->mapRectToScene(QRectF(left, 0, text->property("contentWidth").toDouble(), 1));
                QVERIFY2(glyphs.right() <= inside.right() + 0.5 && glyphs.left() >= inside.left() - 0.5,
                         qPrintable(QStringLiteral("%1: \"%2\" runs from %3 to %4, the card from %5 to %6")
                                        .arg(QLatin1String(name), text->property("text").toString().left(40))
                                        .arg(glyphs.left()).arg(glyphs.right()).arg(inside.left()).arg(inside.right())));
                ++checked;
            }
        }
        // Guards against the check passing vacuously if the walk found few texts.
        QVERIFY(checked > 20);
    }
};

QTEST_MAIN(HistoryViewsTest)
#include "tst_historyviews.moc"
