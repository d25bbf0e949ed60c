/*
 * Reads and writes the JSON payloads that travel with transcripts and with the periodic summary
 * request. Each read pulls its fields from a JsonReader and leaves error tracking to the reader.
 * Each decode wraps a read and returns nothing when the reader reports a failure, copying the
 * reader's error out if the caller asked for it. The write side, toJson and encode, adds an
 * optional field only when it holds a value and leaves the key out otherwise.
 */
#include "session/summaryresponses.h"

#include "session/sessionformat.h"

#include <cmath>

EnhancedSummaryResponse EnhancedSummaryResponse::read(JsonReader &reader)
{
    EnhancedSummaryResponse response;
    // Every field here is required; the nested analysis is read through ZudiSummary::read with a
    // reader for the "summary" object.
    response.zudiId = reader.requiredString(QStringLiteral("zudiId"));
    JsonReader summary = reader.requiredObject(QStringLiteral("summary"));
    response.summary = ZudiSummary::read(summary);
    response.timestamp = reader.requiredString(QStringLiteral("timestamp"));
    response.processedSegments = reader.requiredInt64(QStringLiteral("processedSegments"));
    return response;
}

QJsonObject EnhancedSummaryResponse::toJson() const
{
    return QJsonObject{{QStringLiteral("zudiId"), zudiId},
                       {QStringLiteral("summary"), summary.toJson()},
                       {QStringLiteral("timestamp"), timestamp},
                       {QStringLiteral("processedSegments"), processedSegments}};
}

TranscriptionReceivedResponse TranscriptionReceivedResponse::read(JsonReader &reader)
{
    TranscriptionReceivedResponse response;
    response.success = reader.requiredBool(QStringLiteral("success"));
    response.timestamp = reader.requiredString(QStringLiteral("timestamp"));
    response.processed = reader.requiredBool(QStringLiteral("processed"));
    // A missing "summary" key leaves the field empty; when the key is present, its object must
    // pass the same required-field rules as a standalone analysis.
    if (std::optional<JsonReader> summary = reader.optionalObject(QStringLiteral("summary")))
        response.summary = EnhancedSummaryResponse::read(*summary);
    return response;
}

std::optional<TranscriptionReceivedResponse> TranscriptionReceivedResponse::decode(const QJsonObject &object,
                                                                                   DecodingError *error)
{
    JsonReader reader(object);
    // read always returns a value, even a partly filled one, so the reader's state alone decides
    // whether the caller gets it.
    TranscriptionReceivedResponse response = read(reader);
    if (!reader.ok()) {
        // The error pointer is optional; with nullptr the failure is only visible as the empty
        // result.
        if (error)
            *error = *reader.error();
        return std::nullopt;
    }
    return response;
}

QJsonObject TranscriptionReceivedResponse::toJson() const
{
    QJsonObject object{{QStringLiteral("success"), success},
                       {QStringLiteral("timestamp"), timestamp},
                       {QStringLiteral("processed"), processed}};
    if (summary)
        object.insert(QStringLiteral("summary"), summary->toJson());
    return object;
}

std::optional<TranscriptionSummaryData> TranscriptionSummaryData::decode(const QJsonObject &object,
                                                                         DecodingError *error)
{
    JsonReader reader(object);
    TranscriptionSummaryData data;
    data.transcriptionText = reader.requiredString(QStringLiteral("transcriptionText"));
    // The number is converted from seconds since 1 January 2001 UTC, so 86400.5 becomes 2 January
    // 2001 00:00:00.5 UTC.
    data.timestamp = SessionFormat::fromSecondsSinceReferenceDate(reader.requiredDouble(QStringLiteral("timestamp")));
    // A missing key or an explicit null both leave zudiDuration empty. A present value must read
    // as an integer, and it is only read while no earlier field has failed.
    if (reader.ok() && object.contains(QStringLiteral("zudiDuration"))
        && !object.value(QStringLiteral("zudiDuration")).isNull())
        data.zudiDuration = reader.requiredInt64(QStringLiteral("zudiDuration"));
    data.summary = reader.optionalString(QStringLiteral("summary"));
    // A single check after all the reads covers a failure in any of the fields above.
    if (!reader.ok()) {
        if (error)
            *error = *reader.error();
        return std::nullopt;
    }
    return data;
}

std::optional<QJsonObject> TranscriptionSummaryData::encode(QString *error) const
{
    // JSON has no form for an invalid date, NaN or infinity. So both an invalid QDateTime and a
    // non-finite conversion result are rejected with a reason instead of producing an object.
    const double seconds = SessionFormat::secondsSinceReferenceDate(timestamp);
    if (!timestamp.isValid() || !std::isfinite(seconds)) {
        if (error)
            *error = QStringLiteral("Unable to encode an invalid date as a JSON number.");
        return std::nullopt;
    }
    QJsonObject object{{QStringLiteral("transcriptionText"), transcriptionText},
                       {QStringLiteral("timestamp"), seconds}};
    // Empty optionals are left out rather than written as null; decode treats a missing key the
    // same way, so the round trip keeps them empty.
    if (zudiDuration)
        object.insert(QStringLiteral("zudiDuration"), *zudiDuration);
    if (summary)
        object.insert(QStringLiteral("summary"), *summary);
    return object;
}
