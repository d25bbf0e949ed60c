/*
 * Decodes a "/calls" reply body into a ZudiHistoryResponse through one ZudiJsonReader, and writes
 * such a response back out as a JSON object. decode reads every field and checks the reader's
 * state only once, at the end. That way the error it hands back is whatever the reader recorded.
 * toJson always writes "success" and "timestamp", and writes the other keys only when their
 * optionals hold a value.
 */
#include "history/zudihistoryresponse.h"

#include <QJsonArray>

std::optional<ZudiHistoryResponse> ZudiHistoryResponse::decode(const QByteArray &body, ZudiDecodingError *error)
{
    ZudiJsonReader reader = ZudiJsonReader::document(body);
    ZudiHistoryResponse response;
    response.success = reader.boolean(QStringLiteral("success"));
    if (auto calls = reader.optionalObjectList(QStringLiteral("data"))) {
        QList<UserZudiData> data;
        data.reserve(calls->size());
        for (ZudiJsonReader &call : *calls) {
            // Stops taking calls once the document reader reports a failure, so the calls after a
            // bad one are not read.
            if (!reader.ok())
                break;
            data.append(UserZudiData::read(call));
        }
        response.data = std::move(data);
    }
    response.count = reader.optionalInteger(QStringLiteral("count"));
    response.userId = reader.optionalString(QStringLiteral("userId"));
    response.timestamp = reader.string(QStringLiteral("timestamp"));
    response.error = reader.optionalString(QStringLiteral("error"));
    // One check covers all six fields: any missing required key or bad call leaves no response at
    // all.
    if (!reader.ok()) {
        if (error)
            *error = *reader.error();
        return std::nullopt;
    }
    return response;
}

QJsonObject ZudiHistoryResponse::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("success"), success);
    if (data) {
        QJsonArray array;
        for (const UserZudiData &call : *data)
            array.append(call.toJson());
        o.insert(QStringLiteral("data"), array);
    }
    if (count)
        o.insert(QStringLiteral("count"), QJsonValue(*count));
    if (userId)
        o.insert(QStringLiteral("userId"), *userId);
    o.insert(QStringLiteral("timestamp"), timestamp);
    if (error)
        o.insert(QStringLiteral("error"), *error);
    return o;
}
