/*
 * Turns JSON-RPC text into JsonRpcMessage values, builds the compact outgoing request,
 * notification, result and error texts, and recognizes tool lists the server sends unasked. read
 * parses either one object or a batch array and hands each object to fromObject. fromObject picks
 * the kind from which keys are present. A message that fits no shape comes back without a kind set
 * here. ToolListNotification::read cheaply screens the raw bytes before parsing, then its
 * fromObject collects the tool names.
 */
#include "mcp/jsonrpcmessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// QJsonValue stores every number as a double, so an integer id such as 7 passes through isDouble.
bool isRequestId(const QJsonValue &id)
{
    return id.isString() || id.isDouble();
}

} // namespace

// A "method" key makes a request or a notification, and otherwise the object must be an answer.
// For example, {"method":"ping","id":true} keeps its method and params but gets no kind, because a
// boolean id is neither string nor number.
JsonRpcMessage JsonRpcMessage::fromObject(const QJsonObject &object)
{
    JsonRpcMessage message;
    const auto method = object.constFind(QLatin1String("method"));
    const auto id = object.constFind(QLatin1String("id"));
    if (method != object.constEnd()) {
        if (!method->isString())
            return message;
        message.method = method->toString();
        message.params = object.value(QLatin1String("params"));
        if (id == object.constEnd()) {
            message.kind = Kind::notification;
        } else if (isRequestId(*id)) {
            message.kind = Kind::request;
            message.id = *id;
        }
        return message;
    }
    // Unlike requests, answers may carry a null id; an answer with no id at all is left without a
    // kind.
    if (id == object.constEnd() || !(isRequestId(*id) || id->isNull()))
        return message;
    message.id = *id;
    const auto error = object.constFind(QLatin1String("error"));
    if (error != object.constEnd()) {
        const QJsonObject body = error->toObject();
        const QJsonValue code = body.value(QLatin1String("code"));
        // The body was taken before this check, but toObject on a non-object yields an empty
        // object, and the isObject test still rejects it.
        if (!error->isObject() || !code.isDouble())
            return message;
        message.kind = Kind::error;
        message.errorCode = code.toInteger();
        message.errorMessage = body.value(QLatin1String("message")).toString();
        return message;
    }
    const auto result = object.constFind(QLatin1String("result"));
    if (result == object.constEnd())
        return message;
    message.kind = Kind::result;
    message.result = *result;
    return message;
}

// A parse failure and an empty batch both return an empty list; only the problem text tells them
// apart. A batch element that is not an object reaches fromObject as an empty object and comes
// back without a kind.
QList<JsonRpcMessage> JsonRpcMessage::read(QByteArrayView text, QString *problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError) {
        if (problem)
            *problem = QStringLiteral("not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
        return {};
    }
    if (document.isObject())
        return {fromObject(document.object())};
    QList<JsonRpcMessage> messages;
    const QJsonArray batch = document.array();
    messages.reserve(batch.size());
    for (const QJsonValue &element : batch)
        messages.append(fromObject(element.toObject()));
    if (messages.isEmpty() && problem)
        *problem = QStringLiteral("an empty batch");
    return messages;
}

QByteArray JsonRpcMessage::request(qint64 id, const QString &method, const QJsonObject &params)
{
    QJsonObject object{{QLatin1String("jsonrpc"), QLatin1String("2.0")}, {QLatin1String("id"), id},
                       {QLatin1String("method"), method}};
    // Empty params are left out, so passing {} and passing nothing produce the same text.
    if (!params.isEmpty())
        object.insert(QLatin1String("params"), params);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray JsonRpcMessage::notification(const QString &method, const QJsonObject &params)
{
    QJsonObject object{{QLatin1String("jsonrpc"), QLatin1String("2.0")}, {QLatin1String("method"), method}};
    if (!params.isEmpty())
        object.insert(QLatin1String("params"), params);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray JsonRpcMessage::response(const QJsonValue &id, const QJsonObject &result)
{
    return QJsonDocument(QJsonObject{{QLatin1String("jsonrpc"), QLatin1String("2.0")}, {QLatin1String("id"), id},
                                     {QLatin1String("result"), result}})
        .toJson(QJsonDocument::Compact);
}

QByteArray JsonRpcMessage::errorResponse(const QJsonValue &id, qint64 code, const QString &message)
{
    const QJsonObject error{{QLatin1String("code"), code}, {QLatin1String("message"), message}};
    return QJsonDocument(QJsonObject{{QLatin1String("jsonrpc"), QLatin1String("2.0")}, {QLatin1String("id"), id},
                                     {QLatin1String("error"), error}})
        .toJson(QJsonDocument::Compact);
}

std::optional<ToolListNotification> ToolListNotification::read(QByteArrayView message)
{
    // Most messages are not this one; only those that may name the method are
    // parsed (without escapes, the method's text appears as it is).
    if (!message.contains(QByteArrayView("tools/list")) && !message.contains('\\'))
        return std::nullopt;
    // Bytes that passed the screen but are not a JSON object are dropped here.
    const QJsonDocument document = QJsonDocument::fromJson(message.toByteArray());
    if (!document.isObject())
        return std::nullopt;
    return fromObject(document.object());
}

std::optional<ToolListNotification> ToolListNotification::fromObject(const QJsonObject &object)
{
    // Any id disqualifies the message, so a request that uses this method is never taken for the
    // notice.
    if (object.contains(QLatin1String("id")) || object.value(QLatin1String("method")) != QLatin1String("tools/list"))
        return std::nullopt;
    const QJsonValue params = object.value(QLatin1String("params"));
    const QJsonValue tools = params.toObject().value(QLatin1String("tools"));
    if (!params.isObject() || !tools.isArray())
        return std::nullopt;
    ToolListNotification notice;
    // For tools [{"name":"a"},{}] this gives names ["a"] and unnamed 1. An element like 3 that is
    // not an object rejects the whole notice.
    for (const QJsonValue &tool : tools.toArray()) {
        if (!tool.isObject())
            return std::nullopt;
        const QJsonValue name = tool.toObject().value(QLatin1String("name"));
        if (name.isString())
            notice.names.append(name.toString());
        else
            ++notice.unnamed;
    }
    return notice;
}
