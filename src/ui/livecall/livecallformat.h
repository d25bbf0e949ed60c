#pragma once

#include "theme/statuscolors.h"
#include "capture/transcriptionviewmodel.h"
#include "session/zudisummary.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// The small display rules of the live call screen, one function each, so that
// every view and every export states them the same way.
namespace LiveCallFormat {

// "mm:ss" of the whole seconds between two instants; minutes are not capped
// (75 minutes read "75:03"). A negative span (the tick is still older than
// the start) reads "00:00".
QString formatDuration(const QDateTime &from, const QDateTime &to);

// A live call as its headers name it: "Live" in green, "Paused" in orange.
QString liveStateText(bool paused);
StatusColors::Tone liveStateTone(bool paused);

// Action item priority: "High" / "Medium" / "Low", its marker and its tone.
QString priorityLabel(ActionItem::Priority priority);
QString priorityMarker(ActionItem::Priority priority);
StatusColors::Tone priorityTone(ActionItem::Priority priority);

// Topic importance (a fraction): red above 0.7, orange above 0.4, else green.
StatusColors::Tone importanceTone(double importance);
// The importance in whole percent, the fraction dropped; 0 for a value that is
// not a number, clamped to the 64-bit range.
qint64 importancePercent(double importance);

// A transcript speaker is named unless empty or exactly "unknown".
bool isNamedSpeaker(const QString &speaker);
// The name an export writes: the speaker, or "Speaker" for an unnamed one.
QString exportSpeakerName(const QString &speaker);
// The speaker's dot: blue for "user" / "you", green for "assistant" / "ai"
// (in any letter case), purple for everything else.
StatusColors::Tone speakerTone(const QString &speaker);

QString sentimentSymbol(Sentiment::OverallSentiment overall);
QString sentimentLabel(Sentiment::OverallSentiment overall);
// "Score: 46%": the score in whole percent, rounded.
QString sentimentScoreText(double score);

// The symbol of an attached document by its file type, in any letter case.
QString fileIcon(const QString &type);
// A file size in decimal units, KB at the least: "Zero KB", "12 KB", "1.5 MB", "2.25 GB".
QString formattedSize(qint64 bytes, const QLocale &locale = QLocale());

// The last `count` entries (all of them when there are fewer), oldest first.
template <typename T>
QList<T> lastEntries(const QList<T> &list, qsizetype count)
{
    return list.size() <= count ? list : list.mid(list.size() - count);
}

// What the transcript list shows: the ten newest segments.
constexpr qsizetype transcriptWindow = 10;
// What the summary shows and exports of the backend's latest transcript texts.
constexpr qsizetype recentActivityShown = 2;
constexpr qsizetype recentActivityExported = 5;
// How many speakers the insights list.
constexpr qsizetype speakersShown = 3;

// A summary text the screen can show: neither empty nor the model's
// "No summary available" placeholder.
bool isUsableSummaryText(const QString &text);

// What people said among the backend's latest transcript texts, the last
// `count` of them: the marker the periodic summary request sends as a
// transcription of its own ("Periodic summary update") is left out.
QStringList recentActivity(const QStringList &transcriptions, qsizetype count);

// A count with its noun: "1 mention", "0 mentions", "6 mentions".
QString countText(qint64 count, const QString &singular, const QString &plural);

} // namespace LiveCallFormat
