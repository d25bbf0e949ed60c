#pragma once

#include "session/zudisummary.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// One analysis as the backend delivers it with a transcript.
struct EnhancedSummaryResponse {
    QString zudiId;
    ZudiSummary summary;
    QString timestamp; // the backend's text, never parsed
    qint64 processedSegments = 0;

    static EnhancedSummaryResponse read(JsonReader &reader);
    QJsonObject toJson() const;
};

// The payload of "transcriptionReceived".
struct TranscriptionReceivedResponse {
    bool success = false;
    QString timestamp;
    bool processed = false;
    std::optional<EnhancedSummaryResponse> summary;

    static TranscriptionReceivedResponse read(JsonReader &reader);
    static std::optional<TranscriptionReceivedResponse> decode(const QJsonObject &object,
                                                               DecodingError *error = nullptr);
    QJsonObject toJson() const;
};

// What a periodic summary request sends. The time stamp travels as a number:
// seconds since 1 January 2001 00:00:00 UTC, with fraction.
struct TranscriptionSummaryData {
    QString transcriptionText;
    QDateTime timestamp;
    std::optional<qint64> zudiDuration;
    std::optional<QString> summary;

    static std::optional<TranscriptionSummaryData> decode(const QJsonObject &object, DecodingError *error = nullptr);
    // Nothing, with the reason, when a value has no JSON form.
    std::optional<QJsonObject> encode(QString *error = nullptr) const;
};
