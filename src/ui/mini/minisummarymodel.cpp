/*
 * Serves the mini window's Summary tab: reads the current summary through summaryModel(), cuts its
 * key points to the shared four-row limit with a count of the rest, and picks the empty state from
 * whether a call is live.
 */
#include "ui/mini/minisummarymodel.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "session/summarymodel.h"
#include "ui/mini/minitabformat.h"

namespace {
MiniTabFormat::EmptyState emptyState(bool isLive)
{
    return MiniTabFormat::emptyState(isLive, QStringLiteral("brain"), QStringLiteral("Analyzing conversation..."),
                                     QStringLiteral("doc.text"));
}
} // namespace

MiniSummaryModel::MiniSummaryModel(QObject *parent)
    : MiniSummaryModel(*Theme::create(nullptr, nullptr), StatusColors::onDarkSurfaces(), parent)
{
}

MiniSummaryModel::MiniSummaryModel(Theme &theme, StatusColors &colors, QObject *parent)
    : LiveAnalysisTab(theme, colors, parent)
{
}

bool MiniSummaryModel::hasSummary() const
{
    const SummaryModel *model = summaryModel();
    // False when there is no model or it holds no current summary, so keyPoints() never reaches a
    // missing summary.
    return model && model->currentSummary();
}

QStringList MiniSummaryModel::keyPoints() const
{
    return hasSummary() ? summaryModel()->currentSummary()->keyPoints : QStringList();
}

QStringList MiniSummaryModel::shownKeyPoints() const
{
    const QStringList all = keyPoints();
    // Six key points show the first four and moreLine() reads "+ 2 more insights"; three show all
    // three with an empty moreLine().
    return all.mid(0, MiniTabFormat::shownCount(all.size()));
}

QString MiniSummaryModel::moreLine() const
{
    return MiniTabFormat::moreLine(keyPoints().size(), QStringLiteral(" more insights"));
}

QString MiniSummaryModel::emptySymbol() const
{
    return emptyState(isLive()).symbol;
}

QString MiniSummaryModel::emptyText() const
{
    return emptyState(isLive()).text;
}
