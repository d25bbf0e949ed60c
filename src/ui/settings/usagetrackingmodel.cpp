/*
 * Adapts the usage service's state for the usage section in QML. The model follows one service and
 * re-emits changed for the service's usage, loading and error signals. Each property reads
 * straight from the service when it is asked for. Cards are rebuilt on each read, and appeared()
 * and refresh() forward to the service's fetches.
 */
#include "ui/settings/usagetrackingmodel.h"

#include "theme/statuscolors.h"
#include "account/usageservice.h"
#include "ui/settings/settingsdate.h"

UsageTrackingModel::UsageTrackingModel(QObject *parent) : QObject(parent)
{
    setService(&UsageService::shared());
}

void UsageTrackingModel::setService(UsageService *service)
{
    if (service == m_service)
        return;
    // Disconnects everything from the old service so that a service which has been replaced can no
    // longer trigger changed here.
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
    if (m_service) {
        connect(m_service, &UsageService::currentUsageChanged, this, &UsageTrackingModel::changed);
        connect(m_service, &UsageService::isLoadingChanged, this, &UsageTrackingModel::changed);
        connect(m_service, &UsageService::errorChanged, this, &UsageTrackingModel::changed);
    }
    // This is emitted even for a null service, so bindings drop to the empty, not-loading state.
    Q_EMIT changed();
}

bool UsageTrackingModel::isLoading() const
{
    return m_service && m_service->isLoading();
}

bool UsageTrackingModel::hasError() const
{
    return m_service && m_service->error();
}

QString UsageTrackingModel::error() const
{
    return m_service ? m_service->error().value_or(QString()) : QString();
}

bool UsageTrackingModel::hasUsage() const
{
    return m_service && m_service->currentUsage();
}

bool UsageTrackingModel::hasBillingPeriod() const
{
    // hasUsage has already checked both the service and its usage, so these dereferences are
    // covered.
    return hasUsage() && m_service->currentUsage()->billing_period;
}

QString UsageTrackingModel::billingPeriodText() const
{
    if (!hasBillingPeriod())
        return QString();
    const BillingPeriod &period = *m_service->currentUsage()->billing_period;
    // Each end is formatted on its own, and an end that cannot be parsed comes back as its raw
    // text.
    return SettingsDate::format(period.start) + QStringLiteral(" - ") + SettingsDate::format(period.end);
}

QVariantList UsageTrackingModel::cards() const
{
    QVariantList list;
    if (!hasUsage())
        return list;
    const UsageData &usage = *m_service->currentUsage();
    const auto add = [&list](const QString &title, const UsageMetric &metric, StatusColors::Tone tone,
                             const QString &symbol) {
        // A limit of 0 or below leaves no card, so no card ever holds a metric whose percentage or
        // fill would divide by it.
        if (metric.limit < 1)
            return;
        list.append(QVariantMap{{QStringLiteral("title"), title},
                                {QStringLiteral("metric"), QVariant::fromValue(metric)},
                                {QStringLiteral("tone"), QVariant::fromValue(tone)},
                                {QStringLiteral("symbol"), symbol}});
    };
    add(QStringLiteral("Standard Messages"), usage.standard_messages, StatusColors::Tone::Blue,
        QStringLiteral("message.fill"));
    add(QStringLiteral("Premium Messages"), usage.premium_messages, StatusColors::Tone::Purple,
        QStringLiteral("star.message.fill"));
    add(QStringLiteral("Zudi Minutes"), usage.zudi_minutes, StatusColors::Tone::Green, QStringLiteral("phone.fill"));
    return list;
}

bool UsageTrackingModel::showsLimitsNote() const
{
    if (!hasUsage())
        return false;
    const UsageData &usage = *m_service->currentUsage();
    // All three limits must be exactly 0. With a negative limit the cards are still empty, but
    // this note does not appear.
    return usage.standard_messages.limit == 0 && usage.premium_messages.limit == 0 && usage.zudi_minutes.limit == 0;
}

bool UsageTrackingModel::showsNoDataNote() const
{
    // While a fetch is running with no figures held yet, the loading state shows instead of this
    // note.
    return !hasUsage() && !isLoading();
}

void UsageTrackingModel::refresh()
{
    if (m_service)
        m_service->fetchUsage();
}

void UsageTrackingModel::appeared()
{
    // Unlike refresh, this leaves the decision to fetch to the service, which skips figures it
    // still holds as fresh.
    if (m_service)
        m_service->fetchUsageIfStale();
}
