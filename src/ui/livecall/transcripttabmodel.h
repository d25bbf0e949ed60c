#pragma once

#include "capture/transcriptionviewmodel.h"
#include "ui/livecall/copyfeedback.h"
#include "ui/livecall/markdownexport.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class StatusColors;
class Theme;

// The Transcript tab: the ten newest segments of the live transcript as
// cards, each with its speaker's name (when it has one) and coloured dot, and
// the copy of the whole transcript as Markdown.
class TranscriptTabModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TranscriptionViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    // The cards, oldest first: speaker, text, showsSpeaker, dotColor.
    Q_PROPERTY(QVariantList segments READ segments NOTIFY changed)
    Q_PROPERTY(bool hasSegments READ hasSegments NOTIFY changed)
    Q_PROPERTY(CopyFeedback *copyFeedback READ copyFeedback CONSTANT)

public:
    explicit TranscriptTabModel(QObject *parent = nullptr);
    TranscriptTabModel(Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    TranscriptionViewModel *viewModel() const { return m_viewModel; }
    void setViewModel(TranscriptionViewModel *viewModel);
    QVariantList segments() const;
    bool hasSegments() const;
    CopyFeedback *copyFeedback() const { return m_copyFeedback; }

    void setStamp(MarkdownExport::Stamp stamp) { m_stamp = std::move(stamp); }
    Q_INVOKABLE void copyTranscriptToClipboard();

Q_SIGNALS:
    void viewModelChanged();
    void changed();

private:
    StatusColors &m_colors;
    QPointer<TranscriptionViewModel> m_viewModel;
    CopyFeedback *m_copyFeedback;
    MarkdownExport::Stamp m_stamp;
};
