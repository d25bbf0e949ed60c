/*
 * Holds a copy of one past call and works out every property the detail sheet reads from it at
 * each read; all of them share callChanged, which only setCall emits. An optional transcription or
 * summary that is present shows its card even when its text is empty, and the has... checks tell
 * the sheet whether there is text to put in it. Action items are numbered from 1 and ranked by
 * position, and the same ranking feeds both the item list and the Markdown that copyActionItems
 * puts on the clipboard.
 */
#include "ui/history/zudidetailpresenter.h"

#include "ui/history/zudirowformat.h"
#include "ui/livecall/markdownexport.h"

#include <QClipboard>
#include <QGuiApplication>

void ZudiDetailPresenter::setCall(const QVariant &call)
{
    // A QVariant that cannot convert to UserZudiData is ignored: the call and all derived values
    // stay, and callChanged is not emitted.
    if (call.canConvert<UserZudiData>())
        setCall(call.value<UserZudiData>());
}

void ZudiDetailPresenter::setCall(const UserZudiData &call)
{
    // Emits even when the same call is set again.
    m_call = call;
    Q_EMIT callChanged();
}

QVariantList ZudiDetailPresenter::infoRows() const
{
    const auto row = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    return {row(QStringLiteral("Zudi ID"), m_call.id),
            row(QStringLiteral("Direction"), ZudiRowFormat::capitalized(m_call.direction)),
            row(QStringLiteral("Status"), ZudiRowFormat::capitalized(m_call.status)),
            row(QStringLiteral("Date"), m_call.formattedDate()),
            row(QStringLiteral("Duration"), m_call.formattedDuration()),
            row(QStringLiteral("Messages"), QString::number(m_call.messageCount))};
}

QStringList ZudiDetailPresenter::items() const
{
    // An absent summary and a summary with no action-item list both give an empty list.
    return m_call.summary ? m_call.summary->actionItems.value_or(QStringList()) : QStringList();
}

bool ZudiDetailPresenter::showsActionItems() const
{
    return !items().isEmpty();
}

// Ranks by position alone, not by the item's text: four items read High, Medium, Low, Low.
QString ZudiDetailPresenter::priorityName(qsizetype position)
{
    switch (position) {
    case 0: return QStringLiteral("High");
    case 1: return QStringLiteral("Medium");
    default: return QStringLiteral("Low");
    }
}

ZudiDetailPresenter::PriorityTone ZudiDetailPresenter::priorityTone(qsizetype position)
{
    switch (position) {
    case 0: return PriorityTone::Red;
    case 1: return PriorityTone::Orange;
    default: return PriorityTone::Blue;
    }
}

QVariantList ZudiDetailPresenter::actionItems() const
{
    QVariantList list;
    const QStringList texts = items();
    // number is the 1-based position, while priority and tone take the 0-based index.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        list.append(QVariantMap{{QStringLiteral("number"), int(i + 1)},
                                {QStringLiteral("text"), texts.at(i)},
                                {QStringLiteral("priority"), priorityName(i)},
                                {QStringLiteral("tone"), QVariant::fromValue(priorityTone(i))}});
    }
    return list;
}

bool ZudiDetailPresenter::hasTranscriptionText() const
{
    // Checks the transcription, then its text, then that text's length, so an empty string counts
    // as no text.
    return m_call.transcription && m_call.transcription->text && !m_call.transcription->text->isEmpty();
}

QString ZudiDetailPresenter::transcriptionText() const
{
    return hasTranscriptionText() ? *m_call.transcription->text : QString();
}

bool ZudiDetailPresenter::hasSummaryContent() const
{
    return m_call.summary && m_call.summary->content && !m_call.summary->content->isEmpty();
}

QString ZudiDetailPresenter::summaryContent() const
{
    return hasSummaryContent() ? *m_call.summary->content : QString();
}

QStringList ZudiDetailPresenter::keyPoints() const
{
    return m_call.summary ? m_call.summary->keyPoints.value_or(QStringList()) : QStringList();
}

QString ZudiDetailPresenter::conversationTitle() const
{
    // Counts every message, of either type.
    return QStringLiteral("Conversation (%1 messages)").arg(m_call.messages.size());
}

QVariantList ZudiDetailPresenter::messages() const
{
    QVariantList list;
    // Read once so that every row's time is formatted with the same context.
    const ZudiDisplayContext context = ZudiDisplayContext::current();
    for (const ZudiConversationMessage &message : m_call.messages) {
        // Any type other than "user" is shown as the assistant, letter "A".
        const bool isUser = message.type == QStringLiteral("user");
        list.append(QVariantMap{{QStringLiteral("id"), message.id},
                                {QStringLiteral("isUser"), isUser},
                                {QStringLiteral("letter"), isUser ? QStringLiteral("U") : QStringLiteral("A")},
                                {QStringLiteral("name"), isUser ? QStringLiteral("User") : QStringLiteral("Assistant")},
                                {QStringLiteral("time"), message.formattedTime(context)},
                                {QStringLiteral("content"), message.content}});
    }
    return list;
}

QString ZudiDetailPresenter::actionItemsMarkdown(const UserZudiData &call, const QStringList &items,
                                                 const ZudiDisplayContext &context, const QString &exported)
{
    // For items "Call back" and "Send quote" the body reads "1. **[High Priority]** Call back" and
    // "2. **[Medium Priority]** Send quote".
    QString text = QStringLiteral("# Action Items from Zudi\n\n");
    text += QStringLiteral("**Zudi ID:** ") + call.id + QLatin1Char('\n');
    // The date uses the given context rather than the current one, so the text depends only on the
    // arguments.
    text += QStringLiteral("**Date:** ") + call.formattedDate(context) + QStringLiteral("\n\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        text += QString::number(i + 1) + QStringLiteral(". **[") + priorityName(i) + QStringLiteral(" Priority]** ")
            + items.at(i) + QLatin1Char('\n');
    }
    text += QStringLiteral("\n---\n");
    text += QStringLiteral("Generated from Lumenquay on ") + exported;
    return text;
}

void ZudiDetailPresenter::copyActionItems()
{
    const ZudiDisplayContext context = ZudiDisplayContext::current();
    // The copy time is written with the same context that the call's date is written with.
    const QString exported = MarkdownExport::dateText(context.now, context.locale, context.timeZone);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(actionItemsMarkdown(m_call, items(), context, exported));
}
