#pragma once

#include "account/usageresponse.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One metric card of the usage section: its count, percentage, the width of
// its bar's fill and whether it shows as over the limit.
class UsageMetricPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UsageMetric metric READ metric WRITE setMetric NOTIFY changed)
    // The width of the bar's track, which the fill never exceeds.
    Q_PROPERTY(double barWidth READ barWidth WRITE setBarWidth NOTIFY changed)
    Q_PROPERTY(bool isOverLimit READ isOverLimit NOTIFY changed)
    Q_PROPERTY(bool showsFill READ showsFill NOTIFY changed)
    Q_PROPERTY(double fillWidth READ fillWidth NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(QString percentageText READ percentageText NOTIFY changed)

public:
    // A fill that shows any use at all is never narrower than this.
    static constexpr double minimumFillWidth = 8.0;

    explicit UsageMetricPresenter(QObject *parent = nullptr);

    UsageMetric metric() const { return m_metric; }
    void setMetric(const UsageMetric &metric);
    double barWidth() const { return m_barWidth; }
    void setBarWidth(double width);

    bool isOverLimit() const { return isOverLimit(m_metric); }
    bool showsFill() const { return m_metric.limit >= 1; }
    double fillWidth() const { return fillWidth(m_metric, m_barWidth); }
    QString countText() const;
    QString remainingText() const;
    QString percentageText() const { return percentageText(m_metric); }

    // Every red element of a card follows this one rule.
    static bool isOverLimit(const UsageMetric &metric);
    static QString percentageText(const UsageMetric &metric);
    // Above the limit the fill spans the whole track and stops there; the
    // text and the colour tell how far over it is.
    static double fillWidth(const UsageMetric &metric, double barWidth);

Q_SIGNALS:
    void changed();

private:
    UsageMetric m_metric;
    double m_barWidth = 0;
};
