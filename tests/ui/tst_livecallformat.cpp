// The display rules of the live call screen: the call clock, priorities,
// topic importance, speakers, sentiment, documents and the export date.
#include <QRegularExpression>
#include <QtTest>
#include <cmath>
#include <limits>

#include "ui/livecall/livecallformat.h"
#include "ui/livecall/markdownexport.h"

using Tone = StatusColors::Tone;
// Registers the three enum types with the meta-type system so that QTest::addColumn and QFETCH can
// store them in the data rows. The same applies to the Priority and OverallSentiment lines that
// follow.
Q_DECLARE_METATYPE(Tone)
Q_DECLARE_METATYPE(ActionItem::Priority)
Q_DECLARE_METATYPE(Sentiment::OverallSentiment)

class LiveCallFormatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The clock truncates rather than rounds: 59 900 ms shows "00:59". Minutes never roll into an
    // hour field, so 75 min 3 s shows "75:03". The minute field grows past two digits when needed,
    // so 100 min and 999 ms shows "100:00".
    void formatDuration_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00";
        QTest::newRow("0.4 s") << qint64(400) << "00:00";
        QTest::newRow("59.9 s") << qint64(59900) << "00:59";
        QTest::newRow("one minute") << qint64(60000) << "01:00";
        QTest::newRow("62 min 3 s") << qint64((62 * 60 + 3) * 1000) << "62:03";
        QTest::newRow("over an hour, no hour field") << qint64((75 * 60 + 3) * 1000) << "75:03";
        QTest::newRow("over a hundred minutes") << qint64(100 * 60 * 1000 + 999) << "100:00";
        // The clock's last tick may still be older than the start.
        QTest::newRow("tick before the start") << qint64(-900) << "00:00";
        // Clamping holds for gaps of minutes as well. At -125 000 ms, more than two minutes before
        // the start, the clock still shows "00:00" and never a negative time.
        QTest::newRow("far before the start") << qint64(-125000) << "00:00";
    }
    void formatDuration()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        // The start is fixed in UTC and the end is built with addMSecs, so the result depends only
        // on the elapsed milliseconds and not on the machine's zone or date.
        const QDateTime start(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
        QCOMPARE(LiveCallFormat::formatDuration(start, start.addMSecs(elapsedMs)), text);
    }

    // Each of the three priorities maps to a label, an emoji marker and a colour tone. The marker
    // is compared as an exact string, so any change to the emoji breaks the row.
    void priorities_data()
    {
        QTest::addColumn<ActionItem::Priority>("priority");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<Tone>("tone");
        // High maps to red, medium to orange and low to green. The Actions tab test expects these
        // same tones on its cards.
        QTest::newRow("high") << ActionItem::Priority::high << "High" << "🔴" << Tone::Red;
        QTest::newRow("medium") << ActionItem::Priority::medium << "Medium" << "🟡" << Tone::Orange;
        QTest::newRow("low") << ActionItem::Priority::low << "Low" << "🟢" << Tone::Green;
    }
    void priorities()
    {
        QFETCH(ActionItem::Priority, priority);
        QFETCH(QString, label);
        QFETCH(QString, marker);
        QFETCH(Tone, tone);
        QCOMPARE(LiveCallFormat::priorityLabel(priority), label);
        QCOMPARE(LiveCallFormat::priorityMarker(priority), marker);
        QCOMPARE(LiveCallFormat::priorityTone(priority), tone);
    }

    // The thresholds are strict: red only above 0.7 and orange only above 0.4, so exactly 0.7 is
    // orange and exactly 0.4 is green. The percent is importance times 100 cut toward zero, so
    // 0.999 gives 99.
    void importance_data()
    {
        QTest::addColumn<double>("importance");
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<qint64>("percent");
        QTest::newRow("0.999") << 0.999 << Tone::Red << qint64(99);
        QTest::newRow("0.71") << 0.71 << Tone::Red << qint64(71);
        QTest::newRow("0.7 is not above 0.7") << 0.7 << Tone::Orange << qint64(70);
        QTest::newRow("0.41") << 0.41 << Tone::Orange << qint64(41);
        QTest::newRow("0.4 is not above 0.4") << 0.4 << Tone::Green << qint64(40);
        QTest::newRow("zero") << 0.0 << Tone::Green << qint64(0);
        // -0.015 times 100 is -1.5, and dropping the fraction gives -1 rather than -2. The cut is
        // toward zero, not a floor.
        QTest::newRow("fraction dropped toward zero") << -0.015 << Tone::Green << qint64(-1);
        // NaN fails both threshold comparisons, so it falls through to green. Its percent comes
        // out as 0 rather than an undefined conversion.
        QTest::newRow("not a number") << std::nan("") << Tone::Green << qint64(0);
        // 1e30 times 100 is far past the qint64 range. The percent saturates at the largest qint64
        // instead of overflowing, and infinity does the same. Both count as above 0.7, so both are
        // red.
        QTest::newRow("beyond 64 bits") << 1e30 << Tone::Red << std::numeric_limits<qint64>::max();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << Tone::Red
                                  << std::numeric_limits<qint64>::max();
    }
    void importance()
    {
        QFETCH(double, importance);
        QFETCH(Tone, tone);
        QFETCH(qint64, percent);
        QCOMPARE(LiveCallFormat::importanceTone(importance), tone);
        QCOMPARE(LiveCallFormat::importancePercent(importance), percent);
    }

    // Speakers sort into three outcomes. Only "unknown" and the empty string count as unnamed, and
    // the export shows "Speaker" for them. "user" and "you" take blue and "assistant" and "ai"
    // take green, matched without regard to case. Every other name is purple.
    void speakers_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("exported");
        QTest::addColumn<Tone>("dot");
        QTest::newRow("user") << "user" << true << "user" << Tone::Blue;
        // "YOU" in capitals still matches the blue group, while the exported name keeps the
        // letters exactly as given.
        QTest::newRow("You in capitals") << "YOU" << true << "YOU" << Tone::Blue;
        QTest::newRow("assistant") << "Assistant" << true << "Assistant" << Tone::Green;
        QTest::newRow("ai") << "AI" << true << "AI" << Tone::Green;
        QTest::newRow("local") << "local" << true << "local" << Tone::Purple;
        QTest::newRow("system") << "system" << true << "system" << Tone::Purple;
        QTest::newRow("a name") << "Dana" << true << "Dana" << Tone::Purple;
        QTest::newRow("unknown") << "unknown" << false << "Speaker" << Tone::Purple;
        QTest::newRow("empty") << "" << false << "Speaker" << Tone::Purple;
        // The name test is exact: only "unknown" in lower case hides a name.
        QTest::newRow("Unknown with a capital") << "Unknown" << true << "Unknown" << Tone::Purple;
        // "users" is purple because the match covers the whole string, not a prefix.
        QTest::newRow("a user who is not exactly user") << "users" << true << "users" << Tone::Purple;
    }
    void speakers()
    {
        QFETCH(QString, speaker);
        QFETCH(bool, named);
        QFETCH(QString, exported);
        QFETCH(Tone, dot);
        QCOMPARE(LiveCallFormat::isNamedSpeaker(speaker), named);
        QCOMPARE(LiveCallFormat::exportSpeakerName(speaker), exported);
        QCOMPARE(LiveCallFormat::speakerTone(speaker), dot);
    }

    // The score is a fraction shown as a whole percent, rounded to nearest: 0.456 becomes 45.6,
    // which shows as 46%, and 0.124 becomes 12.4, which shows as 12%.
    void sentiment_data()
    {
        QTest::addColumn<Sentiment::OverallSentiment>("overall");
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("scoreText");
        QTest::newRow("positive") << Sentiment::OverallSentiment::positive << 0.8 << "😊" << "Positive" << "Score: 80%";
        QTest::newRow("neutral, half") << Sentiment::OverallSentiment::neutral << 0.5 << "😐" << "Neutral" << "Score: 50%";
        QTest::newRow("negative, rounded up") << Sentiment::OverallSentiment::negative << 0.456 << "😞" << "Negative"
                                              << "Score: 46%";
        QTest::newRow("negative, rounded down") << Sentiment::OverallSentiment::negative << 0.124 << "😞"
                                                << "Negative" << "Score: 12%";
    }
    void sentiment()
    {
        QFETCH(Sentiment::OverallSentiment, overall);
        QFETCH(double, score);
        QFETCH(QString, symbol);
        QFETCH(QString, label);
        QFETCH(QString, scoreText);
        QCOMPARE(LiveCallFormat::sentimentSymbol(overall), symbol);
        QCOMPARE(LiveCallFormat::sentimentLabel(overall), label);
        QCOMPARE(LiveCallFormat::sentimentScoreText(score), scoreText);
    }

    // The file type is matched without regard to case ("pdf", "PDF", "Pdf"). jpg, jpeg, png and
    // gif share the photo icon. Unknown types such as "txt", and an empty type, fall back to the
    // same icon as pdf.
    void documents_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::newRow("pdf") << "pdf" << "doc.fill";
        QTest::newRow("PDF") << "PDF" << "doc.fill";
        QTest::newRow("Pdf") << "Pdf" << "doc.fill";
        QTest::newRow("JPG") << "JPG" << "photo.fill";
        QTest::newRow("jpeg") << "jpeg" << "photo.fill";
        QTest::newRow("png") << "png" << "photo.fill";
        QTest::newRow("gif") << "gif" << "photo.fill";
        QTest::newRow("docx") << "docx" << "doc.text.fill";
        QTest::newRow("xls") << "xls" << "tablecells.fill";
        QTest::newRow("pptx") << "pptx" << "rectangle.stack.fill";
        QTest::newRow("txt") << "txt" << "doc.fill";
        QTest::newRow("no type") << "" << "doc.fill";
    }
    void documents()
    {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QCOMPARE(LiveCallFormat::fileIcon(type), icon);
    }

    // Sizes use decimal units, 1000 bytes per KB. 123 456 bytes shows "123 KB". 999 500 rounds to
    // 1000 KB and so is shown as "1 MB". Anything from 1 to 999 bytes shows at least "1 KB", and
    // only 0 shows "Zero KB".
    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << "Zero KB";
        QTest::newRow("a few bytes") << qint64(12) << "1 KB";
        QTest::newRow("kilobytes") << qint64(123456) << "123 KB";
        QTest::newRow("just below a megabyte") << qint64(999499) << "999 KB";
        QTest::newRow("rounds to a megabyte") << qint64(999500) << "1 MB";
        QTest::newRow("megabytes") << qint64(1534000) << "1.5 MB";
        // The number of decimals follows the value: 1 534 000 shows one decimal ("1.5 MB") while 2
        // 250 000 000 keeps two ("2.25 GB").
        QTest::newRow("gigabytes") << qint64(2250000000) << "2.25 GB";
    }
    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The locale is fixed to US English so the decimal separator is "." whatever the machine's
        // locale is.
        QCOMPARE(LiveCallFormat::formattedSize(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    }

    // What the transcript list shows of a growing transcript.
    void transcriptWindow_data()
    {
        // lastEntries keeps at most transcriptWindow items from the end. The rows show a window of
        // ten: 25 items give items 16 to 25, and 3 items are all kept.
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("shown");
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("fewer than ten") << 3 << 1 << 3;
        QTest::newRow("exactly ten") << 10 << 1 << 10;
        QTest::newRow("twenty-five") << 25 << 16 << 10;
    }
    void transcriptWindow()
    {
        QFETCH(int, segments);
        QFETCH(int, first);
        QFETCH(int, shown);
        // Filling the list with 1..segments makes each value equal its position, so first and last
        // show exactly where the window starts and ends.
        QList<int> all;
        for (int i = 1; i <= segments; ++i)
            all.append(i);
        const QList<int> window = LiveCallFormat::lastEntries(all, LiveCallFormat::transcriptWindow);
        QCOMPARE(window.size(), shown);
        // first() and last() must not be called on an empty QList, so the "none" row checks only
        // the size.
        if (shown) {
            QCOMPARE(window.first(), first);
            QCOMPARE(window.last(), segments);
        }
    }

    // Text is unusable when it is empty or equals the placeholder exactly. The comparison is
    // case-sensitive, so "no summary available" in lower case counts as real text.
    void usableSummaryText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::newRow("an overview") << "Pricing call" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("the placeholder") << "No summary available" << false;
        QTest::newRow("the placeholder in other case") << "no summary available" << true;
    }
    void usableSummaryText()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QCOMPARE(LiveCallFormat::isUsableSummaryText(text), usable);
    }

    // Recent Activity lists what people said: the periodic summary's own
    // marker is not something anyone said, and must not push a line out.
    void recentActivity_data()
    {
        // The marker is removed before the last count entries are taken. The match ignores
        // surrounding whitespace but nothing else, so other case or a trailing period keeps the
        // line. When count exceeds what is left, everything left is returned.
        QTest::addColumn<QStringList>("transcriptions");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("shown");
        const QString marker = QStringLiteral("Periodic summary update");
        QTest::newRow("none") << QStringList() << 2 << QStringList();
        QTest::newRow("only the marker") << QStringList{marker, marker} << 2 << QStringList();
        QTest::newRow("marker last") << QStringList{"a", "b", marker} << 2 << QStringList{"a", "b"};
        QTest::newRow("marker between") << QStringList{"a", marker, "b", "c"} << 5 << QStringList{"a", "b", "c"};
        QTest::newRow("marker with spaces") << QStringList{"a", " " + marker + "\n"} << 2 << QStringList{"a"};
        QTest::newRow("said in other words") << QStringList{"periodic summary update", "Periodic summary update."} << 2
                                             << QStringList{"periodic summary update", "Periodic summary update."};
        // Because the marker is dropped first, the last two are "b" and "c", not "c" and the
        // marker.
        QTest::newRow("more than shown") << QStringList{"a", "b", "c", marker} << 2 << QStringList{"b", "c"};
    }
    void recentActivity()
    {
        QFETCH(QStringList, transcriptions);
        QFETCH(int, count);
        QFETCH(QStringList, shown);
        QCOMPARE(LiveCallFormat::recentActivity(transcriptions, count), shown);
    }

    // The singular is used only for exactly 1. Zero, 11, 21 and -1 all take the plural form passed
    // in.
    void countText_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "0 mentions";
        QTest::newRow("one") << qint64(1) << "1 mention";
        QTest::newRow("two") << qint64(2) << "2 mentions";
        QTest::newRow("eleven") << qint64(11) << "11 mentions";
        QTest::newRow("twenty-one") << qint64(21) << "21 mentions";
        QTest::newRow("minus one") << qint64(-1) << "-1 mentions";
    }
    void countText()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(LiveCallFormat::countText(count, QStringLiteral("mention"), QStringLiteral("mentions")), text);
    }

    // Medium date and short time, in the given zone and locale.
    void exportDate_data()
    {
        // Everything is formatted from one instant, 09:00 UTC. In January that is 10:00 in Berlin
        // (UTC+1), 4:00 AM in New York (UTC-5) and 09:00 in London. Each locale supplies its own
        // medium date pattern and 12- or 24-hour clock.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::newRow("US English, Berlin") << QLocale(QLocale::English, QLocale::UnitedStates)
                                            << QByteArray("Europe/Berlin") << "Jan 6, 2025, 10:00 AM";
        QTest::newRow("US English, New York") << QLocale(QLocale::English, QLocale::UnitedStates)
                                                          << QByteArray("America/New_York") << "Jan 6, 2025, 4:00 AM";
        QTest::newRow("British English") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                         << QByteArray("Europe/London") << "6 Jan 2025, 09:00";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QByteArray("Europe/Berlin")
                                << "6. Jan. 2025, 10:00";
    }
    void exportDate()
    {
        QFETCH(QLocale, locale);
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        const QDateTime instant(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
        // The zone is built from its IANA identifier, so the row depends on the platform's time
        // zone database.
        QCOMPARE(MarkdownExport::dateText(instant, locale, QTimeZone(zone)), text);
    }

    // Every locale: the weekday leaves with its own separator, and no
    // separator is left doubled, leading or trailing.
    void exportDateInEveryLocale()
    {
        // 6 January 2025 is a Monday. That is why dayName(1), Qt's Monday, below is the weekday
        // this text would otherwise contain.
        const QDateTime instant(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
        // Every locale Qt knows is listed, so a locale whose date pattern puts the weekday in an
        // unusual place is still covered.
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // This guards against a build with little locale data, where the loop would pass without
        // checking anything.
        QVERIFY(locales.size() > 300);
        // Matches two separators in a row, with optional whitespace between them. The set covers
        // the ASCII comma and comma forms from other scripts, which is how a removed weekday
        // leaves a doubled separator.
        static const QRegularExpression doubled(QStringLiteral("[,،，、፣]\\s*[,،，、፣]"));
        QStringList wrong;
        for (const QLocale &locale : locales) {
            const QString text = MarkdownExport::dateText(instant, locale, QTimeZone::utc());
            const QString weekday = locale.dayName(1, QLocale::LongFormat);
            // The year is formatted by the locale itself, so locales with native digits are
            // checked against their own digits.
            const QString year = locale.toString(QDate(2025, 1, 6), QStringLiteral("yyyy"));
            // A text is bad if it has any of these faults: a doubled separator, empty text, a
            // leading space or punctuation mark, a trailing space or comma, the weekday still
            // present, the year missing, or two spaces in a row. Weekday names of two characters
            // or fewer are not searched for.
            const bool bad = text.contains(doubled) || text.isEmpty() || text.front().isSpace()
                             || text.front().isPunct() || text.back().isSpace() || text.back() == QLatin1Char(',')
                             || (weekday.size() > 2 && text.contains(weekday, Qt::CaseInsensitive))
                             || !text.contains(year) || text.contains(QStringLiteral("  "));
            // Failures are collected instead of stopping at the first, so one run lists every
            // faulty locale with its text.
            if (bad)
                wrong << locale.name() + QStringLiteral(": ") + text;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("\n"))));
    }

    // These locales have distinct date orders: Hungarian puts the year first with dotted
    // abbreviations, Spanish joins parts with "de", and Japanese uses suffixed numerals. The date
    // and time are still joined by ", ". The zone is UTC, so the time is 9:00.
    void exportDateWithoutTheWeekday_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("Hungarian") << QLocale(QLocale::Hungarian, QLocale::Hungary) << "2025. jan. 6., 9:00";
        QTest::newRow("Spanish") << QLocale(QLocale::Spanish, QLocale::Spain) << "6 de ene de 2025, 9:00";
        QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << "2025年1月6日, 9:00";
    }
    void exportDateWithoutTheWeekday()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        const QDateTime instant(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
        QCOMPARE(MarkdownExport::dateText(instant, locale, QTimeZone::utc()), text);
    }

    // Outside text keeps its own Markdown; only what would change the
    // document's structure is escaped: a block begun at a line start, HTML
    // outside code spans and autolinks, a backtick left open.
    void escapeStructure_data()
    {
        // indent is put after each line break the text carries. startsLine chooses whether the
        // text opens a block or follows a label on the same line; only in the first case can its
        // first line become a heading or quote.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("indent");
        QTest::addColumn<bool>("startsLine");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "Renewal in Q3, 12% off. Done." << "" << true << "Renewal in Q3, 12% off. Done.";
        QTest::newRow("inline Markdown stays") << "a *b* _c_ `d` ~e~ **12%** [y](http://e) AT&T &amp; a | b \\ c" << ""
                                              << true << "a *b* _c_ `d` ~e~ **12%** [y](http://e) AT&T &amp; a | b \\ c";
        QTest::newRow("heading at a line start") << "# Second title" << "" << true << "\\# Second title";
        // After a label, "# urgent" is not at a line start, so it stays as it is.
        QTest::newRow("heading after a label") << "# urgent" << "" << false << "# urgent";
        // A '#' not followed by a space does not make a heading, so a hashtag is left alone.
        QTest::newRow("hashtag") << "#renewal" << "" << true << "#renewal";
        // Leading spaces still allow a heading. The backslash goes before the first '#' and the
        // spaces are kept.
        QTest::newRow("indented heading") << "  ## Deep" << "" << true << "  \\## Deep";
        QTest::newRow("quote") << "> quoted" << "" << true << "\\> quoted";
        // The first line follows a label and stays as it is. Each later line opening with "-", "+"
        // or "*" and a space gets its marker escaped.
        QTest::newRow("list items") << "x\n- one\n+ two\n* three" << "" << false << "x\n\\- one\n\\+ two\n\\* three";
        // The ordered-list marker "2." is escaped at its dot. The three-space indent is put after
        // the line break, before the escaped marker.
        QTest::newRow("numbered item") << "Call Dana\n2. **Fake item**" << "   " << false
                                       << "Call Dana\n   2\\. **Fake item**";
        // "2025.5" has no space after the dot and "12 seats" has no dot, so neither could open a
        // list item and nothing is escaped.
        QTest::newRow("number in a sentence") << "Revenue\n2025.5 was our year\n12 seats" << "" << false
                                              << "Revenue\n2025.5 was our year\n12 seats";
        QTest::newRow("number starting a line") << "Revenue\n2025. was our year" << "" << false
                                                << "Revenue\n2025\\. was our year";
        // Setext underlines ("===", "--") and thematic breaks ("***", "_ _ _") are each escaped at
        // their first character.
        QTest::newRow("setext underlines and breaks") << "Title\n===\nNext\n--\n***\n_ _ _" << "" << false
                                                      << "Title\n\\===\nNext\n\\--\n\\***\n\\_ _ _";
        // The rest of an escaped fence is an open code span otherwise.
        QTest::newRow("code fence") << "x\n```\n~~~" << "" << false << "x\n\\`\\`\\`\n\\~~~";
        // A link reference definition is escaped at its opening bracket. The rest of the line
        // stays as written.
        QTest::newRow("link definition") << "x\n[ref]: http://x" << "" << false << "x\n\\[ref]: http://x";
        // A '<' that could begin HTML (a tag, a comment, a closing tag, or "a<b") is escaped
        // wherever it stands. "<3" is left alone because a digit cannot begin a tag.
        QTest::newRow("html anywhere") << "ok <img src=x> <!-- </div> a<b <3" << "" << false
                                       << "ok \\<img src=x> \\<!-- \\</div> a\\<b <3";
        // Code spans and autolinks hold no HTML: nothing in them is escaped.
        QTest::newRow("code spans") << "use `<div>` or ``a ` <b>``" << "" << false << "use `<div>` or ``a ` <b>``";
        // The code span runs across the line break, so its "<div>" is not escaped. The indent is
        // still put after the break inside the span.
        QTest::newRow("code span over lines") << "`a\n<div>` b" << "  " << false << "`a\n  <div>` b";
        // Scheme autolinks and email autolinks are kept as they are, with their '<' unescaped.
        QTest::newRow("autolinks") << "<https://e.com/a?b=1&c> or <dana@example.com>\n<mailto:x@e.com>" << "" << true
                                   << "<https://e.com/a?b=1&c> or <dana@example.com>\n<mailto:x@e.com>";
        QTest::newRow("not autolinks") << "<a:b> <https://e.com x> <@e.com> <d@-e.com>" << "" << false
                                       << "\\<a:b> \\<https://e.com x> <@e.com> \\<d@-e.com>";
        // A backtick that closes nothing would pair with one of the text after it.
        QTest::newRow("open backticks") << "a ` <div> `` b" << "" << false << "a \\` \\<div> \\`\\` b";
        // A blank line ends the paragraph, so the opening backtick never closes. Both backticks
        // and the "<b>" after them are escaped.
        QTest::newRow("a code span ends its paragraph") << "`a\n\n<b>`" << "" << false << "\\`a\n\n\\<b>\\`";
        // The escaped backtick opens no span, so "<div>" is outside code and escaped, and the lone
        // backtick after it is escaped too.
        QTest::newRow("escaped backtick opens nothing") << "\\`<div>`" << "" << false << "\\`\\<div>\\`";
        // "\<b>" is already escaped and is left alone. In "\\<i>" the two backslashes are a
        // literal backslash, so the '<' is still live and gets one more backslash.
        QTest::newRow("escaped bracket stays one") << "a \\<b> \\\\<i>" << "" << false << "a \\<b> \\\\\\<i>";
        // CRLF and a lone CR both become LF. The indent follows every line break except where the
        // line is empty, so the blank line stays empty.
        QTest::newRow("line breaks") << "one\r\ntwo\rthree\n\nfour" << "  " << false << "one\n  two\n  three\n\n  four";
    }
    void escapeStructure()
    {
        QFETCH(QString, text);
        QFETCH(QString, indent);
        QFETCH(bool, startsLine);
        QFETCH(QString, escaped);
        // The bool column selects between the two TextStart values.
        QCOMPARE(MarkdownExport::escapeStructure(text, indent,
                                                 startsLine ? MarkdownExport::TextStart::BlockStart
                                                            : MarkdownExport::TextStart::AfterLabel),
                 escaped);
    }
};

// This suite needs no GUI, so it runs on a core application only.
QTEST_GUILESS_MAIN(LiveCallFormatTest)
#include "tst_livecallformat.moc"
