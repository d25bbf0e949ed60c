#pragma once

#include "tools/notionrecords.h"
#include "tools/servicetool.h"

#include <QJsonObject>

// A tool of the Notion REST API: one request per call, the key as a bearer
// token, the API version pinned.
class NotionTool : public ServiceTool
{
protected:
    using ServiceTool::ServiceTool;

    // Sends the request and answers its body when the status is below 400.
    // Every id and cursor in `path` must already be a path segment
    // (ServiceClient::pathSegment); query values are encoded on the way.
    QFuture<QByteArray> notionCall(const QByteArray &method, const QString &path,
                                   const QList<QPair<QString, QString>> &query, const std::optional<QJsonObject> &body,
                                   const QString &apiKey) const;

    // An agent-given id as one path segment. "", "." and ".." are refused: an
    // empty segment leaves the bare collection path ("/v1/users/") and the
    // network layer resolves dots, either way another endpoint.
    static QString pathSegment(const QString &argument, const QString &value);

    // Checks the key and the required text argument (if any), then runs the
    // tool's operation.
    QFuture<LocalToolResult> runNotion(const std::optional<QString> &apiKey, const QString &requiredArgument,
                                       const QVariantMap &parameters,
                                       const std::function<QFuture<QString>(const QString &argument, const QString &key)> &operation);
};

class NotionSearchTool : public NotionTool
{
public:
    explicit NotionSearchTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> performSearch(const QString &query, const QVariantMap &parameters, const QString &apiKey);
};

class NotionGetPageTool : public NotionTool
{
public:
    explicit NotionGetPageTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> getPage(const QString &pageId, const QVariantMap &parameters, const QString &apiKey);
};

class NotionGetDatabaseTool : public NotionTool
{
public:
    explicit NotionGetDatabaseTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> getDatabase(const QString &databaseId, const QString &apiKey);
};

class NotionQueryDatabaseTool : public NotionTool
{
public:
    explicit NotionQueryDatabaseTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> queryDatabase(const QString &databaseId, const QVariantMap &parameters, const QString &apiKey);
};

class NotionGetUserTool : public NotionTool
{
public:
    explicit NotionGetUserTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> getUser(const QVariantMap &parameters, const QString &apiKey);
};

class NotionListAllUsersTool : public NotionTool
{
public:
    explicit NotionListAllUsersTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> listUsers(const QVariantMap &parameters, const QString &apiKey);
};

class NotionGetCommentsTool : public NotionTool
{
public:
    explicit NotionGetCommentsTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> getComments(const QString &blockId, const QVariantMap &parameters, const QString &apiKey);
};
