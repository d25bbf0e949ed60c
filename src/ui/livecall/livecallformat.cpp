/*
 * Implements the display rules of the live call screen as free functions with no state of their
 * own. They map call data such as durations, priorities, importances, speakers, sentiment, file
 * types and sizes to text, symbols and status tones, so that every view and export reads the same
 * values the same way.
 */
#include "ui/livecall/livecallformat.h"

#include "session/summarymodel.h"

#include <cmath>
#include <limits>

namespace LiveCallFormat {

QString formatDuration(const QDateTime &from, const QDateTime &to)
{
    // Whole seconds, truncated toward zero.
    const qint64 seconds = std::max<qint64>(0, from.msecsTo(to) / 1000);
    // For example, 4 503 500 ms gives 4503 s, which is 75 minutes and 3 seconds and reads "75:03";
    // a minute count above 99 widens the field beyond two digits.
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds - minutes * 60;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

QString liveStateText(bool paused)
{
    return paused ? QStringLiteral("Paused") : QStringLiteral("Live");
}

StatusColors::Tone liveStateTone(bool paused)
{
    return paused ? StatusColors::Tone::Orange : StatusColors::Tone::Green;
}

QString priorityLabel(ActionItem::Priority priority)
{
    // Each switch's trailing return covers a value outside the enum: an empty string here and the
    // gray tone in priorityTone.
    switch (priority) {
    case ActionItem::Priority::high: return QStringLiteral("High");
    case ActionItem::Priority::medium: return QStringLiteral("Medium");
    case ActionItem::Priority::low: return QStringLiteral("Low");
    }
    return QString();
}

QString priorityMarker(ActionItem::Priority priority)
{
    switch (priority) {
    case ActionItem::Priority::high: return QStringLiteral("🔴");
    case ActionItem::Priority::medium: return QStringLiteral("🟡");
    case ActionItem::Priority::low: return QStringLiteral("🟢");
    }
    return QString();
}

StatusColors::Tone priorityTone(ActionItem::Priority priority)
{
    switch (priority) {
    case ActionItem::Priority::high: return StatusColors::Tone::Red;
    case ActionItem::Priority::medium: return StatusColors::Tone::Orange;
    case ActionItem::Priority::low: return StatusColors::Tone::Green;
    }
    return StatusColors::Tone::Gray;
}

StatusColors::Tone importanceTone(double importance)
{
    // The comparisons are strict: exactly 0.7 is orange and exactly 0.4 is green.
    if (importance > 0.7)
        return StatusColors::Tone::Red;
    if (importance > 0.4)
        return StatusColors::Tone::Orange;
    return StatusColors::Tone::Green;
}

qint64 importancePercent(double importance)
{
    // Truncation drops the fraction toward zero: 0.567 gives 56, and -0.015 gives -1.
    const double percent = std::trunc(importance * 100.0);
    if (std::isnan(percent))
        return 0;
    // 2^63 is the first double past the range.
    constexpr double limit = 9223372036854775808.0;
    // The range checks come before the cast because converting an out-of-range double to an
    // integer is undefined behaviour.
    if (percent >= limit)
        return std::numeric_limits<qint64>::max();
    if (percent < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(percent);
}

bool isNamedSpeaker(const QString &speaker)
{
    // The match is case-sensitive, so "Unknown" counts as a named speaker, unlike the
    // case-insensitive speakerTone below.
    return !speaker.isEmpty() && speaker != QLatin1String("unknown");
}

QString exportSpeakerName(const QString &speaker)
{
    return isNamedSpeaker(speaker) ? speaker : QStringLiteral("Speaker");
}

StatusColors::Tone speakerTone(const QString &speaker)
{
    const QString lower = speaker.toLower();
    if (lower == QLatin1String("user") || lower == QLatin1String("you"))
        return StatusColors::Tone::Blue;
    if (lower == QLatin1String("assistant") || lower == QLatin1String("ai"))
        return StatusColors::Tone::Green;
    return StatusColors::Tone::Purple;
}

QString sentimentSymbol(Sentiment::OverallSentiment overall)
{
    switch (overall) {
    case Sentiment::OverallSentiment::positive: return QStringLiteral("😊");
    case Sentiment::OverallSentiment::neutral: return QStringLiteral("😐");
    case Sentiment::OverallSentiment::negative: return QStringLiteral("😞");
    }
    return QString();
}

QString sentimentLabel(Sentiment::OverallSentiment overall)
{
    switch (overall) {
    case Sentiment::OverallSentiment::positive: return QStringLiteral("Positive");
    case Sentiment::OverallSentiment::neutral: return QStringLiteral("Neutral");
    case Sentiment::OverallSentiment::negative: return QStringLiteral("Negative");
    }
    return QString();
}

QString sentimentScoreText(double score)
{
    // "%.0f" rounds to the nearest whole number: 0.456 gives 45.6, which reads "Score: 46%".
    return QStringLiteral("Score: ") + QString::asprintf("%.0f", score * 100.0) + QLatin1Char('%');
}

QString fileIcon(const QString &type)
{
    const QString lower = type.toLower();
    if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg") || lower == QLatin1String("png")
        || lower == QLatin1String("gif"))
        return QStringLiteral("photo.fill");
    if (lower == QLatin1String("doc") || lower == QLatin1String("docx"))
        return QStringLiteral("doc.text.fill");
    if (lower == QLatin1String("xls") || lower == QLatin1String("xlsx"))
        return QStringLiteral("tablecells.fill");
    if (lower == QLatin1String("ppt") || lower == QLatin1String("pptx"))
        return QStringLiteral("rectangle.stack.fill");
    return QStringLiteral("doc.fill");
}

QString formattedSize(qint64 bytes, const QLocale &locale)
{
    // Both zero and negative sizes read "Zero KB".
    if (bytes <= 0)
        return QStringLiteral("Zero KB");
    const double value = static_cast<double>(bytes);
    // Switch units where the rounded number would reach 1000 of the smaller one.
    if (value < 999'500.0)
        return locale.toString(std::max<qint64>(1, qRound64(value / 1e3))) + QStringLiteral(" KB");
    auto trimmed = [&](double number, int decimals) {
        QString text = locale.toString(number, 'f', decimals);
        const QString point = locale.decimalPoint();
        // Zeros are stripped only when a decimal point is present, so "2.0" becomes "2" while an
        // integer such as "10" keeps its zero.
        if (text.contains(point)) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(point))
                text.chop(point.size());
        }
        return text;
    };
    // 1 500 000 bytes reads "1.5 MB". From 999 950 000 bytes the one-decimal MB value would round
    // to 1000.0, so GB with two decimals takes over: 2 250 000 000 bytes reads "2.25 GB".
    if (value < 999'950'000.0)
        return trimmed(value / 1e6, 1) + QStringLiteral(" MB");
    return trimmed(value / 1e9, 2) + QStringLiteral(" GB");
}

bool isUsableSummaryText(const QString &text)
{
    return !text.isEmpty() && text != QLatin1String("No summary available");
}

QStringList recentActivity(const QStringList &transcriptions, qsizetype count)
{
    QStringList said;
    for (const QString &text : transcriptions) {
        // The trimmed text is compared but the untrimmed text is kept. Filtering before
        // lastEntries means a marker never takes up one of the `count` slots.
        if (text.trimmed() != SummaryModel::periodicSummaryText)
            said.append(text);
    }
    return lastEntries(said, count);
}

QString countText(qint64 count, const QString &singular, const QString &plural)
{
    // Only exactly 1 takes the singular; 0 and negative counts take the plural.
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

} // namespace LiveCallFormat
