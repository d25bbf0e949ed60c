#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// One speaker's stretch of the transcript: "local" for text recognised on this
// device, the backend's speaker name, or "unknown".
struct TranscriptionSegment {
    Q_GADGET
    QML_VALUE_TYPE(transcriptionSegment)
    Q_PROPERTY(QString speaker MEMBER speaker)
    Q_PROPERTY(QString text MEMBER text)

public:
    QString speaker;
    QString text;

    friend bool operator==(const TranscriptionSegment &, const TranscriptionSegment &) = default;
};

// The live call's transcript, as segments and as one text. Changes happen on
// the main thread; the posting operations may be called from any thread and
// are applied there in the order they were posted.
class TranscriptionViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created with the signed-in session")
    Q_PROPERTY(QVariantList speakerSegments READ speakerSegmentsForQml NOTIFY speakerSegmentsChanged)
    Q_PROPERTY(QString transcriptionText READ transcriptionText NOTIFY transcriptionTextChanged)

public:
    explicit TranscriptionViewModel(QObject *parent = nullptr);

    const QList<TranscriptionSegment> &speakerSegments() const { return m_segments; }
    QVariantList speakerSegmentsForQml() const;
    QString transcriptionText() const { return m_text; }

    // A backend transcript payload ("isPartial", "segments").
    void handleTranscription(const QVariantMap &payload);
    void appendLocalTranscription(const QString &text);
    void clearTranscription();
    // Rebuilds transcriptionText from the segments. Main thread only.
    void updateTranscriptionText();

    static QString renderSegments(const QList<TranscriptionSegment> &segments);

Q_SIGNALS:
    void speakerSegmentsChanged();
    void transcriptionTextChanged();

private:
    void applyTranscription(const QVariantMap &payload);
    void applyLocalTranscription(const QString &text);
    void setSegments(QList<TranscriptionSegment> segments);
    void setText(const QString &text);

    QList<TranscriptionSegment> m_segments;
    QString m_text;
};
