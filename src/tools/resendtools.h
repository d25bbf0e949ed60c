#pragma once

#include "tools/servicetool.h"

class KeychainManager;

// The body of one e-mail as Resend takes it; absent fields are left out.
struct ResendEmailRequest
{
    QString from;
    QStringList to;
    QString subject;
    QString text;
    std::optional<QString> html;
    std::optional<QStringList> cc;
    std::optional<QStringList> bcc;
    std::optional<QStringList> replyTo;
    std::optional<QString> scheduledAt;

    QByteArray toJson() const;
};

// The answer to a sent e-mail. Resend answers only the id; the other fields
// are read when an answer carries them.
struct ResendEmailResponse
{
    QString id;
    std::optional<QString> from;
    std::optional<QStringList> to;
    std::optional<QString> createdAt;

    static ResendEmailResponse read(JsonReader &reader);
};

struct ResendErrorResponse
{
    QString message;
    std::optional<QString> name;

    static ResendErrorResponse read(JsonReader &reader);
};

// Sends one e-mail through Resend from the given or the stored default sender.
class ResendSendEmailTool : public ServiceTool
{
public:
    ResendSendEmailTool(std::shared_ptr<ServiceClient> client, KeychainManager &keychain);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;

    QFuture<QString> sendEmail(const QString &to, const QString &subject, const QString &text,
                               const QVariantMap &parameters, const QString &apiKey);

private:
    KeychainManager &m_keychain;
};

// Fixed sales e-mail texts; sends nothing and needs no key.
class ResendEmailTemplatesTool : public ServiceTool
{
public:
    explicit ResendEmailTemplatesTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;

    static QString templateText(const QString &templateType);
};
