/*
 * Turns the transcription view model's speaker segments into transcript cards, and copies the full
 * segment list as Markdown through the copy feedback object. Every refresh goes through the
 * changed signal: colour changes, a new view model and new segments all emit it. A handler on
 * changed recomputes whether the copy button is enabled, so the button is enabled only while
 * segments exist, whatever triggered the change.
 */
#include "ui/livecall/transcripttabmodel.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "capture/transcriptionviewmodel.h"
#include "ui/livecall/copyfeedback.h"
#include "ui/livecall/livecallformat.h"

#include <QVariantMap>

TranscriptTabModel::TranscriptTabModel(QObject *parent)
    : TranscriptTabModel(*Theme::create(nullptr, nullptr), *StatusColors::create(nullptr, nullptr), parent)
{
}

TranscriptTabModel::TranscriptTabModel(Theme &theme, StatusColors &colors, QObject *parent)
    : QObject(parent), m_colors(colors), m_copyFeedback(new CopyFeedback(theme, colors, this))
{
    connect(&m_colors, &StatusColors::changed, this, &TranscriptTabModel::changed);
    connect(this, &TranscriptTabModel::changed, this, [this] { m_copyFeedback->setEnabled(hasSegments()); });
}

void TranscriptTabModel::setViewModel(TranscriptionViewModel *viewModel)
{
    if (m_viewModel == viewModel)
        return;
    // All connections from the old view model are dropped, so its segment updates no longer
    // refresh this tab.
    if (m_viewModel)
        disconnect(m_viewModel, nullptr, this, nullptr);
    m_viewModel = viewModel;
    if (viewModel)
        connect(viewModel, &TranscriptionViewModel::speakerSegmentsChanged, this, &TranscriptTabModel::changed);
    Q_EMIT viewModelChanged();
    Q_EMIT changed();
}

QVariantList TranscriptTabModel::segments() const
{
    QVariantList cards;
    if (!m_viewModel)
        return cards;
    // Only the newest window of segments becomes cards. The copy action below still exports every
    // segment.
    const QList<TranscriptionSegment> shown =
        LiveCallFormat::lastEntries(m_viewModel->speakerSegments(), LiveCallFormat::transcriptWindow);
    for (const TranscriptionSegment &segment : shown) {
        cards.append(QVariantMap{
            {QStringLiteral("speaker"), segment.speaker},
            {QStringLiteral("text"), segment.text},
            {QStringLiteral("showsSpeaker"), LiveCallFormat::isNamedSpeaker(segment.speaker)},
            {QStringLiteral("dotColor"), m_colors.tone(LiveCallFormat::speakerTone(segment.speaker))},
        });
    }
    return cards;
}

bool TranscriptTabModel::hasSegments() const
{
    return m_viewModel && !m_viewModel->speakerSegments().isEmpty();
}

void TranscriptTabModel::copyTranscriptToClipboard()
{
    if (!hasSegments())
        return;
    // The guard above makes copying with no segments a no-op. The stamp supplies the time written
    // into the export.
    m_copyFeedback->copy(MarkdownExport::transcript(m_viewModel->speakerSegments(), m_stamp.now()));
}
