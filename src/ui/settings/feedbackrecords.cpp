/*
 * Defines the feedback categories, each with its wire value, label, symbol and tone. It also
 * builds the feedback endpoint's request JSON and decodes its response. feedbackTags is one static
 * list, and feedbackTagInfo indexes it directly by the enum's value. The response decoder reads
 * every field through a JsonReader and checks for an error only at the end.
 */
#include "ui/settings/feedbackrecords.h"

#include <QJsonDocument>
#include <QJsonObject>

const QList<FeedbackTagInfo> &feedbackTags()
{
    // Built once on first use. feedbackTagInfo and the form's index property both treat a tag's
    // enum value as its position in this list.
    static const QList<FeedbackTagInfo> tags{
        {FeedbackTag::featureRequest, QStringLiteral("feature-request"), QStringLiteral("Feature Request"),
         QStringLiteral("lightbulb.fill"), StatusColors::Tone::Blue},
        {FeedbackTag::bug, QStringLiteral("bug-report"), QStringLiteral("Bug Report"), QStringLiteral("ladybug.fill"), StatusColors::Tone::Red},
        {FeedbackTag::compliment, QStringLiteral("compliment"), QStringLiteral("Compliment"),
         QStringLiteral("heart.fill"), StatusColors::Tone::Pink},
        {FeedbackTag::improvement, QStringLiteral("improvement"), QStringLiteral("Improvement"),
         QStringLiteral("arrow.up.circle.fill"), StatusColors::Tone::Green},
        {FeedbackTag::question, QStringLiteral("question"), QStringLiteral("Question"),
         QStringLiteral("questionmark.circle.fill"), StatusColors::Tone::Orange},
        {FeedbackTag::other, QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("ellipsis.circle.fill"), StatusColors::Tone::Gray},
    };
    return tags;
}

const FeedbackTagInfo &feedbackTagInfo(FeedbackTag tag)
{
    return feedbackTags().at(int(tag));
}

std::optional<FeedbackTag> feedbackTagFromWireValue(const QString &wireValue)
{
    for (const FeedbackTagInfo &info : feedbackTags()) {
        // The match is exact and case-sensitive, so an unknown value such as "Bug" gives none.
        if (info.wireValue == wireValue)
            return info.tag;
    }
    return std::nullopt;
}

QByteArray CreateFeedbackDto::toJson() const
{
    // Compact output with no whitespace, for example {"feedback_text":"Great
    // app","tag":"compliment"}.
    return QJsonDocument(QJsonObject{{QStringLiteral("feedback_text"), feedback_text}, {QStringLiteral("tag"), tag}})
        .toJson(QJsonDocument::Compact);
}

std::optional<FeedbackResponseDto> FeedbackResponseDto::decode(const QByteArray &body, DecodingError *error)
{
    JsonReader reader = JsonReader::fromBody(body);
    FeedbackResponseDto response;
    // Reads go on after a failed field, and reader.ok() at the end decides the result.
    response.success = reader.requiredBool(QStringLiteral("success"));
    // A missing data object leaves data empty.
    if (std::optional<JsonReader> data = reader.optionalObject(QStringLiteral("data"))) {
        FeedbackDto record;
        record.id = data->requiredString(QStringLiteral("id"));
        record.userId = data->requiredString(QStringLiteral("userId"));
        record.category = data->requiredString(QStringLiteral("category"));
        record.message = data->requiredString(QStringLiteral("message"));
        record.createdAt = data->requiredString(QStringLiteral("createdAt"));
        record.updatedAt = data->requiredString(QStringLiteral("updatedAt"));
        response.data = record;
    }
    response.timestamp = reader.requiredString(QStringLiteral("timestamp"));
    if (!reader.ok()) {
        // error may be null when the caller wants no description; the result is none either way.
        if (error)
            *error = *reader.error();
        return std::nullopt;
    }
    return response;
}
