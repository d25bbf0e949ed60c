// The Markdown the call page's tabs copy to the clipboard, byte for byte, with
// the export date fixed (clock, time zone and locale); and copies that have
// nothing to copy leave the clipboard alone.
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include "livecallrig.h"
#include "ui/livecall/actionstabmodel.h"
#include "ui/livecall/summarytabmodel.h"
#include "ui/livecall/transcripttabmodel.h"

namespace {
// Reads the application clipboard as plain text; every export check compares this with an expected
// Markdown file or with a value set beforehand.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Seeds the clipboard so a test can tell whether a copy wrote to it. nothingToCopy sets "kept" and
// expects the same text afterwards.
void setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

// Builds one final transcription event with a single segment, in the map shape handleTranscription
// takes: isPartial false and a segments list holding one speaker and text pair.
QVariantMap segment(const QString &speaker, const QString &text)
{
    return QVariantMap{{"isPartial", false},
                       {"segments", QVariantList{QVariantMap{{"speaker", speaker}, {"text", text}}}}};
}
} // namespace

class LiveCallExportsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test-only locations, so the exports cannot read or
        // write the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        // Console output goes to a sink that drops every message, which keeps the test log to test
        // results.
        Console::setSink([](const QString &) {});
    }

    // Each row gives an analysis file (empty for none), the texts the call heard, and the expected
    // Markdown file.
    void summary_data()
    {
        QTest::addColumn<QString>("analysis");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QString>("golden");
        QStringList seven;
        for (int i = 1; i <= 7; ++i)
            seven << QStringLiteral("Line %1").arg(i);
        // Five of the seven latest transcript texts, oldest first.
        QTest::newRow("full analysis") << "analysis_renewal.json" << seven << "summary_full.md";
        QTest::newRow("no analysis yet") << QString() << QStringList{"Hello there", "Shall we start?"}
                                         << "summary_no_analysis.md";
        // The placeholder overview counts as none; no key points, no section.
        QTest::newRow("placeholder overview, nothing heard")
            << "analysis_placeholder_overview.json" << QStringList() << "summary_placeholder_overview.md";
    }
    void summary()
    {
        QFETCH(QString, analysis);
        QFETCH(QStringList, heard);
        QFETCH(QString, golden);
        LiveCallRig rig;
        // An empty analysis column means the controller never receives one, which is the "no
        // analysis yet" row.
        if (!analysis.isEmpty())
            rig.analyse(LiveCallRig::json(analysis));
        for (const QString &text : heard)
            rig.hear(text);
        SummaryTabModel tab;
        tab.setController(rig.controller.get());
        // The rig's fixed stamp gives the same export date on every run, so the clipboard can
        // match the golden file byte for byte.
        tab.setStamp(rig.stamp());

        tab.copySummaryToClipboard();
        QCOMPARE(clipboardText(), LiveCallRig::text(golden));
        // A copy that wrote something turns the copy feedback on. nothingToCopy checks the
        // opposite case.
        QVERIFY(tab.copyFeedback()->showCopyFeedback());
    }

    void transcript()
    {
        LiveCallRig rig;
        // The speakers cover "unknown" in lower and capital case, an empty name, "You" and
        // "local", and one text carries Markdown emphasis, so the golden file pins how each name
        // and the asterisks are written.
        const QList<QPair<QString, QString>> lines{
            {"Dana", "Thanks for making time today."},
            {"unknown", "Who joined?"},
            {"", "Background noise"},
            {"You", "Forty seats, *as agreed*."},
            {"Unknown", "A capital U keeps the name."},
            {"local", "Recognised on this device."},
        };
        for (const auto &line : lines)
            rig.transcript.handleTranscription(segment(line.first, line.second));
        // Settles the rig before the tab reads the view model, as every transcript test here does.
        rig.settle();
        TranscriptTabModel tab;
        tab.setViewModel(&rig.transcript);
        tab.setStamp(rig.stamp());

        tab.copyTranscriptToClipboard();
        QCOMPARE(clipboardText(), LiveCallRig::text("transcript.md"));
    }

    // The list shows ten; the export holds every segment.
    void transcriptExportHoldsTheWholeCall()
    {
        LiveCallRig rig;
        // Twenty-five segments, well past the ten the list shows, all from the same speaker.
        for (int i = 1; i <= 25; ++i)
            rig.transcript.handleTranscription(segment("Dana", QStringLiteral("Line %1").arg(i)));
        rig.settle();
        TranscriptTabModel tab;
        tab.setViewModel(&rig.transcript);
        tab.setStamp(rig.stamp());

        tab.copyTranscriptToClipboard();
        const QString document = clipboardText();
        // Counting the speaker prefix shows that no segment was dropped. The next two checks show
        // that the first lines keep their order and that the last line ends the document with a
        // blank line.
        QCOMPARE(document.count(QStringLiteral("**Dana:** ")), 25);
        QVERIFY(document.contains(QStringLiteral("**Dana:** Line 1\n\n**Dana:** Line 2\n\n")));
        QVERIFY(document.endsWith(QStringLiteral("**Dana:** Line 25\n\n")));
    }

    void actionItems_data()
    {
        QTest::addColumn<QString>("analysis");
        QTest::addColumn<QString>("golden");
        // Low, high, medium, medium in the backend's order; Markdown in a
        // description is escaped; absent assignee and deadline lines.
        QTest::newRow("mixed priorities") << "analysis_renewal.json" << "action_items_mixed.md";
        // This row reuses the placeholder-overview analysis; its row name marks the empty duration
        // it exercises.
        QTest::newRow("empty duration") << "analysis_placeholder_overview.json" << "action_items_empty_duration.md";
    }
    void actionItems()
    {
        QFETCH(QString, analysis);
        QFETCH(QString, golden);
        LiveCallRig rig;
        rig.analyse(LiveCallRig::json(analysis));
        ActionsTabModel tab;
        tab.setController(rig.controller.get());
        tab.setStamp(rig.stamp());

        tab.copyActionItems();
        QCOMPARE(clipboardText(), LiveCallRig::text(golden));
        QVERIFY(tab.copyFeedback()->showCopyFeedback());
    }

    // Outside text that would be Markdown reads as its characters: an item
    // cannot add a fake numbered item, a transcript line cannot add a title.
    void outsideTextIsEscaped()
    {
        LiveCallRig rig;
        rig.analyse(LiveCallRig::json("analysis_markdown_in_text.json"));
        // A heard line and a segment whose speaker and text hold heading, bold, quote and list
        // syntax. The three exports below each overwrite the clipboard and are compared in turn.
        rig.hear(QStringLiteral("# Second title"));
        rig.transcript.handleTranscription(segment("Dana **(host)**", "> quoted\n1. not a list"));
        rig.settle();

        SummaryTabModel summary;
        summary.setController(rig.controller.get());
        summary.setStamp(rig.stamp());
        summary.copySummaryToClipboard();
        QCOMPARE(clipboardText(), LiveCallRig::text("summary_markdown_in_text.md"));

        ActionsTabModel actions;
        actions.setController(rig.controller.get());
        actions.setStamp(rig.stamp());
        actions.copyActionItems();
        QCOMPARE(clipboardText(), LiveCallRig::text("action_items_markdown_in_text.md"));

        TranscriptTabModel transcript;
        transcript.setViewModel(&rig.transcript);
        transcript.setStamp(rig.stamp());
        transcript.copyTranscriptToClipboard();
        QCOMPARE(clipboardText(), LiveCallRig::text("transcript_markdown_in_text.md"));
    }

    // The chat box's "Copy": the call lines only while a call is live, no
    // placeholder, every header ending in two spaces, the tool results.
    void conversation_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("onlyPlaceholder");
        QTest::addColumn<QString>("golden");
        QTest::newRow("during a call") << true << false << "chat_conversation_live.md";
        QTest::newRow("after the call") << false << false << "chat_conversation_ended.md";
        QTest::newRow("only a placeholder") << true << true << "chat_conversation_placeholder.md";
    }
    void conversation()
    {
        QFETCH(bool, live);
        QFETCH(bool, onlyPlaceholder);
        QFETCH(QString, golden);
        // The call starts at 08:55 UTC, so at(6) gives 09:01 UTC and at(10) gives 09:05 UTC.
        const QDateTime start(QDate(2025, 1, 6), QTime(8, 55), Qt::UTC);
        auto at = [&](int minutes) { return start.addSecs(minutes * 60); };
        QList<ChatMessage> messages;
        ChatMessage question = ChatMessage::make(QStringLiteral("What did Dana say about *pricing*?"), true);
        question.timestamp = at(6);
        // Made with a third argument of true, this is the placeholder message that the header
        // comment says the copy leaves out.
        ChatMessage placeholder = ChatMessage::make(QStringLiteral("Thinking..."), false, true);
        ChatMessage answer = ChatMessage::make(QStringLiteral("She asked for **12%** off.\n# Not a title"), false);
        answer.timestamp = at(7);
        answer.processingTime = 1.2;
        ChatMessage tools = ChatMessage::make(QStringLiteral("Let me look that up."), false);
        tools.timestamp = at(9);
        tools.messageId = QStringLiteral("msg-2");
        // One result is marked true and one false with a failure text, so both outcomes appear in
        // the golden file.
        tools.toolResults = QList<ToolResult>{
            ToolResult{"r1", "tz-1", QStringLiteral("1. Acme pricing page\n2. Renewal terms"), true},
            ToolResult{"r2", "tz-2", QStringLiteral("Tool execution failed: Network error: timed out"), false}};
        ChatMessage noResults = ChatMessage::make(QStringLiteral("Nothing ran for this one."), false);
        noResults.timestamp = at(10);
        // This message gets an explicitly empty list of tool results, unlike the question and
        // answer, which set none.
        noResults.toolResults = QList<ToolResult>{};
        if (onlyPlaceholder)
            messages = {placeholder};
        else
            messages = {question, placeholder, answer, tools, noResults};

        // Only live rows pass a call start; std::nullopt stands for a call that has already ended.
        const std::optional<QDateTime> liveStart = live ? std::optional<QDateTime>(start) : std::nullopt;
        // The export time is start plus 15 × 60 + 3 = 903 seconds, which is 09:10:03 UTC and shows
        // as 10:10:03 in Berlin's January offset of one hour. Locale and zone are passed in so the
        // host machine does not change the text.
        const QString document = MarkdownExport::conversation(messages, liveStart, start.addSecs(15 * 60 + 3),
                                                              QLocale(QLocale::English, QLocale::UnitedStates),
                                                              QTimeZone(QByteArrayLiteral("Europe/Berlin")));
        QCOMPARE(document, LiveCallRig::text(golden));
    }

    // Nothing to copy: the clipboard keeps what it held and no "Copied!" shows.
    void nothingToCopy_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("withController");
        QTest::newRow("summary without a call controller") << "summary" << false;
        QTest::newRow("transcript without segments") << "transcript" << true;
        QTest::newRow("actions without an analysis") << "actions" << true;
        QTest::newRow("actions without a call controller") << "actions" << false;
    }
    void nothingToCopy()
    {
        QFETCH(QString, tab);
        QFETCH(bool, withController);
        LiveCallRig rig;
        // Any copy that wrote, even an empty string, would replace "kept" and fail the comparison
        // below.
        setClipboard(QStringLiteral("kept"));
        CopyFeedback *feedback = nullptr;
        if (tab == QLatin1String("summary")) {
            auto *model = new SummaryTabModel(this);
            model->setController(withController ? rig.controller.get() : nullptr);
            // Each tab's copy feedback is disabled before the copy, whether or not a controller or
            // segments were given.
            QVERIFY(!model->copyFeedback()->isEnabled());
            model->copySummaryToClipboard();
            feedback = model->copyFeedback();
        } else if (tab == QLatin1String("transcript")) {
            auto *model = new TranscriptTabModel(this);
            model->setViewModel(&rig.transcript);
            QVERIFY(!model->copyFeedback()->isEnabled());
            model->copyTranscriptToClipboard();
            feedback = model->copyFeedback();
        } else {
            auto *model = new ActionsTabModel(this);
            model->setController(withController ? rig.controller.get() : nullptr);
            QVERIFY(!model->copyFeedback()->isEnabled());
            model->copyActionItems();
            feedback = model->copyFeedback();
        }
        QCOMPARE(clipboardText(), QStringLiteral("kept"));
        QVERIFY(!feedback->showCopyFeedback());
        // The label stays "Copy" because no "Copied!" state began.
        QCOMPARE(feedback->text(), QStringLiteral("Copy"));
        delete feedback->parent();
    }
};

// QTEST_MAIN supplies main and the application object that the clipboard calls need.
QTEST_MAIN(LiveCallExportsTest)
#include "tst_livecallexports.moc"
