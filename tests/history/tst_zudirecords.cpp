// The call-history records: reading the backend's reply (and where a bad one
// fails), writing and reading back the cached list, and the display texts of a
// call's date and duration and a message's time, with a fixed clock, zone and
// locale.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "history/userzudidata.h"
#include "history/zudihistoryresponse.h"
#include "testpaths.h"

namespace {
// Reads a fixture from the test data's history folder. A file that cannot be opened stops the
// whole run through qFatal, so a missing fixture never reaches decode as an empty body that would
// pass for a decoding failure.
QByteArray fixture(const QString &name)
{
    QFile file(TestPaths::data(QStringLiteral("history/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Builds a wall-clock time in the Europe/Berlin zone, so its UTC offset follows the date: UTC+1 in
// winter and UTC+2 in summer.
QDateTime berlin(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin"));
}

// Builds a record with only createdAt set, which is all that formattedDate reads in these rows.
UserZudiData callCreatedAt(const QString &createdAt)
{
    UserZudiData call;
    call.createdAt = createdAt;
    return call;
}
} // namespace

using Kind = ZudiDecodingError::Kind;
// Registers the enum with the meta-type system, which a QTest column of type
// ZudiDecodingError::Kind needs before QTEST can fetch and compare it.
Q_DECLARE_METATYPE(ZudiDecodingError::Kind)

class ZudiRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names a fixture. Rows that decode give the expected call count and fill the error
    // columns with placeholders, which readsReplies never reads because it returns first. Failing
    // rows give the kind, path, key and expected type.
    void readsReplies_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("calls"); // -1: no "data"
        QTest::addColumn<ZudiDecodingError::Kind>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expectedType");

        QTest::newRow("valid") << "reply_valid.json" << true << 3 << Kind::DataCorrupted << "" << "" << "";
        QTest::newRow("success without data") << "reply_no_data.json" << true << -1 << Kind::DataCorrupted << "" << "" << "";
        // A reply whose success flag is false still decodes without error; it simply carries no
        // data.
        QTest::newRow("success false") << "reply_success_false.json" << true << -1 << Kind::DataCorrupted << "" << "" << "";
        QTest::newRow("optional nulls read as absent")
            << "reply_optional_nulls.json" << true << 1 << Kind::DataCorrupted << "" << "" << "";
        // When a key is missing, the path stops at the object that lacks it and the key column
        // names the member. Here the object is the top level, so the path is empty. In type errors
        // the path runs down to the member itself and the key stays empty.
        QTest::newRow("no timestamp") << "reply_missing_timestamp.json" << false << 0 << Kind::KeyNotFound << ""
                                      << "timestamp" << "";
        QTest::newRow("duration as a number")
            << "reply_duration_number.json" << false << 0 << Kind::TypeMismatch << "data -> Index 1 -> duration" << ""
            << "String";
        QTest::newRow("duration_seconds as text")
            << "reply_duration_seconds_text.json" << false << 0 << Kind::TypeMismatch
            << "data -> Index 0 -> duration_seconds" << "" << "Double";
        // A number with a fraction in a whole-number field counts as DataCorrupted, not
        // TypeMismatch, though the expected type is still reported as Int64.
        QTest::newRow("message_count with a fraction")
            << "reply_message_count_fraction.json" << false << 0 << Kind::DataCorrupted
            << "data -> Index 0 -> message_count" << "" << "Int64";
        QTest::newRow("call without messages")
            << "reply_call_without_messages.json" << false << 0 << Kind::KeyNotFound << "data -> Index 1" << "messages"
            << "";
        // A null in a required field is ValueNotFound. The nulls in the optional-nulls fixture
        // read as absent instead.
        QTest::newRow("null id") << "reply_null_id.json" << false << 0 << Kind::ValueNotFound << "data -> Index 0 -> id"
                                 << "" << "String";
        QTest::newRow("message without timestamp")
            << "reply_message_without_timestamp.json" << false << 0 << Kind::KeyNotFound
            << "data -> Index 0 -> messages -> Index 1" << "timestamp" << "";
        QTest::newRow("action item not text")
            << "reply_bad_action_item.json" << false << 0 << Kind::TypeMismatch
            << "data -> Index 0 -> summary -> action_items -> Index 1" << "" << "String";
        // A top-level array is a type mismatch at an empty path, and the expected type names the
        // dictionary shape of the root.
        QTest::newRow("array at the top") << "reply_top_level_array.json" << false << 0 << Kind::TypeMismatch << ""
                                          << "" << "Dictionary<String, Any>";
        // A body that is not JSON at all fails as DataCorrupted with no path, key or type.
        QTest::newRow("not JSON") << "reply_not_json.html" << false << 0 << Kind::DataCorrupted << "" << "" << "";
    }

    void readsReplies()
    {
        QFETCH(QString, file);
        QFETCH(bool, ok);
        QFETCH(int, calls);
        ZudiDecodingError error;
        const auto response = ZudiHistoryResponse::decode(fixture(file), &error);
        QCOMPARE(response.has_value(), ok);
        if (ok) {
            // An absent data array is mapped to -1, so one int column covers both the count case
            // and the no-data case.
            QCOMPARE(response->data ? int(response->data->size()) : -1, calls);
            return;
        }
        QTEST(error.kind, "kind");
        QTEST(error.pathText(), "path");
        QTEST(error.key, "key");
        QTEST(error.expectedType, "expectedType");
        // The texts name kinds and keys, never the body's values.
        QVERIFY(!error.description().contains(QLatin1String("Bad gateway")));
        // Every failing row must also produce a non-empty localized text.
        QVERIFY(!error.localizedDescription().isEmpty());
    }

    // One reply exercises the top-level fields, nested optional structures, and a call at index 2
    // whose decryption failed.
    void validReplyReadsEveryShape()
    {
        ZudiDecodingError error;
        const auto response = ZudiHistoryResponse::decode(fixture("reply_valid.json"), &error);
        QVERIFY(response);
        QVERIFY(response->success);
        QCOMPARE(response->count, std::optional<qint64>(3));
        QCOMPARE(response->userId, std::optional<QString>("user-42"));
        QCOMPARE(response->timestamp, QStringLiteral("2024-05-03T08:00:00Z"));
        QVERIFY(!response->error);

        const UserZudiData &full = response->data->at(0);
        QCOMPARE(full.id, QStringLiteral("call-renewal-001"));
        QCOMPARE(full.userId, QStringLiteral("user-42"));
        QCOMPARE(full.lastSaved, std::optional<QString>("2024-05-01T14:40:12Z"));
        // The optionals are dereferenced without checks because this fixture has them. The second
        // segment has no id.
        QCOMPARE(full.transcription->segments->size(), 2);
        QCOMPARE(full.transcription->segments->at(0).endTime, std::optional<double>(2.4));
        QVERIFY(!full.transcription->segments->at(1).id);
        QCOMPARE(full.summary->actionItems->size(), 3);
        QCOMPARE(full.messages.at(1).metadata->toolCalls, std::optional<QStringList>(QStringList{"search_notes"}));
        QCOMPARE(full.messageCount, 2);
        // The two duration fields agree in this fixture: 2205 s is 36 × 60 + 45, which is 36:45.
        QCOMPARE(full.durationSeconds, std::optional<double>(2205));
        QCOMPARE(full.durationString, std::optional<QString>("36:45"));

        // The failed call has no transcript, summary or duration. Its messages list is present but
        // empty, and the reason is in decryptionError.
        const UserZudiData &failed = response->data->at(2);
        QVERIFY(!failed.transcription && !failed.summary && !failed.durationSeconds);
        QVERIFY(failed.messages.isEmpty());
        QCOMPARE(failed.decryptionError, std::optional<QString>("key unavailable"));
    }

    // The cache writes the list and reads it back field by field; absent
    // values are left out, never written as null.
    void writtenListReadsBack()
    {
        ZudiDecodingError error;
        // The optional and its data are dereferenced unchecked, which relies on reply_valid.json
        // decoding.
        const QList<UserZudiData> calls = *ZudiHistoryResponse::decode(fixture("reply_valid.json"), &error)->data;
        const QByteArray written = UserZudiData::encodeList(calls);
        QVERIFY(!written.contains("null"));

        const auto back = UserZudiData::decodeList(written, &error);
        QVERIFY(back);
        QCOMPARE(back->size(), calls.size());
        // Each record's toJson output is compared, so any field lost or altered on the round trip
        // makes the test fail.
        for (qsizetype i = 0; i < calls.size(); ++i)
            QCOMPARE(back->at(i).toJson(), calls.at(i).toJson());

        // Index 2 is the failed call. Its absent optionals are missing keys, while messages, which
        // is not optional, is still written as an empty array.
        const QJsonObject failed = QJsonDocument::fromJson(written).array().at(2).toObject();
        QVERIFY(!failed.contains("transcription"));
        QVERIFY(!failed.contains("duration_seconds"));
        QCOMPARE(failed.value("messages").toArray().size(), 0);
        // The same reply, compared key by key with what the backend sent.
        const QJsonArray sent = QJsonDocument::fromJson(fixture("reply_valid.json")).object().value("data").toArray();
        // The whole written array must equal the reply's data array. QJsonObject compares by key
        // and value, so key order plays no part.
        QCOMPARE(QJsonDocument::fromJson(written).array(), sent);
    }

    // The cache is a bare array, so the paths have no "data" prefix. One unreadable element fails
    // the whole list, with no partial result.
    void unreadableCacheFailsWhole()
    {
        ZudiDecodingError error;
        QVERIFY(!UserZudiData::decodeList(R"([{"id":"a"}])", &error));
        QCOMPARE(error.kind, Kind::KeyNotFound);
        // The element {"id":"a"} lacks the other required keys, so the error points at Index 0 and
        // the list is not returned.
        QCOMPARE(error.pathText(), QStringLiteral("Index 0"));
        // An object where an array is expected fails as TypeMismatch.
        QVERIFY(!UserZudiData::decodeList("{}", &error));
        QCOMPARE(error.kind, Kind::TypeMismatch);
    }

    // Wednesday 15 May 2024, 15:30 in Berlin (UTC+2), English (United States).
    void formattedDate_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("expected");
        // 15:30 in Berlin on this date is 13:30 UTC.
        const QDateTime wednesday = berlin(2024, 5, 15, 15, 30);

        // 07:05Z is 09:05 in Berlin on the same calendar day, so the text begins with "Today".
        QTest::newRow("today") << wednesday << "2024-05-15T07:05:00Z" << "Today 9:05 AM";
        QTest::newRow("today, offset") << wednesday << "2024-05-15T09:05:00+02:00" << "Today 9:05 AM";
        QTest::newRow("today, six fraction digits") << wednesday << "2024-05-15T07:05:07.123456Z" << "Today 9:05 AM";
        // A time later than now, 21:00Z or 23:00 in Berlin, is still shown as "Today".
        QTest::newRow("later today") << wednesday << "2024-05-15T21:00:00Z" << "Today 11:00 PM";
        // 20:10Z on the 14th is 22:10 in Berlin on the 14th, one calendar day back.
        QTest::newRow("yesterday") << wednesday << "2024-05-14T20:10:00Z" << "Yesterday 10:10 PM";
        // From two to seven days back, the weekday name replaces the date.
        QTest::newRow("six days back") << wednesday << "2024-05-09T07:05:00Z" << "Thursday 9:05 AM";
        QTest::newRow("exactly seven days") << wednesday << "2024-05-08T13:30:00Z" << "Wednesday 3:30 PM";
        // Seven days and 23:59 back still gives a weekday. The next row, a minute over eight days,
        // switches to month and day.
        QTest::newRow("a minute short of eight days") << wednesday << "2024-05-07T13:31:00Z" << "Tuesday 3:31 PM";
        QTest::newRow("eight days") << wednesday << "2024-05-07T13:29:00Z" << "May 7, 3:29 PM";
        QTest::newRow("same year") << wednesday << "2024-04-20T07:05:00Z" << "Apr 20, 9:05 AM";
        // 14:03:07.123+02:00 is 14:03 in Berlin in May, so it shows as 2:03 PM.
        QTest::newRow("three fraction digits, offset") << wednesday << "2024-05-01T14:03:07.123+02:00" << "May 1, 2:03 PM";
        // 08:05Z on 31 December is 09:05 in Berlin (UTC+1). A different year adds the year, with
        // no comma after it.
        QTest::newRow("earlier year") << wednesday << "2023-12-31T08:05:00Z" << "Dec 31, 2023 9:05 AM";
        // A later date shows its weekday. The next row shows this holds even a year ahead, with no
        // year in the text.
        QTest::newRow("a later day") << wednesday << "2024-05-17T08:00:00Z" << "Friday 10:00 AM";
        QTest::newRow("next year") << wednesday << "2025-06-01T08:00:00Z" << "Sunday 10:00 AM";
        // Now is 00:30 on 15 May, and 21:30Z on the 13th is 23:30 in Berlin that day. That is only
        // 25 hours back but two calendar days, so it shows a weekday, not "Yesterday".
        QTest::newRow("25 hours back, not yesterday")
            << berlin(2024, 5, 15, 0, 30) << "2024-05-13T21:30:00Z" << "Monday 11:30 PM";
        // Whole days count on the calendar: across the change to summer time,
        // 8 calendar days are 191 hours.
        QTest::newRow("eight days across summer time")
            << berlin(2024, 4, 7, 12, 0) << "2024-03-30T11:00:00Z" << "Mar 30, 12:00 PM";

        // What does not parse shows cut: "T" made a blank, up to the first ".".
        QTest::newRow("no zone") << wednesday << "2024-05-01T14:03:07.5" << "2024-05-01 14:03:07";
        // Without a zone the text does not parse. With no dot, only the "T" is replaced by a
        // blank.
        QTest::newRow("no zone, no fraction") << wednesday << "2024-05-01T14:03:07" << "2024-05-01 14:03:07";
        QTest::newRow("neither T nor dot") << wednesday << "last week" << "last week";
        // Only an upper-case "T" is replaced, so this text comes back unchanged.
        QTest::newRow("lower-case t") << wednesday << "2024-05-15t07:05:00Z" << "2024-05-15t07:05:00Z";
        // An offset without a colon does not parse. The "T" becomes a blank and the rest is kept,
        // because there is no dot.
        QTest::newRow("offset without colon") << wednesday << "2024-05-15T07:05:00+0200" << "2024-05-15 07:05:00+0200";
        QTest::newRow("no such day") << wednesday << "2024-02-30T07:05:00Z" << "2024-02-30 07:05:00Z";
        // Six fraction digits parse (see the row above), but ten do not. The cut then drops
        // everything from the dot, including the "Z".
        QTest::newRow("ten fraction digits") << wednesday << "2024-05-15T07:05:00.1234567890Z" << "2024-05-15 07:05:00";
        // An empty createdAt gives an empty text.
        QTest::newRow("empty") << wednesday << "" << "";
    }

    // formattedDate reads now, locale and zone from the context, so these rows do not depend on
    // the machine's clock or settings.
    void formattedDate()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, createdAt);
        const ZudiDisplayContext context{now, QLocale(QLocale::English, QLocale::UnitedStates),
                                         QTimeZone("Europe/Berlin")};
        QTEST(callCreatedAt(createdAt).formattedDate(context), "expected");
    }

    // Day and month names and the day period come from the locale.
    void formattedDateFollowsLocale()
    {
        const ZudiDisplayContext german{berlin(2024, 5, 15, 15, 30), QLocale(QLocale::German, QLocale::Germany),
                                        QTimeZone("Europe/Berlin")};
        // 07:05Z on 9 May is 09:05 in Berlin. The German weekday form uses 24-hour time, and the
        // next line checks the month form.
        QCOMPARE(callCreatedAt("2024-05-09T07:05:00Z").formattedDate(german), QStringLiteral("Donnerstag 09:05"));
        // Winter time: UTC+1.
        QCOMPARE(callCreatedAt("2024-03-20T07:05:00Z").formattedDate(german), QStringLiteral("März 20, 8:05 AM"));
    }

    // The rows fix this order of sources: durationSeconds, then zudiDuration, then durationString
    // unless it is empty or "Unknown", then the transcript's duration unless it is empty. With
    // none of these, the text is "Unknown".
    void formattedDuration_data()
    {
        QTest::addColumn<UserZudiData>("call");
        QTest::addColumn<QString>("expected");
        const auto seconds = [](double value) {
            UserZudiData call;
            call.durationSeconds = value;
            return call;
        };
        QTest::newRow("0") << seconds(0) << "0:00";
        // Fractions are cut off, not rounded: 59.9 gives 0:59.
        QTest::newRow("59.9") << seconds(59.9) << "0:59";
        QTest::newRow("65") << seconds(65) << "1:05";
        QTest::newRow("3599") << seconds(3599) << "59:59";
        // Hours appear from 3600 s on. Below that, minutes are unpadded and seconds have two
        // digits.
        QTest::newRow("3600") << seconds(3600) << "1:00:00";
        QTest::newRow("3725") << seconds(3725) << "1:02:05";
        // 100000 s is 27 h 46 min 40 s. Hours do not roll over into days.
        QTest::newRow("100000") << seconds(100000) << "27:46:40";
        // Each part keeps the sign: -90 s is -1 minute and -30 seconds.
        QTest::newRow("-90") << seconds(-90) << "-1:-30";
        QTest::newRow("infinite") << seconds(qInf()) << "Unknown";
        // Values that do not fit a 64-bit integer, infinite or 1e300, show as "Unknown".
        QTest::newRow("beyond 64 bits") << seconds(1e300) << "Unknown";

        UserZudiData both = seconds(65);
        // With both set, the 65 s from durationSeconds wins over the 125 s of zudiDuration.
        both.zudiDuration = 125;
        QTest::newRow("duration_seconds first") << both << "1:05";
        UserZudiData zudi;
        zudi.zudiDuration = 125;
        QTest::newRow("zudi_duration") << zudi << "2:05";
        UserZudiData unknownText;
        unknownText.durationString = "Unknown";
        // The text "Unknown" in durationString is skipped in favour of the transcript's duration.
        unknownText.transcription = ZudiTranscriptionData{};
        unknownText.transcription->duration = "12:34";
        QTest::newRow("\"Unknown\" passes to the transcript") << unknownText << "12:34";
        UserZudiData text;
        text.durationString = "about 5 min";
        QTest::newRow("duration text") << text << "about 5 min";
        UserZudiData emptyText;
        emptyText.durationString = "";
        QTest::newRow("empty text, no transcript") << emptyText << "Unknown";
        UserZudiData transcriptUnknown;
        transcriptUnknown.transcription = ZudiTranscriptionData{};
        transcriptUnknown.transcription->duration = "Unknown";
        QTest::newRow("the transcript's text as it is") << transcriptUnknown << "Unknown";
        UserZudiData emptyTranscript;
        emptyTranscript.transcription = ZudiTranscriptionData{};
        emptyTranscript.transcription->duration = "";
        QTest::newRow("empty transcript duration") << emptyTranscript << "Unknown";
    }

    // formattedDuration takes no context, so neither clock nor locale can change these results.
    void formattedDuration()
    {
        QFETCH(UserZudiData, call);
        QTEST(call.formattedDuration(), "expected");
    }

    void formattedTime_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTC") << "UTC" << "2024-05-01T14:03:07Z" << "2:03 PM";
        // 14:03Z is 16:03 in Berlin in May (UTC+2).
        QTest::newRow("Berlin") << "Europe/Berlin" << "2024-05-01T14:03:07Z" << "4:03 PM";
        QTest::newRow("offset") << "UTC" << "2024-05-01T16:03:07+02:00" << "2:03 PM";
        // Unlike formattedDate, formattedTime does not parse a fractional timestamp and returns it
        // unchanged.
        QTest::newRow("fraction is shown as it is") << "UTC" << "2024-05-01T14:03:07.123Z" << "2024-05-01T14:03:07.123Z";
        // Text that does not parse comes back whole, not cut at the "T" as in formattedDate.
        QTest::newRow("no zone") << "UTC" << "2024-05-01T14:03:07" << "2024-05-01T14:03:07";
        QTest::newRow("not a date") << "UTC" << "soon" << "soon";
    }

    void formattedTime()
    {
        QFETCH(QString, zone);
        QFETCH(QString, timestamp);
        ZudiConversationMessage message;
        message.timestamp = timestamp;
        // The zone is built from the column text as a UTF-8 byte array, the form of ID that
        // QTimeZone takes.
        const ZudiDisplayContext context{QDateTime(QDate(2024, 5, 1), QTime(20, 0), Qt::UTC),
                                         QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone(zone.toUtf8())};
        QTEST(message.formattedTime(context), "expected");
    }
};

// The test runs under QCoreApplication with no GUI. The .moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ZudiRecordsTest)
#include "tst_zudirecords.moc"
