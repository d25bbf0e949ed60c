/*
 * Derives one usage card's texts and bar geometry from a metric and the width of the track. The
 * setters emit changed only when something differs. The static helpers, which can also be called
 * without an instance, do the arithmetic.
 */
#include "ui/settings/usagemetricpresenter.h"

#include <algorithm>
#include <cmath>

UsageMetricPresenter::UsageMetricPresenter(QObject *parent) : QObject(parent) {}

void UsageMetricPresenter::setMetric(const UsageMetric &metric)
{
    // Only used, limit and remaining are compared, and no other field of the metric triggers
    // changed.
    if (metric.used == m_metric.used && metric.limit == m_metric.limit && metric.remaining == m_metric.remaining)
        return;
    m_metric = metric;
    Q_EMIT changed();
}

void UsageMetricPresenter::setBarWidth(double width)
{
    if (width == m_barWidth)
        return;
    m_barWidth = width;
    Q_EMIT changed();
}

QString UsageMetricPresenter::countText() const
{
    return QString::number(m_metric.used) + QStringLiteral("/") + QString::number(m_metric.limit);
}

QString UsageMetricPresenter::remainingText() const
{
    return QString::number(m_metric.remaining) + QStringLiteral(" remaining");
}

bool UsageMetricPresenter::isOverLimit(const UsageMetric &metric)
{
    return metric.limit >= 1 && metric.used >= metric.limit;
}

QString UsageMetricPresenter::percentageText(const UsageMetric &metric)
{
    if (metric.limit < 1)
        return QStringLiteral("0%");
    const double percent = double(metric.used) / double(metric.limit) * 100.0;
    // Below 1 percent one decimal is kept, so 1 of 300 reads "0.3%" rather than "0%".
    if (percent > 0 && percent < 1)
        return QString::asprintf("%.1f%%", percent);
    // Counts this far beyond their limit are not expected; they read as the
    // largest percentage rather than overflowing.
    constexpr double largest = 9.2e18; // inside the range of qint64
    const double whole = std::trunc(std::clamp(percent, -largest, largest));
    return QString::number(qint64(whole)) + QStringLiteral("%");
}

double UsageMetricPresenter::fillWidth(const UsageMetric &metric, double barWidth)
{
    if (metric.limit < 1 || metric.used < 1 || barWidth <= 0)
        return 0;
    const double proportional = double(metric.used) / double(metric.limit) * barWidth;
    // Any use shows at least 8 wide and never more than the track. On a 200 track, 1 of 1000 gives
    // 0.2, which is raised to 8, and 150 of 100 gives 300, which is cut to 200.
    return std::min(barWidth, std::max(minimumFillWidth, proportional));
}
