#pragma once

#include "account/jsonreader.h"
#include "agent/localtool.h"
#include "tools/serviceclient.h"

#include <QFuture>
#include <QJsonValue>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Readers of the agent's arguments. A value of another type than the one
// asked for counts as absent.
namespace ToolArguments {
std::optional<QString> text(const QVariantMap &parameters, const QString &key);
// A JSON number with a whole value (5 or 5.0; not "5", not 5.5, not true).
std::optional<qint64> integer(const QVariantMap &parameters, const QString &key);
std::optional<bool> boolean(const QVariantMap &parameters, const QString &key);
// A list whose every element is text; a single text is no list.
std::optional<QStringList> textList(const QVariantMap &parameters, const QString &key);
std::optional<QVariantMap> object(const QVariantMap &parameters, const QString &key);
// A list whose every element is a JSON object (an empty list too).
std::optional<QVariantList> objectList(const QVariantMap &parameters, const QString &key);

// Present and text, or the call fails with missingParameter naming the key.
QString requiredText(const QVariantMap &parameters, const QString &key);
} // namespace ToolArguments

// Texts shared by the tools' answers.
namespace ToolText {
// The shortest decimal that reads back as the same double, with at least one
// fraction digit (3.0, 2.5).
QString number(double value);
QString flag(bool value);
// The first `count` user-perceived characters; `cut` tells whether any were left.
QString graphemePrefix(const QString &text, int count, bool *cut = nullptr);
} // namespace ToolText

template <typename T>
QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

// A tool that calls one outside service with the user's key. It keeps its five
// descriptive properties and the shared client, nothing else.
class ServiceTool : public LocalTool
{
protected:
    ServiceTool(std::shared_ptr<ServiceClient> client, QString identifier, QString name, QString description,
                QStringList requiredParameters, QStringList optionalParameters);

    ServiceClient &client() const { return *m_client; }
    const std::shared_ptr<ServiceClient> &sharedClient() const { return m_client; }

    // The key, or the call fails with missingAPIKey naming this tool. An
    // empty key counts as present.
    QString requireKey(const std::optional<QString> &apiKey) const;

    // Runs `work`, which checks the arguments (it may throw) and starts the
    // call, and turns its text into the tool's successful result. Every
    // failure, early or late, finishes the future with the error.
    static QFuture<LocalToolResult> run(const std::function<QFuture<QString>()> &work);

    // Decodes a body as one record, or throws the reader's failure.
    template <typename Record>
    static Record decode(const QByteArray &body, Record (*read)(JsonReader &));

private:
    static void throwIfFailed(const JsonReader &reader);
    static JsonReader readerOf(const QByteArray &body);

    std::shared_ptr<ServiceClient> m_client;
};

template <typename Record>
Record ServiceTool::decode(const QByteArray &body, Record (*read)(JsonReader &))
{
    JsonReader reader = readerOf(body);
    throwIfFailed(reader);
    Record record = read(reader);
    throwIfFailed(reader);
    return record;
}
