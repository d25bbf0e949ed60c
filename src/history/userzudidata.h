#pragma once

#include "history/zudidisplaycontext.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

class ZudiJsonReader;

// One past call as the backend's GET "/calls" reports it and the call-history
// cache keeps it, with its transcript, summary and conversation. Plain values:
// every date stays the text the backend sent and is parsed only for a display
// text. Each record reads from and writes to one JSON object with the keys of
// the backend (snake case), optional members left out when absent.

struct ZudiTranscriptionSegment
{
    std::optional<QString> id;
    QString text;
    std::optional<double> startTime;
    std::optional<double> endTime;
    std::optional<QString> speaker;
    std::optional<double> confidence;

    static ZudiTranscriptionSegment read(ZudiJsonReader &reader);
    QJsonObject toJson() const;
};

struct ZudiTranscriptionData
{
    std::optional<QString> id;
    // The transcript; it may itself hold a JSON object in text form.
    std::optional<QString> text;
    std::optional<QString> duration;
    std::optional<double> confidence;
    std::optional<QList<ZudiTranscriptionSegment>> segments;
    std::optional<QString> createdAt;

    static ZudiTranscriptionData read(ZudiJsonReader &reader);
    QJsonObject toJson() const;
};

struct ZudiSummaryData
{
    std::optional<QString> id;
    std::optional<QString> content;
    std::optional<QStringList> keyPoints;
    std::optional<QStringList> actionItems;
    std::optional<QString> sentiment;
    std::optional<QString> createdAt;

    static ZudiSummaryData read(ZudiJsonReader &reader);
    QJsonObject toJson() const;
};

struct ZudiMessageMetadata
{
    std::optional<QStringList> toolCalls;
    std::optional<double> processingTime;
    std::optional<double> confidence;

    static ZudiMessageMetadata read(ZudiJsonReader &reader);
    QJsonObject toJson() const;
};

struct ZudiConversationMessage
{
    QString id;
    QString content;
    std::optional<QString> type; // "user" marks the user's own messages
    QString timestamp;
    std::optional<ZudiMessageMetadata> metadata;

    // The time of day of timestamp (RFC 3339 without fraction only) in the
    // locale's short time; the timestamp unchanged when it does not parse.
    QString formattedTime(const ZudiDisplayContext &context = ZudiDisplayContext::current()) const;

    static ZudiConversationMessage read(ZudiJsonReader &reader);
    QJsonObject toJson() const;
};

struct UserZudiData
{
    QString id;
    QString userId;
    QString direction;
    QString status;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> lastSaved;
    std::optional<ZudiTranscriptionData> transcription;
    std::optional<ZudiSummaryData> summary;
    QList<ZudiConversationMessage> messages;
    qint64 messageCount = 0;
    std::optional<QString> decryptionError;
    std::optional<double> durationSeconds;
    std::optional<QString> durationString; // the key "duration": always text
    std::optional<double> zudiDuration;

    // "Today 9:05 AM", "Yesterday 10:10 PM", "Thursday 9:05 AM" (up to seven
    // whole days back, or ahead), "Apr 20, 9:05 AM", "Dec 31, 2023 9:05 AM";
    // an unreadable createdAt with "T" made a blank, cut before its first ".".
    QString formattedDate(const ZudiDisplayContext &context = ZudiDisplayContext::current()) const;
    // From durationSeconds, zudiDuration, the "duration" text (unless empty or
    // "Unknown"), the transcript's duration text, else "Unknown".
    QString formattedDuration() const;
    // "m:ss" under an hour, else "h:mm:ss"; seconds truncated toward zero.
    static QString formatDuration(double seconds);

    static UserZudiData read(ZudiJsonReader &reader);
    QJsonObject toJson() const;

    // The JSON array of the cache and its reading.
    static QByteArray encodeList(const QList<UserZudiData> &calls);
    static std::optional<QList<UserZudiData>> decodeList(const QByteArray &json, struct ZudiDecodingError *error);
};

Q_DECLARE_METATYPE(UserZudiData)
