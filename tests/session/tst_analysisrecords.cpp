// The live analysis records read from and written to JSON: every member's
// presence and type rule, identities and equality, the periodic request's
// record, and the analysis model's error texts.
#include <QtTest>

#include "session/sessionformat.h"
#include "session/summarymodelerror.h"
#include "session/summaryresponses.h"
#include "session/zudisummary.h"
#include "testpaths.h"

namespace {
// Reads a JSON file from the session test data; a missing file stops the whole test run through
// qFatal, while text that fails to parse yields an empty object, because QJsonDocument::fromJson
// then returns a null document.
QJsonObject fixture(const QString &name)
{
    QFile file(TestPaths::data(QStringLiteral("session/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Sets (or, with an undefined value, removes) the member at a path of keys
// and list indexes: "summary/summary/topics/0/mentions".
QJsonValue mutated(const QJsonValue &node, QStringList path, const QJsonValue &value)
{
    // An empty remaining path means this node is the target, so the new value replaces it whole;
    // each recursion level peels one key or index off the front of the path.
    if (path.isEmpty())
        return value;
    const QString step = path.takeFirst();
    // List steps are read as indexes, so "topics/0/mentions" first goes into the object key
    // "topics", then into element 0 of that list, then into its key "mentions".
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        const int index = step.toInt();
        // Removal happens only at the last step and only for an undefined value; a null value is
        // stored as JSON null instead, which is how the "analysis null" row differs from "no
        // analysis".
        if (path.isEmpty() && value.isUndefined())
            array.removeAt(index);
        else
            array[index] = mutated(array.at(index), path, value);
        return array;
    }
    // Any node that is not a list is treated as an object, and toObject on a missing or scalar
    // value gives an empty object, so a path through absent keys builds the objects it needs.
    QJsonObject object = node.toObject();
    if (path.isEmpty() && value.isUndefined())
        object.remove(step);
    else
        object.insert(step, mutated(object.value(step), path, value));
    return object;
}

QJsonObject withChange(const QJsonObject &base, const QString &path, const QJsonValue &value)
{
    // An empty path returns the fixture untouched, which is how the "as sent" row leaves the value
    // column unused.
    return path.isEmpty() ? base : mutated(base, path.split(QLatin1Char('/')), value).toObject();
}

// Marks "remove this member" for mutated; QJsonValue::Null could not serve, since null is itself a
// value some rows set.
const QJsonValue removed = QJsonValue(QJsonValue::Undefined);
} // namespace

// Table-driven tests of the analysis records: most rows change one member of the shared fixture
// and check whether decoding survives, and the other tests check the records' values, identities,
// round trips, enum raw values, error texts and console formatting.
class AnalysisRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "transcriptionReceived" read whole or not at all.
    void transcriptionReceived_data()
    {
        // Each row names one member to change, the value to put there, whether decoding must still
        // succeed and, on failure, the path the decoding error must report.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("faultAt"); // the coding path the error names

        // The analysis fields sit two levels down, inside the envelope "summary" and then its own
        // "summary".
        const QString s = QStringLiteral("summary/summary/");
        QTest::newRow("as sent") << QString() << QJsonValue() << true << QString();
        // The envelope may be missing or null and still decode, but text in its place fails, as
        // the "analysis not an object" row checks.
        QTest::newRow("no analysis") << "summary" << removed << true << QString();
        QTest::newRow("analysis null") << "summary" << QJsonValue(QJsonValue::Null) << true << QString();
        QTest::newRow("unknown keys ignored") << "extra" << QJsonValue("x") << true << QString();
        // Importance 7 is accepted, so the decoder enforces only the number type here, not a
        // range.
        QTest::newRow("importance 7 is a real") << s + "topics/0/importance" << QJsonValue(7) << true << QString();
        QTest::newRow("role null") << s + "speakers/0/role" << QJsonValue(QJsonValue::Null) << true << QString();
        QTest::newRow("empty name accepted") << s + "speakers/0/name" << QJsonValue("") << true << QString();

        // From here every row must fail, and the error path uses dots between keys and [n] for
        // list elements: the edit path "summary/summary/topics/1/mentions" is reported as
        // "summary.summary.topics[1].mentions".
        QTest::newRow("timestamp as a number") << "timestamp" << QJsonValue(1736154012) << false << "timestamp";
        QTest::newRow("processed missing") << "processed" << removed << false << "processed";
        QTest::newRow("success as text") << "success" << QJsonValue("true") << false << "success";
        QTest::newRow("analysis not an object") << "summary" << QJsonValue("text") << false << "summary";
        // A fraction fails where a whole number is required, for processedSegments here and for
        // mentions below.
        QTest::newRow("processedSegments fractional") << "summary/processedSegments" << QJsonValue(4.5) << false
                                                      << "summary.processedSegments";
        QTest::newRow("confidence missing") << s + "confidence" << removed << false << "summary.summary.confidence";
        QTest::newRow("confidence as text") << s + "confidence" << QJsonValue("0.9") << false
                                            << "summary.summary.confidence";
        QTest::newRow("topic without mentions") << s + "topics/1/mentions" << removed << false
                                                << "summary.summary.topics[1].mentions";
        QTest::newRow("mentions 2.5") << s + "topics/0/mentions" << QJsonValue(2.5) << false
                                      << "summary.summary.topics[0].mentions";
        // Raw enum values are case-sensitive, so "High" fails while "high" decodes; "Positive"
        // fails for sentiment the same way.
        QTest::newRow("priority High") << s + "actionItems/0/priority" << QJsonValue("High") << false
                                       << "summary.summary.actionItems[0].priority";
        QTest::newRow("priority missing") << s + "actionItems/1/priority" << removed << false
                                          << "summary.summary.actionItems[1].priority";
        QTest::newRow("assignee as a number") << s + "actionItems/0/assignee" << QJsonValue(3) << false
                                              << "summary.summary.actionItems[0].assignee";
        QTest::newRow("speaker without contributions") << s + "speakers/1/mainContributions" << removed << false
                                                       << "summary.summary.speakers[1].mainContributions";
        // When a list element has the wrong type, the error names the element itself rather than
        // one of its members.
        QTest::newRow("speaker not an object") << s + "speakers/1" << QJsonValue("Lee") << false
                                               << "summary.summary.speakers[1]";
        QTest::newRow("key point not text") << s + "keyPoints/1" << QJsonValue(2) << false
                                            << "summary.summary.keyPoints[1]";
        QTest::newRow("overall Positive") << s + "sentiment/overall" << QJsonValue("Positive") << false
                                          << "summary.summary.sentiment.overall";
        QTest::newRow("sentiment without score") << s + "sentiment/score" << removed << false
                                                 << "summary.summary.sentiment.score";
        QTest::newRow("topics not a list") << s + "topics" << QJsonValue(QJsonObject()) << false
                                           << "summary.summary.topics";
    }

    // Decodes the edited fixture with an error out-parameter and checks that the path also appears
    // in the human-readable description.
    void transcriptionReceived()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(bool, reads);
        QFETCH(QString, faultAt);

        // The error is inspected only when decoding fails; after a successful decode its contents
        // are not checked.
        DecodingError error;
        const auto response =
            TranscriptionReceivedResponse::decode(withChange(fixture("transcription_received.json"), path, value), &error);
        QCOMPARE(response.has_value(), reads);
        if (!reads) {
            QCOMPARE(error.codingPath, faultAt);
            QVERIFY(error.description().contains(faultAt));
        }
    }

    void transcriptionReceivedValues()
    {
        // Uses the overload without an error pointer, so this test checks only the decoded values.
        const auto response = TranscriptionReceivedResponse::decode(fixture("transcription_received.json"));
        QVERIFY(response && response->summary);
        QVERIFY(response->success && response->processed);
        QCOMPARE(response->timestamp, "2025-01-06T09:00:12Z");
        const EnhancedSummaryResponse &envelope = *response->summary;
        QCOMPARE(envelope.zudiId, "zudi-7f3a");
        QCOMPARE(envelope.processedSegments, 4);
        const ZudiSummary &s = envelope.summary;
        QCOMPARE(s.keyPoints, QStringList({"Acme wants 40 seats", "Budget approved for Q3"}));
        QCOMPARE(s.speakers.size(), 2);
        // The fixture gives the first speaker a role and leaves the second without one, so the
        // optional is tested both ways.
        QCOMPARE(s.speakers[0].role, std::optional<QString>("Buyer"));
        QVERIFY(!s.speakers[1].role);
        QCOMPARE(s.actionItems[0].priority, ActionItem::Priority::high);
        QVERIFY(!s.actionItems[1].assignee);
        QVERIFY(!s.actionItems[1].deadline);
        QCOMPARE(s.topics[1].importance, 7.0); // taken as sent on this road
        QCOMPARE(s.topics[1].mentions, 2);
        QCOMPARE(s.sentiment.overall, Sentiment::OverallSentiment::positive);
        QCOMPARE(s.sentiment.score, 0.8);
        QCOMPARE(s.confidence, 0.87);
        QCOMPARE(s.duration, "12 min");
    }

    // Writing gives back what reading takes, and leaves out empty optionals.
    void writing()
    {
        // Exact equality after decode and toJson holds only if the fixture already leaves out
        // every empty optional, such as the second speaker's role and the second action item's
        // assignee and deadline.
        const QJsonObject original = fixture("transcription_received.json");
        const auto response = TranscriptionReceivedResponse::decode(original);
        QVERIFY(response);
        QCOMPARE(response->toJson(), original);

        // An action item with only a description and a priority writes exactly two members, with
        // the priority as its lowercase raw value.
        ActionItem bare;
        bare.description = QStringLiteral("Call back");
        bare.priority = ActionItem::Priority::low;
        QCOMPARE(bare.toJson(), QJsonObject({{"description", "Call back"}, {"priority", "low"}}));
    }

    void identities()
    {
        // Each decode of a speaker gets a fresh id that takes part in equality, so two decodes of
        // the same JSON differ while a record still equals itself.
        const QJsonObject speakerObject{{"name", "Dana"}, {"mainContributions", QJsonArray{"Asked"}}};
        const auto first = Speaker::decode(speakerObject);
        const auto second = Speaker::decode(speakerObject);
        QVERIFY(first && second);
        QVERIFY(first->id != second->id);
        QVERIFY(!(*first == *second));
        QVERIFY(*first == *first);

        const QJsonObject itemObject{{"description", "Send"}, {"priority", "high"}};
        // Action items follow the same rule: the same JSON decoded twice gives unequal records.
        QVERIFY(!(*ActionItem::decode(itemObject) == *ActionItem::decode(itemObject)));

        // Topics have no generated identity, so equal content gives equal records and equal
        // hashes, and a QSet keeps only one of them.
        const QJsonObject topicObject{{"topic", "Pricing"}, {"importance", 0.5}, {"mentions", 2}};
        const auto topicA = Topic::decode(topicObject);
        const auto topicB = Topic::decode(topicObject);
        QVERIFY(topicA && topicB);
        QCOMPARE(*topicA, *topicB);
        QCOMPARE(qHash(*topicA), qHash(*topicB));
        QSet<Topic> topics{*topicA, *topicB};
        QCOMPARE(topics.size(), 1);

        // +0.0 and -0.0 compare equal but differ in their sign bit, so hashing the raw bits of
        // importance would break the rule that equal records hash alike.
        Topic positiveZero{QStringLiteral("t"), 0.0, 1};
        Topic negativeZero{QStringLiteral("t"), -0.0, 1};
        QCOMPARE(positiveZero, negativeZero);
        QCOMPARE(qHash(positiveZero), qHash(negativeZero));
    }

    void rawValues()
    {
        // Priorities are listed from high to low.
        QCOMPARE(ActionItem::allPriorities(),
                 (QList<ActionItem::Priority>{ActionItem::Priority::high, ActionItem::Priority::medium,
                                              ActionItem::Priority::low}));
        // Raw values are exact lowercase strings; a wrong case or an unknown word such as "mixed"
        // gives an empty optional.
        QCOMPARE(ActionItem::priorityFromRawValue("medium"), std::optional(ActionItem::Priority::medium));
        QVERIFY(!ActionItem::priorityFromRawValue("Medium"));
        QCOMPARE(Sentiment::overallFromRawValue("negative"), std::optional(Sentiment::OverallSentiment::negative));
        QVERIFY(!Sentiment::overallFromRawValue("mixed"));
    }

    // The periodic request's time stamp is a number of seconds since
    // 1 January 2001 UTC, fraction included.
    void transcriptionSummaryData()
    {
        TranscriptionSummaryData data;
        data.transcriptionText = QStringLiteral("Periodic summary update");
        // 0 h 1 min 40.250 s past the reference instant is 100.25 seconds, so the fraction
        // survives encoding.
        data.timestamp = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 250), Qt::UTC);
        // An empty summary is still written, as "", while the unset zudiDuration is left out.
        data.summary = QString();
        const auto object = data.encode();
        QVERIFY(object);
        QCOMPARE(*object, QJsonObject({{"transcriptionText", "Periodic summary update"},
                                       {"timestamp", 100.25},
                                       {"summary", ""}}));
        QVERIFY(!object->contains("zudiDuration"));

        // From 2001-01-01 to 2025-01-06 is 8766 + 5 = 8771 days, and 8771 × 86400 + 9 × 3600 gives
        // 757846800 seconds.
        data.timestamp = QDateTime(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
        data.zudiDuration = 90;
        data.summary.reset();
        const auto later = data.encode();
        QVERIFY(later);
        QCOMPARE(later->value("timestamp").toDouble(), 757846800.0);
        QCOMPARE(later->value("zudiDuration").toInteger(), 90);
        QVERIFY(!later->contains("summary"));
        // Decoding the encoded object gives back the same instant and duration, so the seconds
        // value converts back without loss.
        const auto back = TranscriptionSummaryData::decode(*later);
        QVERIFY(back);
        QCOMPARE(back->timestamp, data.timestamp);
        QCOMPARE(back->zudiDuration, std::optional<qint64>(90));

        // An invalid QDateTime cannot be encoded: encode returns an empty optional and fills in
        // the error text.
        data.timestamp = QDateTime();
        QString error;
        QVERIFY(!data.encode(&error));
        QVERIFY(!error.isEmpty());
    }

    void errorTexts_data()
    {
        // The index selects an entry of the error array in errorTexts, so the rows must keep the
        // array's order.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("server error") << 0 << "Server error with status code: 503.";
        QTest::newRow("request error") << 1 << "Request error: The network connection was lost.";
        QTest::newRow("invalid URL") << 2 << "Invalid URL.";
        QTest::newRow("invalid response") << 3 << "Invalid response from server.";
        QTest::newRow("decoding error") << 4 << "Failed to decode the response.";
        QTest::newRow("not connected") << 5 << "Websocket is not connected.";
    }

    void errorTexts()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        // The order here must match the indexes 0 to 5 given by the data rows.
        const SummaryModelError errors[] = {
            SummaryModelError::serverError(503),
            SummaryModelError::requestError(QStringLiteral("The network connection was lost.")),
            SummaryModelError::invalidURL(),
            SummaryModelError::invalidResponse(),
            SummaryModelError::decodingError(),
            SummaryModelError::websocketNotConnected(),
        };
        QCOMPARE(errors[which].description(), text);
    }

    void formatting_data()
    {
        // Whole numbers keep one decimal (10.0 gives "10.0"), while other values print their
        // shortest form: 0.8, not 0.80.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 10.0 << "10.0";
        QTest::newRow("fraction") << 0.92 << "0.92";
        QTest::newRow("tenth") << 0.8 << "0.8";
        QTest::newRow("negative") << -2.5 << "-2.5";
    }

    void formatting()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(SessionFormat::number(value), text);
    }

    // Console cuts count what users see as characters.
    void characterPrefix()
    {
        // Each flag is two regional-indicator code points, which is four UTF-16 units, so the
        // length counts 3 where QString::size would give 12, and a prefix of 2 never splits a
        // flag.
        const QString flags = QStringLiteral("🇩🇪🇫🇷🇮🇹");
        QCOMPARE(SessionFormat::length(flags), 3);
        QCOMPARE(SessionFormat::prefix(flags, 2), QStringLiteral("🇩🇪🇫🇷"));
        // A prefix longer than the text returns the whole text.
        QCOMPARE(SessionFormat::prefix(QStringLiteral("short"), 100), QStringLiteral("short"));
        // Lists print with quoted items separated by comma and space, and the timestamp drops
        // milliseconds without rounding: 09:00:00.700 prints as 09:00:00.
        QCOMPARE(SessionFormat::printedList({"direction", "timestamp"}), QStringLiteral(R"(["direction", "timestamp"])"));
        QCOMPARE(SessionFormat::isoTimestamp(QDateTime(QDate(2025, 1, 6), QTime(9, 0, 0, 700), Qt::UTC)),
                 QStringLiteral("2025-01-06T09:00:00Z"));
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(AnalysisRecordsTest)
#include "tst_analysisrecords.moc"
