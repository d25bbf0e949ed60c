/*
 * Implements the ChatFormat display rules as free functions with no shared state: each takes a
 * message id, a JSON value, a text or two instants and returns the string or small struct a chat
 * view shows. The text cutters rely on two local helpers that find grapheme-cluster boundaries
 * with QTextBoundaryFinder, so shortResult, authorInitial and preview never split what the user
 * sees as one character. bubbleKind and approvalPresentation both rest on the prefix test in
 * isAgentSuggestionId.
 */
#include "ui/chat/chatformat.h"

#include "agent/chatmessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace ChatFormat {

QString timeText(const QDateTime &instant, const QTimeZone &timeZone)
{
    // A fixed pattern, not the locale's: the digits and the 24-hour clock are the point.
    return QLocale::c().toString(instant.toTimeZone(timeZone), QStringLiteral("HH:mm"));
}

QString processingTimeText(const std::optional<double> &seconds)
{
    if (!seconds)
        return QString();
    // One decimal, rounded by the printf format: 3.14 gives "(3.1s)" and 0 gives "(0.0s)".
    return QLatin1Char('(') + QString::asprintf("%.1f", *seconds) + QStringLiteral("s)");
}

bool isAgentSuggestionId(const QString &messageId)
{
    return messageId.startsWith(ChatMessage::agentSuggestionPrefix);
}

BubbleKind bubbleKind(bool isFromUser, const QString &messageId)
{
    if (isFromUser)
        return BubbleKind::User;
    return isAgentSuggestionId(messageId) ? BubbleKind::Suggestion : BubbleKind::Assistant;
}

QString capitalizedWords(const QString &text)
{
    // The whole text is lowered first, so only a word's first character can end up upper case.
    // Only a plain space starts a word: "get-url" becomes "Get-url", not "Get-Url".
    QString result = text.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c == QLatin1Char(' ')) {
            wordStart = true;
            continue;
        }
        if (wordStart) {
            const QString upper = QString(c).toUpper();
            // A letter whose upper case is longer (ß -> SS) keeps its place.
            if (upper.size() == 1)
                result[i] = upper.at(0);
        }
        wordStart = false;
    }
    return result;
}

ToolPresentation toolPresentation(const QString &name)
{
    if (name == QLatin1String("brave_web_search"))
        return {QStringLiteral("magnifyingglass"), QStringLiteral("Web Search")};
    if (name == QLatin1String("brave_local_search"))
        return {QStringLiteral("location"), QStringLiteral("Local Search")};
    // Any other tool gets the wrench and its name with underscores as spaces, capitalized:
    // "read_file" gives "Read File".
    QString spaced = name;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    return {QStringLiteral("wrench"), capitalizedWords(spaced)};
}

QString valueDescription(const QJsonValue &value)
{
    QString text;
    switch (value.type()) {
    case QJsonValue::String: text = value.toString(); break;
    case QJsonValue::Bool: text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); break;
    case QJsonValue::Double: {
        // The 1e15 bound keeps the qint64 cast in range and the value exact, so 3.0 gives "3". Any
        // other number keeps 15 significant digits, so 2.5 gives "2.5".
        const double number = value.toDouble();
        // Whole numbers read without a fraction, as the agent wrote them.
        text = std::trunc(number) == number && std::abs(number) < 1e15 ? QString::number(qint64(number))
                                                                        : QString::number(number, 'g', 15);
        break;
    }
    case QJsonValue::Array:
        text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Object:
        text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined: text = QStringLiteral("null"); break;
    }
    // Keeps valueLimit UTF-16 units and then the ellipsis, so the result is at most 301 units. If
    // the last kept unit is a high surrogate, it is dropped so that no pair is cut in half.
    if (text.size() > valueLimit) {
        qsizetype cut = valueLimit;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QChar(0x2026);
    }
    return text;
}

QList<ArgumentLine> argumentLines(const QJsonObject &parameters)
{
    // toUcs4 compares whole code points. So "Zeta" sorts before "_id", and "_id" before "alpha".
    QStringList names = parameters.keys();
    // Code-point order: upper case before "_" before lower case.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    QList<ArgumentLine> lines;
    for (const QString &name : std::as_const(names))
        lines.append({name, valueDescription(parameters.value(name))});
    return lines;
}

namespace {
// The position after `count` grapheme clusters, or -1 when the text has no
// more than that. Only the start of the text is looked at, however long it is.
qsizetype graphemeBoundary(const QString &text, qsizetype count)
{
    // Even long clusters (family emoji) take fewer than 32 code units.
    const qsizetype window = std::min<qsizetype>(text.size(), count * 32 + 1);
    // Looks at no more than count*32+1 units, so the cost stays bounded however long the text is.
    // For a count of 100 that is 3201 units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
    qsizetype seen = 0;
    // Each boundary found counts one cluster. At the count-th one, a position short of the full
    // size means more text follows, so that position is the cut. A position equal to the size
    // means the text has exactly count clusters and is kept whole: "ab" with count 2 gives -1,
    // while "abc" with count 2 gives 2.
    while (finder.toNextBoundary() >= 0) {
        if (++seen == count)
            return finder.position() < text.size() ? finder.position() : -1;
    }
    return -1;
}

// The grapheme boundary at or before `position`, judged from its neighbourhood.
qsizetype boundaryAtOrBefore(const QString &text, qsizetype position)
{
    // Only 64 units on either side of the position are handed to the finder, so a cut deep in a
    // megabyte text costs the same as one near its start. Offsets are converted between the window
    // and the full text on the way in and out.
    const qsizetype from = std::max<qsizetype>(0, position - 64);
    const qsizetype to = std::min<qsizetype>(text.size(), position + 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    finder.setPosition(position - from);
    if (finder.isAtBoundary())
        return position;
    // When the finder finds no earlier boundary, the window's start is returned.
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? from : from + previous;
}
} // namespace

QString shortResult(const QString &result)
{
    // -1 means the text has no more than 100 clusters, so it is shown whole without "...".
    const qsizetype cut = graphemeBoundary(result, shortResultLength);
    return cut < 0 ? result : result.left(cut) + QStringLiteral("...");
}

TextPreview preview(const QString &text, qsizetype maxCharacters, qsizetype maxLines)
{
    TextPreview shown;
    // An empty text has 0 lines; otherwise a line is counted for each newline plus one. So "a\n"
    // counts 2 lines.
    shown.lineCount = text.isEmpty() ? 0 : text.count(QLatin1Char('\n')) + 1;
    qsizetype lineEnd = -1;
    // Here the text has at least maxLines newlines, so indexOf never returns -1. Each pass steps
    // just past the next break. With maxLines 2 and "a\nb\nc", the passes give 2 and then 4, and
    // stepping back gives 3, which keeps "a\nb".
    if (shown.lineCount > maxLines) {
        lineEnd = 0;
        for (qsizetype line = 0; line < maxLines; ++line)
            lineEnd = text.indexOf(QLatin1Char('\n'), lineEnd) + 1;
        --lineEnd; // before the line break
    }
    // Cutting by lines wins only when those lines fit within maxCharacters; otherwise the cut
    // falls at the character limit. A text within both limits is returned whole.
    const bool byLines = lineEnd >= 0 && lineEnd <= maxCharacters;
    if (!byLines && text.size() <= maxCharacters) {
        shown.text = text;
        return shown;
    }
    // Never inside a character the user sees as one.
    const qsizetype cut = boundaryAtOrBefore(text, byLines ? lineEnd : maxCharacters);
    shown.text = text.left(cut);
    shown.isTruncated = true;
    shown.note = byLines ? QStringLiteral("Showing the first %1 of %2 lines.").arg(maxLines).arg(shown.lineCount)
                         : QStringLiteral("Showing the first %1 of %2 characters.").arg(cut).arg(text.size());
    return shown;
}

QString relativeTime(const QDateTime &date, const QDateTime &now)
{
    // The age is measured in seconds. A future date gives a negative age, which reads "just now".
    // Each unit is truncated: 119 s gives "1m ago" and 7199 s gives "1h ago".
    const double age = date.msecsTo(now) / 1000.0;
    if (age < 60)
        return QStringLiteral("just now");
    if (age < 3600)
        return QString::number(qint64(age / 60)) + QStringLiteral("m ago");
    if (age < 86400)
        return QString::number(qint64(age / 3600)) + QStringLiteral("h ago");
    return QString::number(qint64(age / 86400)) + QStringLiteral("d ago");
}

QString authorInitial(const QString &author)
{
    if (author.isEmpty())
        return QString();
    const qsizetype cut = graphemeBoundary(author, 1);
    // The whole first cluster is upper-cased, so a letter with its combining mark stays together:
    // "émile" gives "É".
    return (cut < 0 ? author : author.left(cut)).toUpper();
}

QString countedTitle(const QString &title, qsizetype count)
{
    return title + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

ApprovalPresentation approvalPresentation(const QString &messageId)
{
    // Both branches fill the struct in its declared field order, from isSuggestion to approveText.
    if (isAgentSuggestionId(messageId)) {
        return {true,
                QStringLiteral("brain.head.profile.fill"),
                QStringLiteral("Agent Suggestion"),
                QStringLiteral("The AI agent suggests using this tool:"),
                QStringLiteral("Dismiss"),
                QStringLiteral("play.fill"),
                QStringLiteral("Execute")};
    }
    return {false,
            QStringLiteral("exclamationmark.triangle.fill"),
            QStringLiteral("Permission Required"),
            QStringLiteral("The AI wants to use the following tools:"),
            QStringLiteral("Deny"),
            QStringLiteral("checkmark"),
            QStringLiteral("Approve")};
}

} // namespace ChatFormat
