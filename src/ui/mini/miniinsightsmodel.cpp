/*
 * Shows the current summary's overall sentiment as symbol and label, the summary model's
 * confidence text and the number of speakers, or an empty state chosen by whether a call is live.
 * Every text getter returns an empty string while there is no summary model or no current summary,
 * so QML can bind to them before the first analysis arrives.
 */
#include "ui/mini/miniinsightsmodel.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "session/summarymodel.h"
#include "ui/livecall/livecallformat.h"
#include "ui/mini/minitabformat.h"

namespace {
// Both empty-state getters use this one helper, so the symbol and the text come from the same live
// or not-live choice.
MiniTabFormat::EmptyState emptyState(bool isLive)
{
    return MiniTabFormat::emptyState(isLive, QStringLiteral("chart.bar"), QStringLiteral("Analyzing insights..."),
                                     QStringLiteral("chart.line.uptrend.xyaxis"));
}
} // namespace

// QML's constructor: the theme comes from Theme::create with no engines and the colours from
// StatusColors::onDarkSurfaces().
MiniInsightsModel::MiniInsightsModel(QObject *parent)
    : MiniInsightsModel(*Theme::create(nullptr, nullptr), StatusColors::onDarkSurfaces(), parent)
{
}

MiniInsightsModel::MiniInsightsModel(Theme &theme, StatusColors &colors, QObject *parent)
    : LiveAnalysisTab(theme, colors, parent)
{
}

// Guards every getter below: each of them dereferences the current summary only after this returns
// true.
bool MiniInsightsModel::hasSummary() const
{
    const SummaryModel *model = summaryModel();
    return model && model->currentSummary();
}

QString MiniInsightsModel::sentimentEmoji() const
{
    return hasSummary() ? LiveCallFormat::sentimentSymbol(summaryModel()->currentSummary()->sentiment.overall)
                        : QString();
}

QString MiniInsightsModel::sentimentLabel() const
{
    return hasSummary() ? LiveCallFormat::sentimentLabel(summaryModel()->currentSummary()->sentiment.overall)
                        : QString();
}

QString MiniInsightsModel::confidenceText() const
{
    return hasSummary() ? summaryModel()->confidenceText() : QString();
}

QString MiniInsightsModel::speakerCountText() const
{
    // The speaker list's size written in decimal, so a summary with three speakers shows "3".
    return hasSummary() ? QString::number(summaryModel()->currentSummary()->speakers.size()) : QString();
}

QString MiniInsightsModel::emptySymbol() const
{
    return emptyState(isLive()).symbol;
}

QString MiniInsightsModel::emptyText() const
{
    return emptyState(isLive()).text;
}
