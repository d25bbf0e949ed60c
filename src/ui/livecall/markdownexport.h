#pragma once

#include "agent/chatmessage.h"
#include "capture/transcriptionviewmodel.h"
#include "session/zudisummary.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <memory>

class Clock;
class SummaryModel;

// The Markdown documents the call screen copies to the clipboard. Each starts
// with a "# " title and an "**Exported:** " line.
namespace MarkdownExport {

// When an export is made and how its date reads: the clock's time in the time
// zone, in the locale's medium date and short time ("Jan 6, 2025, 10:00 AM").
// The defaults are the system clock, locale and zone; tests fix all three.
struct Stamp {
    std::shared_ptr<Clock> clock;
    QLocale locale;
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    QString now() const;
};

QString dateText(const QDateTime &instant, const QLocale &locale, const QTimeZone &timeZone);

// Outside text (the backend's, the agent's, a tool's, the user's) as Markdown
// that reads as the same characters: what would start a heading, quote, list
// item or underline at a line start, and what opens emphasis, code, links,
// HTML, tables or an entity anywhere, is escaped. Line breaks stay; every
// further non-empty line starts with continuationIndent, so that text in a
// list item stays in it.
QString escapeText(const QString &text, const QString &continuationIndent = QString());

// "# Zudi Summary": duration, confidence, the overview when there is a usable
// one, the numbered key points and the five newest transcript texts.
QString summary(const SummaryModel &model, const QString &exported);
// "# Live Transcription": every segment, its speaker or "Speaker".
QString transcript(const QList<TranscriptionSegment> &segments, const QString &exported);
// "# Action Items": the numbered items with priority, assignee and deadline,
// and their count.
QString actionItems(const QList<ActionItem> &items, const QString &durationText, const QString &exported);

// "# Chat Conversation": while a call is live, the time it started and how
// long it has run; then every message but the waiting placeholders, with its
// sender, its "HH:mm" and its tool results. Times are in the time zone; the
// start reads as the export date does.
QString conversation(const QList<ChatMessage> &messages, const std::optional<QDateTime> &liveCallStart,
                     const QDateTime &now, const QLocale &locale, const QTimeZone &timeZone);

} // namespace MarkdownExport
