/*
 * Turns the current summary's action items into what the mini Actions tab shows: a capped list of
 * row maps, a line for the items left out, and an empty-state symbol and text chosen by whether a
 * call is live. Every getter reads the summary again from the summary model that LiveAnalysisTab
 * holds, so nothing is cached here and the tab's changed signal is what makes QML read again.
 */
#include "ui/mini/miniactionsmodel.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "session/summarymodel.h"
#include "ui/livecall/livecallformat.h"
#include "ui/mini/minitabformat.h"

#include <QVariantMap>

namespace {
// Both empty-state getters ask this one helper with the same three strings, so the symbol and the
// text always come from the same live or not-live choice.
MiniTabFormat::EmptyState emptyState(bool isLive)
{
    return MiniTabFormat::emptyState(isLive, QStringLiteral("checklist"), QStringLiteral("No action items yet"),
                                     QStringLiteral("checkmark.circle"));
}
} // namespace

// QML's constructor: the theme comes from Theme::create with no engines and the colours from
// StatusColors::onDarkSurfaces().
MiniActionsModel::MiniActionsModel(QObject *parent)
    : MiniActionsModel(*Theme::create(nullptr, nullptr), StatusColors::onDarkSurfaces(), parent)
{
}

MiniActionsModel::MiniActionsModel(Theme &theme, StatusColors &colors, QObject *parent)
    : LiveAnalysisTab(theme, colors, parent)
{
}

// Empty when there is no summary model or no current summary yet, so the other getters can count
// and slice without checks of their own.
QList<ActionItem> MiniActionsModel::actionItems() const
{
    const SummaryModel *model = summaryModel();
    if (!model || !model->currentSummary())
        return {};
    return model->currentSummary()->actionItems;
}

QVariantList MiniActionsModel::rows() const
{
    const QList<ActionItem> items = actionItems();
    QVariantList rows;
    // mid(0, n) takes at most n items, so a list shorter than what shownCount allows is shown
    // whole; the colour is the priority's tone looked up in this tab's StatusColors.
    for (const ActionItem &item : items.mid(0, MiniTabFormat::shownCount(items.size()))) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), item.idText()},
            {QStringLiteral("description"), item.description},
            {QStringLiteral("priorityLabel"), LiveCallFormat::priorityLabel(item.priority)},
            {QStringLiteral("priorityEmoji"), LiveCallFormat::priorityMarker(item.priority)},
            {QStringLiteral("priorityColor"), colors().tone(LiveCallFormat::priorityTone(item.priority))},
        });
    }
    return rows;
}

QString MiniActionsModel::moreLine() const
{
    // Given the full count, not the shown one, so the line can tell how many items rows() left
    // out.
    return MiniTabFormat::moreLine(actionItems().size(), QStringLiteral(" more actions"));
}

QString MiniActionsModel::emptySymbol() const
{
    return emptyState(isLive()).symbol;
}

QString MiniActionsModel::emptyText() const
{
    return emptyState(isLive()).text;
}
