#pragma once

#include "history/userzudidata.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// What the detail sheet of one past call shows, worked out from the call it
// was opened with: the information rows, which cards appear, the action items
// with their priorities, the transcript, the summary, the conversation, and
// the Markdown of the action items that the copy buttons put on the clipboard.
class ZudiDetailPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A UserZudiData; the sheet sets it once.
    Q_PROPERTY(QVariant call READ call WRITE setCall NOTIFY callChanged)

    // One map per row: label, value.
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY callChanged)
    Q_PROPERTY(bool showsActionItems READ showsActionItems NOTIFY callChanged)
    // One map per item: number, text, priority ("High", "Medium", "Low"),
    // tone (ZudiDetailPresenter.PriorityTone).
    Q_PROPERTY(QVariantList actionItems READ actionItems NOTIFY callChanged)
    Q_PROPERTY(int actionItemCount READ actionItemCount NOTIFY callChanged)
    Q_PROPERTY(bool showsTranscription READ showsTranscription NOTIFY callChanged)
    Q_PROPERTY(bool hasTranscriptionText READ hasTranscriptionText NOTIFY callChanged)
    Q_PROPERTY(QString transcriptionText READ transcriptionText NOTIFY callChanged)
    Q_PROPERTY(bool showsSummary READ showsSummary NOTIFY callChanged)
    Q_PROPERTY(bool hasSummaryContent READ hasSummaryContent NOTIFY callChanged)
    Q_PROPERTY(QString summaryContent READ summaryContent NOTIFY callChanged)
    Q_PROPERTY(QStringList keyPoints READ keyPoints NOTIFY callChanged)
    Q_PROPERTY(bool showsConversation READ showsConversation NOTIFY callChanged)
    Q_PROPERTY(QString conversationTitle READ conversationTitle NOTIFY callChanged)
    // One map per message: id, isUser, letter, name, time, content.
    Q_PROPERTY(QVariantList messages READ messages NOTIFY callChanged)

public:
    enum class PriorityTone { Red, Orange, Blue };
    Q_ENUM(PriorityTone)

    using QObject::QObject;

    QVariant call() const { return QVariant::fromValue(m_call); }
    void setCall(const QVariant &call);
    void setCall(const UserZudiData &call);
    const UserZudiData &zudi() const { return m_call; }

    QVariantList infoRows() const;
    bool showsActionItems() const;
    QVariantList actionItems() const;
    int actionItemCount() const { return int(items().size()); }
    bool showsTranscription() const { return m_call.transcription.has_value(); }
    bool hasTranscriptionText() const;
    QString transcriptionText() const;
    bool showsSummary() const { return m_call.summary.has_value(); }
    bool hasSummaryContent() const;
    QString summaryContent() const;
    QStringList keyPoints() const;
    bool showsConversation() const { return !m_call.messages.isEmpty(); }
    QString conversationTitle() const;
    QVariantList messages() const;

    // Position 0 is "High", 1 "Medium", every later one "Low".
    static QString priorityName(qsizetype position);
    static PriorityTone priorityTone(qsizetype position);

    // The Markdown of the items: a heading, the call's id and date, one
    // numbered line per item with its priority, a rule and the time of
    // copying ("exported"). The items go in verbatim, their own Markdown and
    // line breaks included.
    static QString actionItemsMarkdown(const UserZudiData &call, const QStringList &items,
                                       const ZudiDisplayContext &context, const QString &exported);
    // Both copy buttons: the Markdown of the call's action items onto the clipboard.
    Q_INVOKABLE void copyActionItems();

Q_SIGNALS:
    void callChanged();

private:
    QStringList items() const;

    UserZudiData m_call;
};
