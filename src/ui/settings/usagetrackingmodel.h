#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class UsageService;

// The usage section at the top of the settings screen: what it shows for the
// state of the usage service. Shown, it asks for figures when those held are
// older than a call or belong to no one; refresh() asks for new figures.
class UsageTrackingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UsageService *service READ service WRITE setService NOTIFY changed)
    // The header's spinner takes the refresh button's place.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasUsage READ hasUsage NOTIFY changed)
    Q_PROPERTY(bool hasBillingPeriod READ hasBillingPeriod NOTIFY changed)
    Q_PROPERTY(QString billingPeriodText READ billingPeriodText NOTIFY changed)
    // One map per metric with a limit of at least 1, in order: title, metric
    // (a usageMetric), tone, symbol.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool showsLimitsNote READ showsLimitsNote NOTIFY changed)
    Q_PROPERTY(bool showsNoDataNote READ showsNoDataNote NOTIFY changed)

public:
    // Follows the process-wide usage service, which the first one creates.
    explicit UsageTrackingModel(QObject *parent = nullptr);

    UsageService *service() const { return m_service; }
    void setService(UsageService *service);

    bool isLoading() const;
    bool hasError() const;
    QString error() const;
    bool hasUsage() const;
    bool hasBillingPeriod() const;
    QString billingPeriodText() const;
    QVariantList cards() const;
    // Only when every limit is exactly 0: a negative one keeps it away.
    bool showsLimitsNote() const;
    bool showsNoDataNote() const;

    Q_INVOKABLE void refresh();
    // The section came on screen.
    Q_INVOKABLE void appeared();

Q_SIGNALS:
    void changed();

private:
    QPointer<UsageService> m_service;
};
