/*
 * Presents the tab's summary model to the summary view: each getter reads the current
 * summaryModel() and gives empty text or lists when there is none. A QTimer drives periodic
 * summary requests: startPeriodicUpdates pins the model then in use and restarts the timer, each
 * tick asks that model for a summary, and the base tab's changed signal stops the timer once the
 * call is no longer live. The same signal enables copying only while a usable summary exists.
 */
#include "ui/livecall/summarytabmodel.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "session/summarymodel.h"
#include "ui/livecall/copyfeedback.h"
#include "ui/livecall/livecallformat.h"

SummaryTabModel::SummaryTabModel(QObject *parent)
    : SummaryTabModel(*Theme::create(nullptr, nullptr), *StatusColors::create(nullptr, nullptr), parent)
{
}

SummaryTabModel::SummaryTabModel(Theme &theme, StatusColors &colors, QObject *parent)
    : LiveAnalysisTab(theme, colors, parent), m_copyFeedback(new CopyFeedback(theme, colors, this))
{
    m_timer.setInterval(defaultSendInterval);
    connect(&m_timer, &QTimer::timeout, this, &SummaryTabModel::sendPeriodicSummary);
    connect(this, &LiveAnalysisTab::changed, this, &SummaryTabModel::onChanged);
}

void SummaryTabModel::onChanged()
{
    m_copyFeedback->setEnabled(hasSummary());
    // A call that ended sends no more requests, whatever the view does.
    if (!isLive())
        stopPeriodicUpdates();
}

bool SummaryTabModel::hasSummary() const
{
    const SummaryModel *model = summaryModel();
    return model && LiveCallFormat::isUsableSummaryText(model->summaryText());
}

QString SummaryTabModel::overview() const
{
    // Text that isLusableSummaryText rejects shows as empty, matching hasSummary.
    return hasSummary() ? summaryModel()->summaryText() : QString();
}

QStringList SummaryTabModel::keyPoints() const
{
    const SummaryModel *model = summaryModel();
    return model ? model->summaryPoints() : QStringList();
}

QStringList SummaryTabModel::recentActivity() const
{
    const SummaryModel *model = summaryModel();
    // Uses recentActivityShown, whereas the Markdown export uses recentActivityExported, so the
    // view and the copy can list different numbers of entries.
    return model ? LiveCallFormat::recentActivity(model->recentTranscriptions(), LiveCallFormat::recentActivityShown)
                 : QStringList();
}

QString SummaryTabModel::durationText() const
{
    const SummaryModel *model = summaryModel();
    return model ? model->durationText() : QString();
}

QString SummaryTabModel::confidenceText() const
{
    const SummaryModel *model = summaryModel();
    return model ? model->confidenceText() : QString();
}

bool SummaryTabModel::showsStatus() const
{
    const SummaryModel *model = summaryModel();
    // True once a summary has arrived, even if its text is not usable.
    return model && model->currentSummary().has_value();
}

QString SummaryTabModel::waitingText() const
{
    const SummaryModel *model = summaryModel();
    return model && model->isProcessing() ? QStringLiteral("Generating summary...")
                                          : QStringLiteral("Waiting for call data...");
}

void SummaryTabModel::setSendInterval(std::chrono::milliseconds interval)
{
    m_timer.setInterval(interval);
}

void SummaryTabModel::startPeriodicUpdates()
{
    SummaryModel *model = summaryModel();
    if (!isLive() || !model)
        return;
    // Ticks go to this model even if summaryModel() later returns another one.
    m_timerModel = model;
    // Restarting the one timer: the period begins again from now.
    m_timer.start();
    // Emitted on every successful start, including a restart of a running timer.
    Q_EMIT isSendingPeriodicallyChanged();
}

void SummaryTabModel::stopPeriodicUpdates()
{
    // Stopping a stopped timer emits nothing, so onChanged can call this on every change.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    Q_EMIT isSendingPeriodicallyChanged();
}

void SummaryTabModel::sendPeriodicSummary()
{
    if (m_timerModel)
        m_timerModel->sendTranscriptionSummary(SummaryModel::periodicSummaryText);
}

void SummaryTabModel::copySummaryToClipboard()
{
    const SummaryModel *model = summaryModel();
    if (!model)
        return;
    // The export is stamped with m_stamp's clock, locale and zone at the moment of copying.
    m_copyFeedback->copy(MarkdownExport::summary(*model, m_stamp.now()));
}
