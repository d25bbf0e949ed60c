// The live transcript: backend payloads, local text, rendering and clearing.
#include <QtTest>

#include "capture/transcriptionviewmodel.h"

namespace {
// Segments written as "speaker|text".
QList<TranscriptionSegment> segments(const QStringList &encoded)
{
    // Each entry splits at its first bar: "Ana|Hi" gives speaker "Ana" and text "Hi", "Ana|" gives
    // empty text, and any later bars stay part of the text.
    QList<TranscriptionSegment> out;
    for (const QString &entry : encoded)
        out.append({entry.section('|', 0, 0), entry.section('|', 1)});
    return out;
}

// The inverse of segments(), so that whole segment lists compare as one QStringList and a failing
// comparison prints readable entries.
QStringList encode(const QList<TranscriptionSegment> &list)
{
    QStringList out;
    for (const TranscriptionSegment &s : list)
        out << s.speaker + '|' + s.text;
    return out;
}

QVariantMap payload(const char *json)
{
    // Invalid JSON gives a null document whose object() is empty, so a malformed row would reach
    // the model as an empty map rather than fail here.
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

void settle()
{
    // The model posts its changes instead of applying them at once (see postingOrder), so each
    // check needs a pass of the event loop first.
    QCoreApplication::processEvents();
}
} // namespace

class TranscriptionViewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backendPayloads_data()
    {
        // before is the seeded list in segments() form, json is the payload under test, after is
        // the expected list and text is the expected rendering.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("text");

        // Missing text drops the entry and a missing speaker becomes "unknown". "unknown" and
        // "local" render without a name prefix, and segments are joined by a blank line.
        QTest::newRow("final: entry without text skipped")
            << QStringList{}
            << QByteArray(R"({"segments":[{"speaker":"Ana","text":"Hi"},{"speaker":"Ben"},{"text":"ok"}]})")
            << QStringList{"Ana|Hi", "unknown|ok"} << "Ana: Hi\n\nok";
        QTest::newRow("final: appended, never merged")
            << QStringList{"Ana|Hi"} << QByteArray(R"({"segments":[{"speaker":"Ana","text":"again"}]})")
            << QStringList{"Ana|Hi", "Ana|again"} << "Ana: Hi\n\nAna: again";
        // An empty string still counts as text: the segment is kept and renders as the speaker
        // prefix alone.
        QTest::newRow("final: empty text kept")
            << QStringList{} << QByteArray(R"({"isPartial":false,"segments":[{"speaker":"Ana","text":""}]})")
            << QStringList{"Ana|"} << "Ana: ";
        QTest::newRow("final: no entry has text, only re-rendered")
            << QStringList{"local|mine"} << QByteArray(R"({"segments":[{"speaker":"Ana"},{}]})")
            << QStringList{"local|mine"} << "mine";
        QTest::newRow("speaker not a string is unknown")
            << QStringList{} << QByteArray(R"({"segments":[{"speaker":7,"text":"numbers"}]})")
            << QStringList{"unknown|numbers"} << "numbers";
        QTest::newRow("partial on empty list adds one")
            << QStringList{} << QByteArray(R"({"isPartial":true,"segments":[{"speaker":"Ana","text":"Hel"}]})")
            << QStringList{"Ana|Hel"} << "Ana: Hel";
        // For a partial, only the payload's last entry counts. "first" is discarded, and Ben
        // replaces whatever segment is last, including a local one.
        QTest::newRow("partial replaces the last, even local")
            << QStringList{"Ana|Hi", "local|mine"}
            << QByteArray(R"({"isPartial":true,"segments":[{"text":"first"},{"speaker":"Ben","text":"Hello"}]})")
            << QStringList{"Ana|Hi", "Ben|Hello"} << "Ana: Hi\n\nBen: Hello";
        QTest::newRow("partial whose last entry lacks text changes nothing")
            << QStringList{"Ana|Hi"} << QByteArray(R"({"isPartial":true,"segments":[{"text":"x"},{"speaker":"B"}]})")
            << QStringList{"Ana|Hi"} << "Ana: Hi";
        QTest::newRow("partial with no entries") << QStringList{"Ana|Hi"}
                                                 << QByteArray(R"({"isPartial":true,"segments":[]})")
                                                 << QStringList{"Ana|Hi"} << "Ana: Hi";
        // Only a JSON true makes a payload partial; the string "yes" falls through to the
        // appending path.
        QTest::newRow("isPartial not a bool counts as final")
            << QStringList{"Ana|Hi"} << QByteArray(R"({"isPartial":"yes","segments":[{"speaker":"B","text":"x"}]})")
            << QStringList{"Ana|Hi", "B|x"} << "Ana: Hi\n\nB: x";
    }
    void backendPayloads()
    {
        QFETCH(QStringList, before);
        QFETCH(QByteArray, json);
        QFETCH(QStringList, after);
        QFETCH(QString, text);
        TranscriptionViewModel model;
        // Start from a state built the way the backend builds it.
        QVariantList entries;
        for (const TranscriptionSegment &s : segments(before))
            entries << QVariantMap{{"speaker", s.speaker}, {"text", s.text}};
        // With nothing to seed, no payload is sent, so the model starts untouched rather than from
        // an empty segments list.
        if (!entries.isEmpty())
            model.handleTranscription({{"segments", entries}});
        settle();
        model.handleTranscription(payload(json.constData()));
        settle();
        QCOMPARE(encode(model.speakerSegments()), after);
        QCOMPARE(model.transcriptionText(), text);
    }

    // Payloads of the wrong shape change nothing, not even the text.
    void ignoredPayloads_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::newRow("empty") << QVariantMap{};
        QTest::newRow("no segments") << QVariantMap{{"text", "hello"}};
        QTest::newRow("segments not a list") << QVariantMap{{"segments", "hello"}};
        // One non-dictionary entry rejects the whole payload, even though its first entry is well
        // formed.
        QTest::newRow("segments with a non-dictionary")
            << QVariantMap{{"segments", QVariantList{QVariantMap{{"text", "a"}}, QString("b")}}};
    }
    void ignoredPayloads()
    {
        QFETCH(QVariantMap, payload);
        TranscriptionViewModel model;
        model.appendLocalTranscription("kept");
        settle();
        // The spy is created after the local text has settled, so it counts only changes caused by
        // the payload.
        QSignalSpy textChanges(&model, &TranscriptionViewModel::transcriptionTextChanged);
        model.handleTranscription(payload);
        settle();
        QCOMPARE(textChanges.count(), 0);
        QCOMPARE(encode(model.speakerSegments()), QStringList{"local|kept"});
    }

    void localText()
    {
        TranscriptionViewModel model;
        model.appendLocalTranscription("first words");
        settle();
        QCOMPARE(encode(model.speakerSegments()), QStringList{"local|first words"});
        QCOMPARE(model.transcriptionText(), QStringLiteral("first words"));
        // Two appends settled together still land in the one local segment, joined by single
        // spaces.
        model.appendLocalTranscription("second");
        model.appendLocalTranscription("third");
        settle();
        QCOMPARE(encode(model.speakerSegments()), QStringList{"local|first words second third"});
        QCOMPARE(model.transcriptionText(), QStringLiteral("first words second third"));
    }

    // Local text grows the local segment by itself only; the other speakers'
    // blocks are never copied into it.
    void localTextBesideOtherSpeakers()
    {
        TranscriptionViewModel model;
        model.appendLocalTranscription("mine");
        // There is no settle between the calls. The posts apply in order, so the local segment
        // exists first and Ana follows; in other the order is reversed.
        model.handleTranscription(payload(R"({"segments":[{"speaker":"Ana","text":"Hi"}]})"));
        model.appendLocalTranscription("more");
        settle();
        QCOMPARE(encode(model.speakerSegments()), (QStringList{"local|mine more", "Ana|Hi"}));
        QCOMPARE(model.transcriptionText(), QStringLiteral("mine more\n\nAna: Hi"));

        TranscriptionViewModel other;
        other.handleTranscription(payload(R"({"segments":[{"speaker":"Ana","text":"Hi"}]})"));
        other.appendLocalTranscription("mine");
        settle();
        QCOMPARE(encode(other.speakerSegments()), (QStringList{"Ana|Hi", "local|mine"}));
        QCOMPARE(other.transcriptionText(), QStringLiteral("Ana: Hi\n\nmine"));
    }

    // Posted work is applied later, in the order it was posted, from any thread.
    void postingOrder()
    {
        TranscriptionViewModel model;
        // The appends are posted from a second thread and take effect only when this thread runs
        // its event loop.
        QThread *thread = QThread::create([&model] {
            for (int i = 0; i < 50; ++i)
                model.appendLocalTranscription(QString::number(i));
        });
        thread->start();
        QVERIFY(thread->wait(5000));
        delete thread;
        // The clear and the last append are queued behind the thread's 50 appends, so after
        // settling they wipe those out and only "after" remains.
        model.clearTranscription();
        model.appendLocalTranscription("after");
        QCOMPARE(model.speakerSegments().size(), 0); // nothing applied yet
        settle();
        QCOMPARE(model.transcriptionText(), QStringLiteral("after"));
    }

    void clearing()
    {
        TranscriptionViewModel model;
        model.handleTranscription(payload(R"({"segments":[{"speaker":"Ana","text":"Hi"}]})"));
        settle();
        // The clear is posted as well, so the settle is needed before both the list and the text
        // read empty.
        model.clearTranscription();
        settle();
        QVERIFY(model.speakerSegments().isEmpty());
        QVERIFY(model.transcriptionText().isEmpty());
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, which the processEvents call in settle()
// requires.
QTEST_GUILESS_MAIN(TranscriptionViewModelTest)
#include "tst_transcriptionviewmodel.moc"
