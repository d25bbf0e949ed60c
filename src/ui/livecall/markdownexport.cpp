#include "ui/livecall/markdownexport.h"

#include "platform/clock.h"
#include "session/summarymodel.h"
#include "ui/chat/chatformat.h"
#include "ui/livecall/livecallformat.h"

#include <algorithm>
#include <vector>


namespace MarkdownExport {

namespace {
// One piece of a date format: a field (a run of one pattern letter), a quoted
// literal, or the plain text between them.
struct FormatPart {
    enum Kind { Field, Literal, Text } kind;
    QString text;
};

QList<FormatPart> splitFormat(const QString &format)
{
    QList<FormatPart> parts;
    auto append = [&](FormatPart::Kind kind, const QString &text) {
        if (kind == FormatPart::Text && !parts.isEmpty() && parts.last().kind == FormatPart::Text)
            parts.last().text += text;
        else
            parts.append({kind, text});
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            qsizetype end = i + 1;
            // '' inside quotes is a quote character; a lone '' is one too.
            while (end < format.size()) {
                if (format.at(end) == QLatin1Char('\'')) {
                    if (end + 1 < format.size() && format.at(end + 1) == QLatin1Char('\'')) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            append(FormatPart::Literal, format.mid(i, end + 1 - i));
            i = end + 1;
        } else if (c.isLetter() && c.unicode() < 128) {
            qsizetype end = i;
            while (end < format.size() && format.at(end) == c)
                ++end;
            append(FormatPart::Field, format.mid(i, end - i));
            i = end;
        } else {
            append(FormatPart::Text, QString(c));
            ++i;
        }
    }
    return parts;
}

bool isWeekday(const FormatPart &part)
{
    return part.kind == FormatPart::Field && part.text.startsWith(QLatin1String("ddd"));
}

// Blanks and the commas of the scripts Qt's date formats use (Latin, Arabic,
// full-width, ideographic, Ethiopic).
bool isDateSeparator(QChar c)
{
    return c.isSpace() || c == QLatin1Char(',') || c == QChar(0x060C) || c == QChar(0xFF0C) || c == QChar(0x3001)
           || c == QChar(0x1363);
}

// The text that joined the weekday to the rest loses its commas and spaces
// on the weekday's side, keeping what belongs to the neighbouring field (the
// full stop of "6." in "2025. jan. 6., hétfő").
QString trimJoint(QString text, bool atEnd)
{
    if (atEnd) {
        while (!text.isEmpty() && isDateSeparator(text.back()))
            text.chop(1);
    } else {
        while (!text.isEmpty() && isDateSeparator(text.front()))
            text.remove(0, 1);
    }
    return text;
}

// Qt knows a long and a short date; the medium one is the long one without
// the weekday and with the month abbreviated ("Jan 6, 2025", "6. Jan. 2025").
// The weekday goes with the separator that tied it to its neighbour, and only
// that: cutting a fixed pattern out left "6.," before the time in Hungarian.
QString mediumDateFormat(const QLocale &locale)
{
    QList<FormatPart> parts = splitFormat(locale.dateFormat(QLocale::LongFormat));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!isWeekday(parts.at(i)))
            continue;
        const bool textBefore = i > 0 && parts.at(i - 1).kind == FormatPart::Text;
        const bool textAfter = i + 1 < parts.size() && parts.at(i + 1).kind == FormatPart::Text;
        const bool fieldBefore = i > (textBefore ? 1 : 0);
        const bool fieldAfter = i + (textAfter ? 2 : 1) < parts.size();
        if (fieldBefore && fieldAfter) {
            // Between two parts: keep the text before the weekday, drop the one after.
            if (textAfter)
                parts.removeAt(i + 1);
            parts.removeAt(i);
        } else if (fieldAfter) {
            // First: the text after it goes with it, except what is not a separator.
            if (textAfter) {
                parts[i + 1].text = trimJoint(parts.at(i + 1).text, false);
                if (parts.at(i + 1).text.isEmpty())
                    parts.removeAt(i + 1);
            }
            parts.removeAt(i);
        } else {
            if (textBefore) {
                parts[i - 1].text = trimJoint(parts.at(i - 1).text, true);
                if (parts.at(i - 1).text.isEmpty()) {
                    parts.removeAt(i - 1);
                    --i;
                }
            }
            parts.removeAt(i);
        }
        --i;
    }
    QString format;
    for (const FormatPart &part : std::as_const(parts))
        format += part.kind == FormatPart::Field && part.text == QLatin1String("MMMM") ? QStringLiteral("MMM") : part.text;
    return format.trimmed();
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Every character of the line, blanks aside, is `c`; at least `least` of them.
bool onlyOf(QStringView line, QChar c, int least)
{
    int count = 0;
    for (const QChar x : line) {
        if (x == c)
            ++count;
        else if (!isBlank(x))
            return false;
    }
    return count >= least;
}

// Where a line that starts a line of the document would begin a block of its
// own: the position of the character to escape, or -1.
qsizetype blockStart(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && isBlank(line.at(start)))
        ++start;
    const QStringView rest = line.mid(start);
    if (rest.isEmpty())
        return -1;
    const QChar first = rest.at(0);
    auto endsMarker = [&](qsizetype at) { return at >= rest.size() || isBlank(rest.at(at)); };
    switch (first.unicode()) {
    case '#': {
        qsizetype level = 0;
        while (level < rest.size() && rest.at(level) == QLatin1Char('#'))
            ++level;
        return level <= 6 && endsMarker(level) ? start : -1;
    }
    case '>':
        return start;
    case '-':
    case '+':
    case '*':
    case '_':
    case '=': {
        const bool listItem = first != QLatin1Char('_') && first != QLatin1Char('=') && endsMarker(1);
        const bool thematicBreak = first != QLatin1Char('+') && first != QLatin1Char('=') && onlyOf(rest, first, 3);
        const QStringView run = rest.trimmed();
        const bool underline = (first == QLatin1Char('=') || first == QLatin1Char('-'))
                               && std::all_of(run.begin(), run.end(), [first](QChar c) { return c == first; });
        return listItem || thematicBreak || underline ? start : -1;
    }
    case '`':
    case '~':
        return rest.startsWith(QString(3, first)) ? start : -1;
    case '[':
        // A link reference definition: the line vanishes from the rendering.
        return rest.contains(QLatin1String("]:")) ? start : -1;
    default:
        break;
    }
    if (first.isDigit()) {
        qsizetype end = 0;
        while (end < rest.size() && rest.at(end).isDigit() && end < 10)
            ++end;
        if (end < rest.size() && (rest.at(end) == QLatin1Char('.') || rest.at(end) == QLatin1Char(')'))
            && endsMarker(end + 1))
            return start + end;
    }
    return -1;
}

// "<div", "</p", "<!--", "<?": the start of HTML, which may hide what follows.
bool opensHtml(QStringView text, qsizetype at)
{
    if (at + 1 >= text.size())
        return false;
    const QChar next = text.at(at + 1);
    return (next.unicode() < 128 && next.isLetter()) || next == QLatin1Char('/') || next == QLatin1Char('!')
           || next == QLatin1Char('?');
}

bool isAsciiAlphanumeric(QChar c)
{
    return c.unicode() < 128 && c.isLetterOrNumber();
}

// What a backslash escapes in Markdown.
bool isAsciiPunctuation(QChar c)
{
    return c.unicode() < 128 && QStringView(u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").contains(c);
}

// The length of the autolink that begins at `at` ("<https://…>",
// "<dana@example.com>"), or 0. It holds no space and ends on its line, and
// what it holds is no HTML.
qsizetype autolinkLength(QStringView text, qsizetype at)
{
    const qsizetype size = text.size();
    // A scheme of 2 to 32 characters, a colon, then anything but controls, spaces and angle brackets.
    qsizetype i = at + 1;
    if (i < size && text.at(i).unicode() < 128 && text.at(i).isLetter()) {
        qsizetype j = i + 1;
        while (j < size && (isAsciiAlphanumeric(text.at(j)) || QStringView(u"+.-").contains(text.at(j))))
            ++j;
        if (j - i >= 2 && j - i <= 32 && j < size && text.at(j) == QLatin1Char(':')) {
            ++j;
            while (j < size && text.at(j).unicode() > 0x20 && text.at(j).unicode() != 0x7f
                   && text.at(j) != QLatin1Char('<') && text.at(j) != QLatin1Char('>'))
                ++j;
            if (j < size && text.at(j) == QLatin1Char('>'))
                return j - at + 1;
        }
    }
    // An address: its local part, "@", and labels of letters, digits and inner hyphens.
    i = at + 1;
    while (i < size && (isAsciiAlphanumeric(text.at(i)) || QStringView(u"!#$%&'*+/=?^_`{|}~.-").contains(text.at(i))))
        ++i;
    if (i == at + 1 || i >= size || text.at(i) != QLatin1Char('@'))
        return 0;
    ++i;
    for (;;) {
        const qsizetype label = i;
        while (i < size && i - label < 63 && (isAsciiAlphanumeric(text.at(i)) || text.at(i) == QLatin1Char('-')))
            ++i;
        if (i == label || !isAsciiAlphanumeric(text.at(label)) || !isAsciiAlphanumeric(text.at(i - 1)))
            return 0;
        if (i < size && text.at(i) == QLatin1Char('.')) {
            ++i;
            continue;
        }
        break;
    }
    return i < size && text.at(i) == QLatin1Char('>') ? i - at + 1 : 0;
}

// One past the code span whose opening run of `run` backticks begins at
// `at`: the next run of exactly as many closes it. -1 when none does.
qsizetype codeSpanEnd(QStringView text, qsizetype at, qsizetype run)
{
    qsizetype i = at + run;
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('`')) {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        while (i < text.size() && text.at(i) == QLatin1Char('`'))
            ++i;
        if (i - begin == run)
            return i;
    }
    return -1;
}

// Marks in `escape` (by position in the text, from `base`) what of one
// paragraph's inline text needs a backslash: the start of HTML, and
// backticks that close no code span, which a code span of the text after
// would pair with. Code spans and autolinks are left as they are: nothing
// in them is Markdown or HTML. A character escaped already (`escape` set,
// or a backslash before it) opens nothing.
void escapeInline(QStringView paragraph, qsizetype base, std::vector<bool> &escape)
{
    const qsizetype size = paragraph.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = paragraph.at(i);
        if (escape[size_t(base + i)]) {
            ++i;
        } else if (c == QLatin1Char('\\') && i + 1 < size && isAsciiPunctuation(paragraph.at(i + 1))) {
            i += 2;
        } else if (c == QLatin1Char('`')) {
            qsizetype run = 0;
            while (i + run < size && paragraph.at(i + run) == QLatin1Char('`'))
                ++run;
            const qsizetype end = codeSpanEnd(paragraph, i, run);
            if (end >= 0) {
                i = end;
            } else {
                for (qsizetype k = i; k < i + run; ++k)
                    escape[size_t(base + k)] = true;
                i += run;
            }
        } else if (c == QLatin1Char('<')) {
            if (const qsizetype link = autolinkLength(paragraph, i)) {
                i += link;
            } else {
                if (opensHtml(paragraph, i))
                    escape[size_t(base + i)] = true;
                ++i;
            }
        } else {
            ++i;
        }
    }
}

bool isBlankLine(QStringView line)
{
    return std::all_of(line.begin(), line.end(), isBlank);
}
} // namespace

QString escapeStructure(const QString &text, const QString &continuationIndent, TextStart start)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QList<QStringView> lines = QStringView(normalised).split(QLatin1Char('\n'));

    // Blocks first, as a reader of Markdown takes them: the marker of a line
    // that would begin a block of its own.
    std::vector<bool> escape(size_t(normalised.size()), false);
    std::vector<qsizetype> lineStart(size_t(lines.size()));
    std::vector<bool> beginsBlock(size_t(lines.size()), false);
    qsizetype offset = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        lineStart[size_t(i)] = offset;
        const qsizetype marker = i > 0 || start == TextStart::BlockStart ? blockStart(lines.at(i)) : -1;
        if (marker >= 0) {
            escape[size_t(offset + marker)] = true;
            beginsBlock[size_t(i)] = true;
        }
        offset += lines.at(i).size() + 1;
    }
    // Then the inline text of each paragraph, which a blank line or a line
    // that would begin a block ends: a code span reaches no further.
    for (qsizetype i = 0; i < lines.size();) {
        if (isBlankLine(lines.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < lines.size() && !isBlankLine(lines.at(end)) && !beginsBlock[size_t(end)])
            ++end;
        const qsizetype from = lineStart[size_t(i)];
        const qsizetype to = lineStart[size_t(end - 1)] + lines.at(end - 1).size();
        escapeInline(QStringView(normalised).mid(from, to - from), from, escape);
        i = end;
    }

    QString escaped;
    escaped.reserve(normalised.size() + 16);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            escaped += QLatin1Char('\n');
            if (!lines.at(i).isEmpty())
                escaped += continuationIndent;
        }
        const QStringView line = lines.at(i);
        for (qsizetype k = 0; k < line.size(); ++k) {
            if (escape[size_t(lineStart[size_t(i)] + k)])
                escaped += QLatin1Char('\\');
            escaped += line.at(k);
        }
    }
    return escaped;
}

QString dateText(const QDateTime &instant, const QLocale &locale, const QTimeZone &timeZone)
{
    const QDateTime local = instant.toTimeZone(timeZone);
    return locale.toString(local, mediumDateFormat(locale) + QStringLiteral(", ")
                                      + locale.timeFormat(QLocale::ShortFormat));
}

QString Stamp::now() const
{
    const QDateTime instant = clock ? clock->now() : QDateTime::currentDateTimeUtc();
    return dateText(instant, locale, timeZone);
}

QString summary(const SummaryModel &model, const QString &exported)
{
    QString document;
    document += QStringLiteral("# Zudi Summary\n\n");
    document += QStringLiteral("**Exported:** ") + exported + QLatin1Char('\n');
    document += QStringLiteral("**Duration:** ") + escapeStructure(model.durationText()) + QLatin1Char('\n');
    document += QStringLiteral("**Confidence:** ") + model.confidenceText() + QStringLiteral("\n\n");

    const QString overview = model.summaryText();
    if (LiveCallFormat::isUsableSummaryText(overview))
        document += QStringLiteral("## Overview\n\n") + escapeStructure(overview, QString(), TextStart::BlockStart)
                    + QStringLiteral("\n\n");

    const QStringList points = model.summaryPoints();
    if (!points.isEmpty()) {
        document += QStringLiteral("## Key Points\n\n");
        for (qsizetype i = 0; i < points.size(); ++i)
            document += QString::number(i + 1) + QStringLiteral(". ")
                        + escapeStructure(points.at(i), QStringLiteral("   "), TextStart::BlockStart)
                        + QLatin1Char('\n');
        document += QLatin1Char('\n');
    }

    const QStringList recent =
        LiveCallFormat::recentActivity(model.recentTranscriptions(), LiveCallFormat::recentActivityExported);
    if (!recent.isEmpty()) {
        document += QStringLiteral("## Recent Activity\n\n");
        for (const QString &entry : recent)
            document += QStringLiteral("- ") + escapeStructure(entry, QStringLiteral("  "), TextStart::BlockStart)
                        + QLatin1Char('\n');
        document += QLatin1Char('\n');
    }
    return document;
}

QString transcript(const QList<TranscriptionSegment> &segments, const QString &exported)
{
    QString document;
    document += QStringLiteral("# Live Transcription\n\n");
    document += QStringLiteral("**Exported:** ") + exported + QStringLiteral("\n\n");
    for (const TranscriptionSegment &segment : segments) {
        document += QStringLiteral("**") + escapeStructure(LiveCallFormat::exportSpeakerName(segment.speaker))
                    + QStringLiteral(":** ") + escapeStructure(segment.text) + QStringLiteral("\n\n");
    }
    return document;
}

QString actionItems(const QList<ActionItem> &items, const QString &durationText, const QString &exported)
{
    QString document;
    document += QStringLiteral("# Action Items\n\n");
    document += QStringLiteral("**Exported:** ") + exported + QLatin1Char('\n');
    document += QStringLiteral("**Zudi Duration:** ") + escapeStructure(durationText) + QStringLiteral("\n\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ActionItem &item = items.at(i);
        document += QString::number(i + 1) + QStringLiteral(". **") + escapeStructure(item.description, QStringLiteral("   "))
                    + QStringLiteral("**\n");
        document += QStringLiteral("   - Priority: ") + LiveCallFormat::priorityLabel(item.priority) + QStringLiteral(" (")
                    + LiveCallFormat::priorityMarker(item.priority) + QStringLiteral(")\n");
        if (item.assignee)
            document += QStringLiteral("   - Assignee: ") + escapeStructure(*item.assignee, QStringLiteral("     ")) + QLatin1Char('\n');
        if (item.deadline)
            document += QStringLiteral("   - Deadline: ") + escapeStructure(*item.deadline, QStringLiteral("     ")) + QLatin1Char('\n');
        document += QLatin1Char('\n');
    }
    document += QStringLiteral("---\n");
    document += QStringLiteral("*Total action items: ") + QString::number(items.size()) + QStringLiteral("*\n");
    return document;
}

QString conversation(const QList<ChatMessage> &messages, const std::optional<QDateTime> &liveCallStart,
                     const QDateTime &now, const QLocale &locale, const QTimeZone &timeZone)
{
    QString document = QStringLiteral("# Chat Conversation\n\n");
    if (liveCallStart) {
        document += QStringLiteral("**Zudi started:** ") + dateText(*liveCallStart, locale, timeZone) + QLatin1Char('\n');
        document += QStringLiteral("**Duration:** ") + LiveCallFormat::formatDuration(*liveCallStart, now)
                    + QStringLiteral("\n\n");
    }
    for (const ChatMessage &message : messages) {
        if (message.isLoading)
            continue;
        document += QStringLiteral("**") + (message.isFromUser ? QStringLiteral("You") : QStringLiteral("AI Assistant"))
                    + QStringLiteral("** (") + ChatFormat::timeText(message.timestamp, timeZone)
                    + QStringLiteral(")  \n");
        document += message.content + QStringLiteral("\n\n");
        if (message.toolResults && !message.toolResults->isEmpty()) {
            document += QStringLiteral("*Tool Results:*\n");
            for (const ToolResult &result : *message.toolResults) {
                document += QStringLiteral("- ") + (result.success ? QStringLiteral("✅") : QStringLiteral("❌"))
                            + QLatin1Char(' ') + result.result + QLatin1Char('\n');
            }
            document += QLatin1Char('\n');
        }
    }
    return document;
}

} // namespace MarkdownExport
