/*
 * Decodes a usage reply through one reader, so the first missing or mistyped key is the failure
 * reported. usage is optional, but when present its three metrics are all required; its
 * billing_period is optional, and when present it needs both start and end. Success is decided
 * once, after timestamp is read.
 */
#include "account/usageresponse.h"

namespace {
// requiredObject shares the parent's failure, so a missing metric object or count is recorded
// there and the returned metric just holds the default answers.
UsageMetric readMetric(JsonReader &parent, const QString &key)
{
    JsonReader reader = parent.requiredObject(key);
    UsageMetric metric;
    metric.used = reader.requiredInt64(QStringLiteral("used"));
    metric.limit = reader.requiredInt64(QStringLiteral("limit"));
    metric.remaining = reader.requiredInt64(QStringLiteral("remaining"));
    return metric;
}
} // namespace

std::optional<UsageResponse> UsageResponse::decode(const QByteArray &body, DecodingError *error)
{
    JsonReader reader = JsonReader::fromBody(body);
    UsageResponse response;
    response.success = reader.requiredBool(QStringLiteral("success"));
    if (auto usage = reader.optionalObject(QStringLiteral("usage"))) {
        UsageData data;
        data.standard_messages = readMetric(*usage, QStringLiteral("standard_messages"));
        data.premium_messages = readMetric(*usage, QStringLiteral("premium_messages"));
        data.zudi_minutes = readMetric(*usage, QStringLiteral("zudi_minutes"));
        if (auto period = usage->optionalObject(QStringLiteral("billing_period"))) {
            BillingPeriod billing;
            billing.start = period->requiredString(QStringLiteral("start"));
            billing.end = period->requiredString(QStringLiteral("end"));
            data.billing_period = billing;
        }
        response.usage = data;
    }
    // An absent or null error is nothing, but one of another type still fails the decode.
    response.error = reader.optionalString(QStringLiteral("error"));
    response.timestamp = reader.requiredString(QStringLiteral("timestamp"));
    // A single check covers every read above, because each reader shares one failure.
    if (!reader.ok()) {
        // The caller may pass null when it needs only the nothing result.
        if (error)
            *error = *reader.error();
        return std::nullopt;
    }
    return response;
}
