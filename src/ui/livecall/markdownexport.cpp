#include "ui/livecall/markdownexport.h"

#include "platform/clock.h"
#include "session/summarymodel.h"
#include "ui/livecall/livecallformat.h"

#include <QRegularExpression>

namespace MarkdownExport {

namespace {
// Qt knows a long and a short date; the medium one is the long one without
// the weekday and with the month abbreviated ("Jan 6, 2025", "6. Jan. 2025").
QString mediumDateFormat(const QLocale &locale)
{
    static const QRegularExpression weekday(QStringLiteral("dddd[^dMy']*"));
    static const QRegularExpression fullMonth(QStringLiteral("(?<!M)MMMM(?!M)"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(fullMonth, QStringLiteral("MMM"));
    return format.trimmed();
}
} // namespace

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
    document += QStringLiteral("**Duration:** ") + model.durationText() + QLatin1Char('\n');
    document += QStringLiteral("**Confidence:** ") + model.confidenceText() + QStringLiteral("\n\n");

    const QString overview = model.summaryText();
    if (LiveCallFormat::isUsableSummaryText(overview))
        document += QStringLiteral("## Overview\n\n") + overview + QStringLiteral("\n\n");

    const QStringList points = model.summaryPoints();
    if (!points.isEmpty()) {
        document += QStringLiteral("## Key Points\n\n");
        for (qsizetype i = 0; i < points.size(); ++i)
            document += QString::number(i + 1) + QStringLiteral(". ") + points.at(i) + QLatin1Char('\n');
        document += QLatin1Char('\n');
    }

    const QStringList recent =
        LiveCallFormat::recentActivity(model.recentTranscriptions(), LiveCallFormat::recentActivityExported);
    if (!recent.isEmpty()) {
        document += QStringLiteral("## Recent Activity\n\n");
        for (const QString &entry : recent)
            document += QStringLiteral("- ") + entry + QLatin1Char('\n');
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
        document += QStringLiteral("**") + LiveCallFormat::exportSpeakerName(segment.speaker) + QStringLiteral(":** ")
                    + segment.text + QStringLiteral("\n\n");
    }
    return document;
}

QString actionItems(const QList<ActionItem> &items, const QString &durationText, const QString &exported)
{
    QString document;
    document += QStringLiteral("# Action Items\n\n");
    document += QStringLiteral("**Exported:** ") + exported + QLatin1Char('\n');
    document += QStringLiteral("**Zudi Duration:** ") + durationText + QStringLiteral("\n\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ActionItem &item = items.at(i);
        document += QString::number(i + 1) + QStringLiteral(". **") + item.description + QStringLiteral("**\n");
        document += QStringLiteral("   - Priority: ") + LiveCallFormat::priorityLabel(item.priority) + QStringLiteral(" (")
                    + LiveCallFormat::priorityMarker(item.priority) + QStringLiteral(")\n");
        if (item.assignee)
            document += QStringLiteral("   - Assignee: ") + *item.assignee + QLatin1Char('\n');
        if (item.deadline)
            document += QStringLiteral("   - Deadline: ") + *item.deadline + QLatin1Char('\n');
        document += QLatin1Char('\n');
    }
    document += QStringLiteral("---\n");
    document += QStringLiteral("*Total action items: ") + QString::number(items.size()) + QStringLiteral("*\n");
    return document;
}

} // namespace MarkdownExport
