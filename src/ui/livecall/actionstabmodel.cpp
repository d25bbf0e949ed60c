/*
 * Publishes the current summary's action items as cards for the view and copies them as Markdown.
 * Both paths read the items through summaryModel's current summary. When the model or the summary
 * is missing, cards is empty and a copy does nothing. A CopyFeedback child performs the copy, and
 * it is enabled or disabled after each changed signal.
 */
#include "ui/livecall/actionstabmodel.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "session/summarymodel.h"
#include "ui/livecall/copyfeedback.h"
#include "ui/livecall/livecallformat.h"

#include <QVariantMap>

ActionsTabModel::ActionsTabModel(QObject *parent)
    : ActionsTabModel(*Theme::create(nullptr, nullptr), *StatusColors::create(nullptr, nullptr), parent)
{
}

ActionsTabModel::ActionsTabModel(Theme &theme, StatusColors &colors, QObject *parent)
    : LiveAnalysisTab(theme, colors, parent), m_copyFeedback(new CopyFeedback(theme, colors, this))
{
    // The copy control is re-evaluated on each changed, so it is enabled only while there are
    // action items; before the first changed, this code leaves the state as it is.
    connect(this, &LiveAnalysisTab::changed, this, [this] { m_copyFeedback->setEnabled(hasActionItems()); });
}

QList<ActionItem> ActionsTabModel::actionItems() const
{
    const SummaryModel *model = summaryModel();
    if (!model || !model->currentSummary())
        return {};
    return model->currentSummary()->actionItems;
}

QVariantList ActionsTabModel::cards() const
{
    QVariantList cards;
    for (const ActionItem &item : actionItems()) {
        cards.append(QVariantMap{
            {QStringLiteral("id"), item.idText()},
            {QStringLiteral("description"), item.description},
            {QStringLiteral("assignee"), item.assigneeText()},
            {QStringLiteral("hasAssignee"), item.assignee.has_value()},
            {QStringLiteral("deadline"), item.deadlineText()},
            {QStringLiteral("hasDeadline"), item.deadline.has_value()},
            {QStringLiteral("priorityLabel"), LiveCallFormat::priorityLabel(item.priority)},
            {QStringLiteral("priorityMarker"), LiveCallFormat::priorityMarker(item.priority)},
            {QStringLiteral("priorityColor"), colors().tone(LiveCallFormat::priorityTone(item.priority))},
        });
    }
    return cards;
}

void ActionsTabModel::copyActionItems()
{
    const SummaryModel *model = summaryModel();
    if (!model || !model->currentSummary())
        return;
    // The timestamp comes from m_stamp at the moment of copying, along with the model's duration
    // text.
    m_copyFeedback->copy(
        MarkdownExport::actionItems(model->currentSummary()->actionItems, model->durationText(), m_stamp.now()));
}
