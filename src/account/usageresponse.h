#pragma once

#include "account/jsonreader.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The account's consumption of one kind in the current billing period, taken
// as sent: nothing checks that the three numbers agree.
struct UsageMetric
{
    Q_GADGET
    QML_VALUE_TYPE(usageMetric)
    Q_PROPERTY(qint64 used MEMBER used CONSTANT)
    Q_PROPERTY(qint64 limit MEMBER limit CONSTANT)
    Q_PROPERTY(qint64 remaining MEMBER remaining CONSTANT)
public:
    qint64 used = 0;
    qint64 limit = 0;
    qint64 remaining = 0;
};

// Start and end stay the text the backend sent.
struct BillingPeriod
{
    Q_GADGET
    QML_VALUE_TYPE(billingPeriod)
    Q_PROPERTY(QString start MEMBER start CONSTANT)
    Q_PROPERTY(QString end MEMBER end CONSTANT)
public:
    QString start;
    QString end;
};

struct UsageData
{
    Q_GADGET
    QML_VALUE_TYPE(usageData)
    Q_PROPERTY(UsageMetric standard_messages MEMBER standard_messages CONSTANT)
    Q_PROPERTY(UsageMetric premium_messages MEMBER premium_messages CONSTANT)
    Q_PROPERTY(UsageMetric zudi_minutes MEMBER zudi_minutes CONSTANT)
    Q_PROPERTY(bool hasBillingPeriod READ hasBillingPeriod CONSTANT)
    Q_PROPERTY(BillingPeriod billing_period READ billingPeriodValue CONSTANT)
public:
    UsageMetric standard_messages;
    UsageMetric premium_messages;
    UsageMetric zudi_minutes;
    std::optional<BillingPeriod> billing_period;

    bool hasBillingPeriod() const { return billing_period.has_value(); }
    BillingPeriod billingPeriodValue() const { return billing_period.value_or(BillingPeriod()); }
};

// The reply of GET "/usage"; keys exactly as written.
struct UsageResponse
{
    bool success = false;
    std::optional<UsageData> usage;
    std::optional<QString> error;
    QString timestamp;

    static std::optional<UsageResponse> decode(const QByteArray &body, DecodingError *error);
};

Q_DECLARE_METATYPE(UsageMetric)
Q_DECLARE_METATYPE(BillingPeriod)
Q_DECLARE_METATYPE(UsageData)
