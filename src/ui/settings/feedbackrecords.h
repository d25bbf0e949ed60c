#pragma once

#include "account/jsonreader.h"
#include "theme/statuscolors.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The categories of the feedback form, in the order of its chips.
enum class FeedbackTag { featureRequest, bug, compliment, improvement, question, other };

struct FeedbackTagInfo
{
    FeedbackTag tag;
    QString wireValue; // what the backend receives
    QString label;
    QString symbol;
    StatusColors::Tone tone;
};

const QList<FeedbackTagInfo> &feedbackTags();
const FeedbackTagInfo &feedbackTagInfo(FeedbackTag tag);
std::optional<FeedbackTag> feedbackTagFromWireValue(const QString &wireValue);

// The body of POST "/feedback".
struct CreateFeedbackDto
{
    QString feedback_text;
    QString tag;

    QByteArray toJson() const;
};

struct FeedbackDto
{
    QString id;
    QString userId;
    QString category;
    QString message;
    QString createdAt;
    QString updatedAt;
};

// The reply of POST "/feedback"; keys exactly as written.
struct FeedbackResponseDto
{
    bool success = false;
    std::optional<FeedbackDto> data;
    QString timestamp;

    static std::optional<FeedbackResponseDto> decode(const QByteArray &body, DecodingError *error);
};
