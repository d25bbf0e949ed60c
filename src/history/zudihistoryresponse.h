#pragma once

#include "history/userzudidata.h"
#include "history/zudidecodingerror.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The reply body of GET "/calls". Its keys are the field names ("userId" in
// camel case, unlike a call's "user_id").
struct ZudiHistoryResponse
{
    bool success = false;
    std::optional<QList<UserZudiData>> data;
    std::optional<qint64> count;
    std::optional<QString> userId;
    QString timestamp;
    std::optional<QString> error;

    // The whole body, or why it cannot be read: one bad call fails the reply.
    static std::optional<ZudiHistoryResponse> decode(const QByteArray &body, ZudiDecodingError *error);
    QJsonObject toJson() const;
};
