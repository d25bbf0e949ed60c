// The live analysis model: the tolerant summary parser (nested and flat
// forms, each field's fallbacks and element rules), the three event entries
// with malformed payloads, the derived display values and the periodic
// request without a connection. The request over a live session is covered by
// the session tests.
#include <QtTest>

#include "consolecapture.h"
#include "session/socketcontroller.h"
#include "session/summarymodel.h"
#include "testpaths.h"

namespace {
QJsonObject fixture(const QString &name)
{
    // Aborts the whole run with qFatal when a data file is absent, so a missing fixture cannot
    // pass silently as an empty object that the parser would turn into defaults.
    QFile file(TestPaths::data(QStringLiteral("session/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Parses inline JSON. Malformed text or a top-level array yields an empty QJsonObject, which
// parseBackendSummary treats as a summary with every field at its default.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Reduces topics to their names, so that QCOMPARE can check both membership and order against a
// plain QStringList.
QStringList topicNames(const QList<Topic> &topics)
{
    QStringList names;
    for (const Topic &t : topics)
        names << t.topic;
    return names;
}
} // namespace

// Each slot builds its own SummaryModel, so no state carries between slots. Log lines are checked
// through ConsoleCapture, matched as exact whole lines by contains() or as substrings of joined().
class SummaryModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh model has no summary, error or timestamp. Its display accessors fall back to fixed
    // placeholder texts instead of empty strings.
    void initialState()
    {
        SummaryModel model;
        QVERIFY(!model.currentSummary());
        QCOMPARE(model.connectionStatus(), "Disconnected");
        QVERIFY(!model.isProcessing());
        QVERIFY(!model.errorMessage());
        QVERIFY(!model.lastUpdated());
        QCOMPARE(model.summaryText(), "No summary available");
        QCOMPARE(model.confidenceText(), "N/A");
        QCOMPARE(model.durationText(), "Unknown");
        QVERIFY(model.displayTopics().isEmpty());
    }

    // The nested form carries the analysis in an object under "summary", together with id,
    // timestamp and segment metadata. The flat form puts the fields at top level.
    void nestedAndFlat()
    {
        ConsoleCapture console;
        const ZudiSummary nested = SummaryModel::parseBackendSummary(fixture("summary_nested.json"));
        QCOMPARE(nested.overview, "Renewal call: the customer asks for a discount.");
        QCOMPARE(nested.keyPoints.size(), 2);
        QCOMPARE(nested.speakers.size(), 2);
        QCOMPARE(nested.actionItems.size(), 2);
        QCOMPARE(nested.topics.size(), 2);
        QCOMPARE(nested.topics[0].importance, 0.8); // the backend's 0-10 scale as a fraction
        QCOMPARE(nested.confidence, 0.92);
        QVERIFY(console.contains("✅ Using nested summary data"));
        QVERIFY(console.contains("📊 ZudiId: zudi-7f3a, Timestamp: 2025-01-06T09:01:00Z, Segments: 6"));
        QVERIFY(console.contains("✅ Parsed: 2 actions, 2 topics"));
        QVERIFY(console.contains("✅ Successfully parsed topic: Renewal (importance: 0.8, mentions: 4)"));
        QVERIFY(console.contains("👤 Speaker: Lee (no role)"));

        // Clears the capture so that the flat-form checks below cannot match lines printed while
        // parsing the nested fixture.
        console.clear();
        const ZudiSummary flat = SummaryModel::parseBackendSummary(fixture("summary_flat.json"));
        QCOMPARE(flat.overview, "Kick-off with the integration team.");
        QCOMPARE(flat.sentiment.overall, Sentiment::OverallSentiment::negative);
        QCOMPARE(flat.sentiment.score, 0.3);
        QCOMPARE(flat.confidence, 0.75);
        QVERIFY(console.contains("⚠️ Using data as direct summary"));
        // The flat fixture has no id, timestamp or segment count, so the log line shows "unknown",
        // an empty timestamp and 0.
        QVERIFY(console.contains("📊 ZudiId: unknown, Timestamp: , Segments: 0"));

        // A nested object wins over top-level fields; a text "summary" does not count.
        QJsonObject both = fixture("summary_nested.json");
        both.insert("overview", "top level");
        QCOMPARE(SummaryModel::parseBackendSummary(both).overview, nested.overview);
        QJsonObject textSummary = fixture("summary_flat.json");
        textSummary.insert("summary", "just text");
        // A string under "summary" is not an object, so the parser stays in flat mode and still
        // reads the top-level overview.
        QCOMPARE(SummaryModel::parseBackendSummary(textSummary).overview, flat.overview);
    }

    void emptySummary()
    {
        // An empty object exercises every fallback at once. These values are the defaults the
        // later rows compare against.
        const ZudiSummary s = SummaryModel::parseBackendSummary(QJsonObject());
        QCOMPARE(s.overview, "No summary available");
        QVERIFY(s.keyPoints.isEmpty() && s.speakers.isEmpty() && s.actionItems.isEmpty() && s.topics.isEmpty());
        QCOMPARE(s.sentiment.overall, Sentiment::OverallSentiment::neutral);
        QCOMPARE(s.sentiment.score, 0.5);
        QCOMPARE(s.duration, "Unknown");
        QCOMPARE(s.confidence, 0.8);
    }

    // Each row holds a single field with an odd type or format. The columns give the value
    // expected after fallback; any field that is absent takes its default.
    void scalarFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QStringList>("keyPoints");
        QTest::addColumn<QString>("duration");

        const QStringList none;
        QTest::newRow("confidence as number") << QByteArray(R"({"confidence":0.92})") << 0.92 << "No summary available" << none << "Unknown";
        QTest::newRow("confidence as text") << QByteArray(R"({"confidence":"0.92"})") << 0.92 << "No summary available" << none << "Unknown";
        // Text confidence is accepted only when the whole string reads as a number. A leading
        // blank, a percent sign, a word or a bool all give the 0.8 default.
        QTest::newRow("confidence text with blank") << QByteArray(R"({"confidence":" 0.92"})") << 0.8 << "No summary available" << none << "Unknown";
        QTest::newRow("confidence as percent") << QByteArray(R"({"confidence":"92%"})") << 0.8 << "No summary available" << none << "Unknown";
        QTest::newRow("confidence as word") << QByteArray(R"({"confidence":"high"})") << 0.8 << "No summary available" << none << "Unknown";
        QTest::newRow("confidence as bool") << QByteArray(R"({"confidence":true})") << 0.8 << "No summary available" << none << "Unknown";
        QTest::newRow("overview as number") << QByteArray(R"({"overview":5})") << 0.8 << "No summary available" << none << "Unknown";
        // An empty string is still a string, so it is kept as the overview instead of being
        // replaced by the placeholder.
        QTest::newRow("empty overview kept") << QByteArray(R"({"overview":""})") << 0.8 << "" << none << "Unknown";
        // A single non-string element discards the whole key point list, not just that element.
        QTest::newRow("key points mixed") << QByteArray(R"({"keyPoints":["a",2]})") << 0.8 << "No summary available" << none << "Unknown";
        QTest::newRow("key points") << QByteArray(R"({"keyPoints":["a","b"],"duration":"5 min"})") << 0.8 << "No summary available" << QStringList{"a", "b"} << "5 min";
        // Duration is accepted only as text. A number of seconds is not converted and falls back
        // to "Unknown".
        QTest::newRow("duration as number") << QByteArray(R"({"duration":300})") << 0.8 << "No summary available" << none << "Unknown";
    }

    void scalarFields()
    {
        QFETCH(QByteArray, json);
        const ZudiSummary s = SummaryModel::parseBackendSummary(object(json));
        // QTEST compares each value against the current row's column of the same name.
        QTEST(s.confidence, "confidence");
        QTEST(s.overview, "overview");
        QTEST(s.keyPoints, "keyPoints");
        QTEST(s.duration, "duration");
    }

    // The overall value is matched case-sensitively. When it is missing or not recognised, the
    // whole sentiment resets to neutral with a score of 0.5, and any score given is dropped.
    // Scores accept numbers and numeric text; anything else gives 0.5.
    void sentiment_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("overall");
        QTest::addColumn<double>("score");
        QTest::newRow("capital Positive") << QByteArray(R"({"overall":"Positive","score":0.9})") << "neutral" << 0.5;
        QTest::newRow("score as text") << QByteArray(R"({"overall":"negative","score":"0.3"})") << "negative" << 0.3;
        QTest::newRow("no score") << QByteArray(R"({"overall":"positive"})") << "positive" << 0.5;
        QTest::newRow("whole score") << QByteArray(R"({"overall":"positive","score":1})") << "positive" << 1.0;
        QTest::newRow("unreadable score") << QByteArray(R"({"overall":"positive","score":"very"})") << "positive" << 0.5;
        QTest::newRow("score as list") << QByteArray(R"({"overall":"negative","score":[1]})") << "negative" << 0.5;
        QTest::newRow("no overall") << QByteArray(R"({"score":0.9})") << "neutral" << 0.5;
    }

    void sentiment()
    {
        QFETCH(QByteArray, json);
        // Wraps the row's object under "sentiment" so that only that field differs from an empty
        // summary.
        const ZudiSummary s =
            SummaryModel::parseBackendSummary(QJsonObject{{"sentiment", QJsonDocument::fromJson(json).object()}});
        // rawValue turns the enum back into its lowercase name so that it can be compared with the
        // row's text.
        QTEST(Sentiment::rawValue(s.sentiment.overall), "overall");
        QTEST(s.sentiment.score, "score");

        ConsoleCapture console;
        // A sentiment given as plain text is not an object, so the default applies and the neutral
        // default is logged.
        const ZudiSummary notAnObject = SummaryModel::parseBackendSummary(object(R"({"sentiment":"positive"})"));
        QCOMPARE(notAnObject.sentiment.overall, Sentiment::OverallSentiment::neutral);
        QVERIFY(console.contains("😐 Default sentiment: neutral"));
    }

    // Lists: an element that is not an object spoils speakers and action items
    // whole; other faults skip just the element.
    void lists_data()
    {
        // The line column holds one console line expected for the row. An empty string means no
        // log check.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("speakers");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("topics");
        QTest::addColumn<QString>("line");

        // "B" is not an object, so the speaker list comes out empty even though its first element
        // is valid.
        QTest::newRow("speaker list with a text")
            << QByteArray(R"({"speakers":[{"name":"A","mainContributions":[]},"B"]})") << QStringList() << QStringList()
            << QStringList() << QString();
        // The nameless speaker is skipped and printed as compact JSON. The second speaker survives
        // despite a numeric role and a mixed contribution list.
        QTest::newRow("speaker without name skipped")
            << QByteArray(R"({"speakers":[{"role":"x"},{"name":"B","role":7,"mainContributions":["ok",1]}]})")
            << QStringList{"B"} << QStringList() << QStringList() << R"(⚠️ Speaker missing name: {"role":"x"})";
        // An empty name is kept, which leaves two spaces in the log line between "Speaker:" and
        // the role note.
        QTest::newRow("empty speaker name kept")
            << QByteArray(R"({"speakers":[{"name":""}]})") << QStringList{""} << QStringList() << QStringList()
            << "👤 Speaker:  (no role)";
        // Only "c" survives. "urgent" is not an accepted priority, "High" fails because of its
        // case, and the last item has no description. Each fault skips only its own element.
        QTest::newRow("action priorities")
            << QByteArray(R"({"actionItems":[{"description":"a","priority":"urgent"},{"description":"b","priority":"High"},{"description":"c","priority":"low"},{"priority":"high"}]})")
            << QStringList() << QStringList{"c"} << QStringList() << QString();
        // Unlike topics, an action list with one non-object element is emptied whole.
        QTest::newRow("action list with a number")
            << QByteArray(R"({"actionItems":[{"description":"a","priority":"low"},3]})") << QStringList()
            << QStringList() << QStringList() << QString();
        // Only "a" and "e" survive. "b" lacks mentions, "c" is not an object, "d" has a fractional
        // importance, and the fifth element has no topic. The logged JSON lists keys in sorted
        // order, as QJsonObject holds them.
        QTest::newRow("topic faults skip the element")
            << QByteArray(R"({"topics":[{"topic":"a","importance":8,"mentions":1},{"topic":"b","importance":5},"c",{"topic":"d","importance":0.8,"mentions":1},{"importance":1,"mentions":1},{"topic":"e","importance":3,"mentions":2}]})")
            << QStringList() << QStringList() << QStringList{"a", "e"}
            << R"(❌ Topic missing 'mentions' field: {"importance":5,"topic":"b"})";
        // The number element is printed as "1.0" and identified by its index, and the next element
        // is still parsed.
        QTest::newRow("topic not a dictionary")
            << QByteArray(R"({"topics":[1,{"topic":"x","importance":2,"mentions":1}]})") << QStringList()
            << QStringList() << QStringList{"x"} << "❌ Topic at index 0 is not a dictionary: 1.0";
        // A non-whole importance is rejected with the same "missing 'importance'" message as an
        // absent one.
        QTest::newRow("fractional importance")
            << QByteArray(R"({"topics":[{"topic":"d","importance":0.8,"mentions":1}]})") << QStringList()
            << QStringList() << QStringList() << R"(❌ Topic missing 'importance' field: {"importance":0.8,"mentions":1,"topic":"d"})";
        // An object where an array is expected gives an empty topic list.
        QTest::newRow("topics not a list")
            << QByteArray(R"({"topics":{"topic":"x"}})") << QStringList() << QStringList() << QStringList() << QString();
    }

    void lists()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, line);
        ConsoleCapture console;
        const ZudiSummary s = SummaryModel::parseBackendSummary(object(json));
        QStringList speakers, actions;
        for (const Speaker &speaker : s.speakers)
            speakers << speaker.name;
        for (const ActionItem &item : s.actionItems)
            actions << item.description;
        QTEST(speakers, "speakers");
        QTEST(actions, "actions");
        QTEST(topicNames(s.topics), "topics");
        // On failure, QVERIFY2 prints all captured output, which shows the actual log text.
        if (!line.isEmpty())
            QVERIFY2(console.contains(line), qPrintable(console.joined()));
    }

    void elementValues()
    {
        const ZudiSummary s = SummaryModel::parseBackendSummary(object(
            R"({"speakers":[{"name":"B","role":7,"mainContributions":["ok",1]}],
                "actionItems":[{"description":"c","priority":"low","assignee":5,"deadline":"Friday"}],
                "topics":[{"topic":"a","importance":8,"mentions":3}]})"));
        // A non-string role becomes an empty optional instead of rejecting the speaker.
        QVERIFY(!s.speakers[0].role);
        // The contribution list ["ok", 1] holds a number, so it is dropped whole, following the
        // same rule as key points.
        QVERIFY(s.speakers[0].mainContributions.isEmpty());
        QVERIFY(!s.actionItems[0].assignee);
        QCOMPARE(s.actionItems[0].deadline, std::optional<QString>("Friday"));
        // Importance 8 on the backend's 0 to 10 scale is stored as 0.8, while mentions are kept as
        // the raw count.
        QCOMPARE(s.topics[0].importance, 0.8);
        QCOMPARE(s.topics[0].mentions, 3);
        // Every parse makes new identities.
        const ZudiSummary again = SummaryModel::parseBackendSummary(object(R"({"speakers":[{"name":"B"}]})"));
        // Identities are generated fresh on each parse, so two parses of the same speaker never
        // share an id.
        QVERIFY(again.speakers[0].id != s.speakers[0].id);
    }

    void summaryEvent()
    {
        SummaryModel model;
        QSignalSpy points(&model, &SummaryModel::summaryPointsChanged);
        model.handleTranscriptionReceived(QJsonObject{{"timestamp", 1}}); // sets an error first
        QVERIFY(model.errorMessage());

        // A summary update replaces the current summary, clears the earlier error and stamps
        // lastUpdated. It does not append to the history, and it emits summaryPointsChanged
        // exactly once.
        model.handleSummaryUpdate(fixture("summary_nested.json"));
        QVERIFY(model.currentSummary());
        QCOMPARE(model.summaryPoints(), QStringList({"Renewal due in March", "Discount requested"}));
        QVERIFY(!model.errorMessage());
        QVERIFY(!model.isProcessing());
        QVERIFY(model.lastUpdated());
        QVERIFY(model.summaryHistory().isEmpty());
        QCOMPARE(model.summaryText(), "Renewal call: the customer asks for a discount.");
        // Confidence is shown as a percentage with one decimal place: 0.92 becomes "92.0%".
        QCOMPARE(model.confidenceText(), "92.0%");
        QCOMPARE(model.durationText(), "8 min");
        // The parsed list has Renewal first, while displayTopics puts Discount first, so the
        // display order is its own.
        QCOMPARE(topicNames(model.displayTopics()), QStringList({"Discount", "Renewal"}));
        QCOMPARE(points.count(), 1);

        // Malformed pieces never stop the event: the defaults take their place.
        model.handleSummaryUpdate(object(R"({"summary":{"confidence":"n/a","topics":"many"}})"));
        QCOMPARE(model.summaryText(), "No summary available");
        // The unreadable "n/a" falls back to 0.8, which is shown as "80.0%". The topics given as
        // text become an empty list.
        QCOMPARE(model.confidenceText(), "80.0%");
        QVERIFY(model.summaryPoints().isEmpty());
    }

    // The JSON road: a bad envelope changes nothing but the error text.
    void transcriptionReceivedEvent()
    {
        SummaryModel model;
        model.handleTranscriptionReceived(fixture("transcription_received.json"));
        // The received envelope sets isProcessing, appends the analysis to the history and makes
        // it current.
        QVERIFY(model.isProcessing()); // the backend's processed flag
        QCOMPARE(model.summaryHistory().size(), 1);
        QCOMPARE(model.summaryPoints(), QStringList({"Acme wants 40 seats", "Budget approved for Q3"}));
        QCOMPARE(model.currentSummary()->overview, "Pricing call with Acme about the enterprise plan.");

        const QDateTime before = *model.lastUpdated();
        // QJsonObject values are copies, so each nested level must be written back after
        // confidence is removed.
        QJsonObject broken = fixture("transcription_received.json");
        QJsonObject envelope = broken["summary"].toObject();
        QJsonObject summary = envelope["summary"].toObject();
        summary.remove("confidence");
        envelope["summary"] = summary;
        broken["summary"] = envelope;
        broken["processed"] = false;
        ConsoleCapture console;
        model.handleTranscriptionReceived(broken);
        // This path decodes strictly: one missing key rejects the whole envelope. Only the error
        // text changes, so the processed flag of false is not applied either.
        QCOMPARE(model.errorMessage(),
                 std::optional<QString>("Failed to process summary: The data couldn’t be read because it is missing."));
        QVERIFY(model.isProcessing());
        QCOMPARE(model.summaryHistory().size(), 1);
        QCOMPARE(model.currentSummary()->overview, "Pricing call with Acme about the enterprise plan.");
        QCOMPARE(*model.lastUpdated(), before);
        // The log names the full key path of the missing field.
        QVERIFY(console.joined().contains("❌ Error decoding transcription received: keyNotFound at \"summary.summary.confidence\""));

        // An envelope without analysis: flags only.
        model.handleTranscriptionReceived(object(R"({"success":true,"timestamp":"t","processed":false})"));
        QVERIFY(!model.errorMessage());
        QVERIFY(!model.isProcessing());
        QCOMPARE(model.summaryHistory().size(), 1);
        QCOMPARE(model.currentSummary()->overview, "Pricing call with Acme about the enterprise plan.");
    }

    void transcriptEvent()
    {
        SummaryModel model;
        for (int i = 1; i <= 21; ++i)
            model.handleTranscriptionUpdate(QJsonObject{{"text", QStringLiteral("line %1").arg(i)}});
        QCOMPARE(model.recentTranscriptions().size(), 20);
        QCOMPARE(model.recentTranscriptions().first(), "line 2");
        QCOMPARE(model.recentTranscriptions().last(), "line 21");

        const QDateTime stamp = *model.lastUpdated();
        // Waiting a few milliseconds lets any timestamp refresh differ from the stored stamp, so
        // the unchanged comparison means something.
        QTest::qWait(5);
        // Empty text, non-string text and a missing text key are each ignored. They neither add a
        // line nor touch lastUpdated.
        model.handleTranscriptionUpdate(QJsonObject{{"text", ""}});
        model.handleTranscriptionUpdate(QJsonObject{{"text", 42}});
        model.handleTranscriptionUpdate(QJsonObject{{"segments", QJsonArray()}});
        QCOMPARE(*model.lastUpdated(), stamp);
        QCOMPARE(model.recentTranscriptions().last(), "line 21");
    }

    void displayTopics()
    {
        SummaryModel model;
        QJsonArray topics;
        // With importances 5, 9, 3, 9, 7, 1 and 6, the top five by importance are t1 and t3 (9),
        // t4 (7), t6 (6) and t0 (5). t2 (3) and t5 (1) are dropped. t1 also has more mentions than
        // t3 (6 against 4).
        const int importances[] = {5, 9, 3, 9, 7, 1, 6};
        for (int i = 0; i < 7; ++i)
            topics.append(QJsonObject{{"topic", QStringLiteral("t%1").arg(i)}, {"importance", importances[i]}, {"mentions", 7 - i}});
        model.handleSummaryUpdate(QJsonObject{{"topics", topics}});
        QCOMPARE(topicNames(model.displayTopics()), QStringList({"t1", "t3", "t4", "t6", "t0"}));
    }

    void periodicRequestWithoutConnection()
    {
        SummaryModel model;
        ConsoleCapture console;
        // Without any socket controller, the periodic request records the error text, leaves
        // isProcessing false and logs the failure.
        model.sendTranscriptionSummary(SummaryModel::periodicSummaryText);
        QCOMPARE(model.errorMessage(), std::optional<QString>("Websocket is not connected."));
        QVERIFY(!model.isProcessing());
        QVERIFY(console.contains("❌ Error sending transcription summary via websocket: Websocket is not connected."));

        // A session controller that has not connected counts the same.
        SocketController socket(QUrl("http://127.0.0.1:9"), "user-42", std::nullopt);
        model.setSocketController(&socket);
        const auto error = model.sendTranscriptionSummaryViaWebSocket(SummaryModel::periodicSummaryText);
        QVERIFY(error);
        QCOMPARE(error->kind, SummaryModelError::Kind::websocketNotConnected);
        // Attaching an unconnected controller leaves the reported status at "Disconnected".
        QCOMPARE(model.connectionStatus(), "Disconnected");
    }
};

// Runs the slots under a QCoreApplication without a GUI, which is enough for the signals,
// QSignalSpy and qWait used above.
QTEST_GUILESS_MAIN(SummaryModelTest)
#include "tst_summarymodel.moc"
