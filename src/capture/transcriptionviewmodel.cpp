/*
 * Keeps the live call's transcript as a list of speaker segments, plus one text rendered from
 * them. The public posting calls queue their work onto the object's thread. There, the private
 * apply methods edit a copy of the segment list, store it with setSegments, and then rebuild the
 * text with updateTranscriptionText. Backend payloads either append final segments or replace the
 * last segment with a partial one. Local text grows the newest segment marked local.
 * renderSegments is static, so the same formatting can be applied to any segment list.
 */
#include "capture/transcriptionviewmodel.h"

#include <algorithm>
#include <optional>

namespace {
const QString kLocal = QStringLiteral("local");
const QString kUnknown = QStringLiteral("unknown");

// Turns one payload entry into a segment, or none when the entry cannot be used. An empty map, or
// a "text" that is missing or not a string, yields none. A "speaker" that is missing or not a
// string becomes "unknown".
std::optional<TranscriptionSegment> segmentFrom(const QVariant &entry)
{
    const QVariantMap map = entry.toMap();
    const QVariant text = map.value(QStringLiteral("text"));
    if (map.isEmpty() || text.typeId() != QMetaType::QString)
        return std::nullopt;
    const QVariant speaker = map.value(QStringLiteral("speaker"));
    return TranscriptionSegment{speaker.typeId() == QMetaType::QString ? speaker.toString() : kUnknown,
                                text.toString()};
}

// "segments" must be a list whose every item is a dictionary.
bool readSegments(const QVariantMap &payload, QVariantList *entries)
{
    // The whole payload is rejected when "segments" is not a list, or when any single item in it
    // is not a map. One bad item therefore drops every segment in that payload, not just itself.
    const QVariant value = payload.value(QStringLiteral("segments"));
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    *entries = value.toList();
    for (const QVariant &entry : *entries) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return false;
    }
    return true;
}
} // namespace

TranscriptionViewModel::TranscriptionViewModel(QObject *parent) : QObject(parent) {}

QVariantList TranscriptionViewModel::speakerSegmentsForQml() const
{
    QVariantList list;
    for (const TranscriptionSegment &segment : m_segments)
        list.append(QVariant::fromValue(segment));
    return list;
}

void TranscriptionViewModel::handleTranscription(const QVariantMap &payload)
{
    // Queued even when called on the object's own thread. Payloads are therefore applied later, in
    // the order they were posted, behind any local text posted earlier.
    QMetaObject::invokeMethod(this, [this, payload] { applyTranscription(payload); }, Qt::QueuedConnection);
}

void TranscriptionViewModel::appendLocalTranscription(const QString &text)
{
    QMetaObject::invokeMethod(this, [this, text] { applyLocalTranscription(text); }, Qt::QueuedConnection);
}

void TranscriptionViewModel::clearTranscription()
{
    // Posted like the other edits, so a clear lands after texts that were posted before it and
    // does not wipe texts posted after it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setSegments({});
            setText(QString());
        },
        Qt::QueuedConnection);
}

void TranscriptionViewModel::applyTranscription(const QVariantMap &payload)
{
    if (payload.isEmpty())
        return;
    const QVariant partialValue = payload.value(QStringLiteral("isPartial"));
    // Only a real boolean true marks a partial result. A missing key, a string "true" or the
    // number 1 all make the payload count as final.
    const bool isPartial = partialValue.typeId() == QMetaType::Bool && partialValue.toBool();
    QVariantList entries;
    if (!readSegments(payload, &entries))
        return;

    // A final payload appends every usable segment after the existing ones. If none is usable, the
    // segments stay as they were, but the text is still re-rendered.
    if (!isPartial) {
        QList<TranscriptionSegment> formed;
        for (const QVariant &entry : entries) {
            if (auto segment = segmentFrom(entry))
                formed.append(*segment);
        }
        if (!formed.isEmpty())
            setSegments(m_segments + formed);
        updateTranscriptionText();
        return;
    }

    // A partial payload with no entries leaves the segments untouched.
    if (entries.isEmpty()) {
        updateTranscriptionText();
        return;
    }
    // Only the last entry of a partial payload is used. It replaces the list's last segment,
    // whatever that segment's speaker is, or becomes the first segment when the list is empty.
    const auto segment = segmentFrom(entries.last());
    if (!segment) {
        updateTranscriptionText();
        return;
    }
    QList<TranscriptionSegment> segments = m_segments;
    if (segments.isEmpty())
        segments.append(*segment);
    else
        segments.last() = *segment;
    setSegments(std::move(segments));
    updateTranscriptionText();
}

void TranscriptionViewModel::applyLocalTranscription(const QString &text)
{
    // The local segment grows by its own text only, so that the other
    // speakers' blocks are never copied into it.
    QList<TranscriptionSegment> segments = m_segments;
    // Searches from the end, so the newest local segment grows even when other speakers' segments
    // follow it. For example, a local "hello" plus the text "world" becomes "hello world". An
    // empty local segment takes the new text without a leading space.
    auto it = std::find_if(segments.rbegin(), segments.rend(),
                           [](const TranscriptionSegment &s) { return s.speaker == kLocal; });
    if (it != segments.rend())
        it->text = it->text.isEmpty() ? text : it->text + QLatin1Char(' ') + text;
    else
        segments.append(TranscriptionSegment{kLocal, text});
    setSegments(std::move(segments));
    updateTranscriptionText();
}

QString TranscriptionViewModel::renderSegments(const QList<TranscriptionSegment> &segments)
{
    QStringList blocks;
    for (const TranscriptionSegment &segment : segments) {
        // "unknown" and "local" segments are shown as bare text; any other speaker gets a name
        // prefix. For example, [{local,"hi"}, {S1,"yes"}] renders as "hi", a blank line, then "S1:
        // yes".
        if (segment.speaker == kUnknown || segment.speaker == kLocal)
            blocks.append(segment.text);
        else
            blocks.append(segment.speaker + QStringLiteral(": ") + segment.text);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

void TranscriptionViewModel::updateTranscriptionText()
{
    setText(renderSegments(m_segments));
}

void TranscriptionViewModel::setSegments(QList<TranscriptionSegment> segments)
{
    m_segments = std::move(segments);
    Q_EMIT speakerSegmentsChanged();
}

void TranscriptionViewModel::setText(const QString &text)
{
    m_text = text;
    Q_EMIT transcriptionTextChanged();
}
