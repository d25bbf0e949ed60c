/*
 * Declares four Notion tools that write: one creates a page, one updates a page, one adds a
 * comment and one appends blocks. Each derives from NotionTool, is built from a shared
 * ServiceClient and overrides execute, which takes the tool's parameters and an optional key. Each
 * also has a public helper that does the work once the key is resolved to a plain QString, and
 * that yields its text result as a QFuture<QString>.
 */
#pragma once

#include "tools/notionreadtools.h"

class KeychainManager;

// A new page under a parent page or in a database (the stored default one
// when neither is given).
class NotionCreatePageTool : public NotionTool
{
public:
    NotionCreatePageTool(std::shared_ptr<ServiceClient> client, KeychainManager &keychain);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> createPage(const QString &title, const std::optional<QString> &parentPageId,
                                const std::optional<QString> &databaseId, const QVariantMap &parameters,
                                const QString &apiKey);

private:
    // Held by reference, so the KeychainManager given to the constructor must outlive the tool.
    // The page-creating tool is the only one here that keeps one.
    KeychainManager &m_keychain;
};

class NotionUpdatePageTool : public NotionTool
{
public:
    explicit NotionUpdatePageTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> updatePage(const QString &pageId, const QVariantMap &parameters, const QString &apiKey);
};

class NotionCreateCommentTool : public NotionTool
{
public:
    explicit NotionCreateCommentTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> createComment(const QString &pageId, const QString &commentText, const QString &apiKey);
};

class NotionAddBlockTool : public NotionTool
{
public:
    explicit NotionAddBlockTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;
    QFuture<QString> addBlocks(const QString &pageId, const QVariantList &blocks, const QVariantMap &parameters,
                               const QString &apiKey);
};
