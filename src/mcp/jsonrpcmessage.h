#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One JSON-RPC 2.0 message as a remote server sends it.
struct JsonRpcMessage
{
    enum class Kind {
        request,       // method and id: the server asks and waits for an answer
        notification,  // method, no id
        result,        // id and result
        error,         // id and error {code, message}
        invalid,       // anything else
    };

    Kind kind = Kind::invalid;
    QJsonValue id;      // a number or a text; null on an error about an unreadable request
    QString method;
    QJsonValue params;  // absent: undefined
    QJsonValue result;
    qint64 errorCode = 0;
    QString errorMessage;

    // The messages of one text: one object, or the elements of a batch. Text
    // that is not JSON, or a top level that is neither an object nor an array,
    // gives nothing and says why in problem.
    static QList<JsonRpcMessage> read(QByteArrayView text, QString *problem = nullptr);
    static JsonRpcMessage fromObject(const QJsonObject &object);

    // Outgoing messages, compact JSON.
    static QByteArray request(qint64 id, const QString &method, const QJsonObject &params);
    static QByteArray notification(const QString &method, const QJsonObject &params = {});
    static QByteArray response(const QJsonValue &id, const QJsonObject &result);
    static QByteArray errorResponse(const QJsonValue &id, qint64 code, const QString &message);
};

// A tool list the server sends unasked: no "id", "method" "tools/list",
// "params"."tools" an array of objects. The names are those elements' "name"
// texts, in order, repeats kept; unnamed counts the elements without one.
struct ToolListNotification
{
    QStringList names;
    int unnamed = 0;

    static std::optional<ToolListNotification> read(QByteArrayView message);
    static std::optional<ToolListNotification> fromObject(const QJsonObject &object);
};
