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

// The Markdown documents the call screen copies to the clipboard. The summary,
// transcript and action-item documents start with a "# " title and an
// "**Exported:** " line and keep outside text from changing their structure
// (escapeStructure); the conversation holds each message as it was written.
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

// Where a piece of outside text stands in the document the app lays out.
enum class TextStart {
    AfterLabel, // after the app's own words on the same line ("**Duration:** ", "1. **")
    BlockStart, // where a block begins: a line of its own, or a list item's text ("1. ", "- ")
};

// Outside text (the backend's, the device's transcript) placed in a document
// that the app lays out, kept as written (its emphasis, code and links stay)
// unless it would change the document's structure: a line of it that starts a
// line of the document cannot begin a block of its own (a heading, quote,
// list item, code fence, thematic break, setext underline, HTML block or link
// definition), no tag or comment of HTML opens anywhere (an unclosed one
// hides the rest of the document), and no backtick is left open for text
// after it to close. Nothing inside a code span or an autolink is escaped:
// neither holds Markdown or HTML. Line breaks stay; every further non-empty
// line starts with continuationIndent, so that text in a list item stays in it.
QString escapeStructure(const QString &text, const QString &continuationIndent = QString(),
                        TextStart start = TextStart::AfterLabel);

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
// sender, its "HH:mm" and its tool results. The messages and the results are
// copied unchanged, their own Markdown included. Times are in the time zone;
// the start reads as the export date does.
QString conversation(const QList<ChatMessage> &messages, const std::optional<QDateTime> &liveCallStart,
                     const QDateTime &now, const QLocale &locale, const QTimeZone &timeZone);

} // namespace MarkdownExport
