/*
 * Sends e-mail through the Resend API and serves fixed sales e-mail templates.
 * ResendSendEmailTool::execute checks the key and the three required arguments, then hands off to
 * sendEmail. sendEmail picks a sender, fills a ResendEmailRequest, serialises it with toJson and
 * posts it through the shared ServiceClient. Its continuation turns the reply into a readable
 * summary or throws. ResendEmailTemplatesTool never contacts the service: it maps a template name
 * to one of the constant texts below.
 */
#include "tools/resendtools.h"

#include "account/keychainmanager.h"
#include "agent/localtoolerror.h"
#include "tools/serviceerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Each template is returned verbatim by templateText; the bracketed placeholders are left for the
// agent or user to fill in.
const QString followUpTemplate = QStringLiteral(
    "**📧 Follow-Up Email Template:**\n"
    "\n"
    "**Subject:** Following up on our conversation about [TOPIC]\n"
    "\n"
    "**Text:**\n"
    "Hi [NAME],\n"
    "\n"
    "Thank you for taking the time to speak with me [WHEN - e.g., \"yesterday\", \"last week\"]. I enjoyed our discussion about [SPECIFIC TOPIC/CHALLENGE].\n"
    "\n"
    "As promised, I've attached [RESOURCE/PROPOSAL/INFORMATION] that addresses [SPECIFIC NEED/QUESTION] we discussed.\n"
    "\n"
    "I'd love to continue our conversation and explore how we can help [COMPANY] achieve [SPECIFIC GOAL]. Would you be available for a brief call [TIMEFRAME]?\n"
    "\n"
    "Best regards,\n"
    "[YOUR NAME]\n"
    "\n"
    "**Usage:** Replace text in [BRACKETS] with specific details from your conversation.");

const QString meetingRequestTemplate = QStringLiteral(
    "**📅 Meeting Request Email Template:**\n"
    "\n"
    "**Subject:** Meeting request: [PURPOSE] - [COMPANY NAME]\n"
    "\n"
    "**Text:**\n"
    "Hi [NAME],\n"
    "\n"
    "I hope this email finds you well. I'm reaching out because [REASON/REFERRAL/CONNECTION].\n"
    "\n"
    "I'd love to schedule a brief [DURATION] meeting to discuss how [YOUR COMPANY] can help [THEIR COMPANY] with [SPECIFIC VALUE PROPOSITION].\n"
    "\n"
    "Based on my research, I believe we could help you:\n"
    "• [BENEFIT 1]\n"
    "• [BENEFIT 2]\n"
    "• [BENEFIT 3]\n"
    "\n"
    "Would you be available for a call [SPECIFIC TIME OPTIONS]? I'm happy to work around your schedule.\n"
    "\n"
    "Best regards,\n"
    "[YOUR NAME]\n"
    "[YOUR TITLE]\n"
    "[CONTACT INFORMATION]\n"
    "\n"
    "**Usage:** Customize with specific benefits and timing that align with their business.");

const QString proposalTemplate = QStringLiteral(
    "**💼 Proposal Email Template:**\n"
    "\n"
    "**Subject:** Proposal for [PROJECT/SERVICE] - [COMPANY NAME]\n"
    "\n"
    "**Text:**\n"
    "Dear [NAME],\n"
    "\n"
    "Thank you for the opportunity to present our proposal for [PROJECT/SERVICE]. Based on our discussion about [SPECIFIC NEEDS], I've prepared a comprehensive solution.\n"
    "\n"
    "**Executive Summary:**\n"
    "Our proposed solution will help [COMPANY] achieve [PRIMARY GOAL] through [APPROACH/METHOD].\n"
    "\n"
    "**Key Benefits:**\n"
    "• [QUANTIFIED BENEFIT 1]\n"
    "• [QUANTIFIED BENEFIT 2] \n"
    "• [QUANTIFIED BENEFIT 3]\n"
    "\n"
    "**Investment:** [PRICE/RANGE]\n"
    "**Timeline:** [IMPLEMENTATION TIMEFRAME]\n"
    "\n"
    "I've attached the detailed proposal and would welcome the opportunity to walk through it with you. When would be a good time for a follow-up call?\n"
    "\n"
    "Looking forward to partnering with [COMPANY].\n"
    "\n"
    "Best regards,\n"
    "[YOUR NAME]\n"
    "\n"
    "**Usage:** Include specific metrics and ROI projections where possible.");

const QString thankYouTemplate = QStringLiteral(
    "**🙏 Thank You Email Template:**\n"
    "\n"
    "**Subject:** Thank you for your time today\n"
    "\n"
    "**Text:**\n"
    "Hi [NAME],\n"
    "\n"
    "Thank you for taking the time to meet with me today. I really enjoyed learning more about [SPECIFIC TOPIC/CHALLENGE] and how [COMPANY] is approaching [SPECIFIC INITIATIVE].\n"
    "\n"
    "Your insights about [SPECIFIC INSIGHT THEY SHARED] were particularly valuable and gave me a better understanding of your priorities.\n"
    "\n"
    "As we discussed, I'll [SPECIFIC NEXT STEP] and follow up with you by [SPECIFIC DATE].\n"
    "\n"
    "Please don't hesitate to reach out if you have any questions in the meantime.\n"
    "\n"
    "Best regards,\n"
    "[YOUR NAME]\n"
    "\n"
    "**Usage:** Reference specific conversation points to show you were actively listening.");

const QString introductionTemplate = QStringLiteral(
    "**👋 Introduction Email Template:**\n"
    "\n"
    "**Subject:** Introduction: [YOUR NAME] from [COMPANY] - [VALUE PROPOSITION]\n"
    "\n"
    "**Text:**\n"
    "Hi [NAME],\n"
    "\n"
    "I hope you're having a great [DAY/WEEK]. My name is [YOUR NAME] and I'm [YOUR ROLE] at [COMPANY].\n"
    "\n"
    "I'm reaching out because [SPECIFIC REASON - research, referral, etc.]. I noticed that [COMPANY] is [SPECIFIC OBSERVATION ABOUT THEIR BUSINESS/RECENT NEWS].\n"
    "\n"
    "We've helped companies like [SIMILAR COMPANY 1] and [SIMILAR COMPANY 2] achieve [SPECIFIC RESULTS] by [BRIEF SOLUTION DESCRIPTION].\n"
    "\n"
    "I'd love to learn more about your current [RELEVANT AREA] initiatives and explore how we might be able to help.\n"
    "\n"
    "Would you be open to a brief 15-minute conversation? I'm available [SPECIFIC TIME OPTIONS].\n"
    "\n"
    "Best regards,\n"
    "[YOUR NAME]\n"
    "[YOUR TITLE]\n"
    "[CONTACT INFORMATION]\n"
    "\n"
    "**Usage:** Always include specific research about their company or industry.");

// The fallback answer for any template_type that matches no alias in templateText, so a bad name
// yields guidance rather than an error.
const QString templateList = QStringLiteral(
    "**Available Email Templates:**\n"
    "\n"
    "Use template_type parameter with one of these options:\n"
    "\n"
    "• **follow_up** - Follow-up after meetings or conversations\n"
    "• **meeting** - Request meetings with prospects\n"
    "• **proposal** - Send proposals and quotes\n"
    "• **thank_you** - Thank you emails after meetings\n"
    "• **introduction** - Cold outreach and introductions\n"
    "\n"
    "Each template includes:\n"
    "✓ Professional subject lines\n"
    "✓ Structured content with placeholders\n"
    "✓ Best practice guidance\n"
    "✓ Customization tips\n"
    "\n"
    "**Example:** Use \"follow_up\" to get a follow-up email template.");
// "cc", "bcc" and "reply_to" take one address or a list of them.
std::optional<QStringList> addresses(const QVariantMap &parameters, const QString &key)
{
    // A single string is tried first and wrapped as a one-element list, so "a@x" and ["a@x"] both
    // become a list. Otherwise the value is read as a list of strings.
    if (const std::optional<QString> one = ToolArguments::text(parameters, key))
        return QStringList{*one};
    return ToolArguments::textList(parameters, key);
}
} // namespace

// Builds the JSON body that is posted to /emails. The four core fields are always written. Each
// optional field is written only when set, so an unset cc is omitted rather than sent as null. The
// address fields cc, bcc and reply_to are always arrays, even with one entry.
QByteArray ResendEmailRequest::toJson() const
{
    QJsonObject body{{QStringLiteral("from"), from},
                     {QStringLiteral("to"), QJsonArray::fromStringList(to)},
                     {QStringLiteral("subject"), subject},
                     {QStringLiteral("text"), text}};
    if (html)
        body.insert(QStringLiteral("html"), *html);
    if (cc)
        body.insert(QStringLiteral("cc"), QJsonArray::fromStringList(*cc));
    if (bcc)
        body.insert(QStringLiteral("bcc"), QJsonArray::fromStringList(*bcc));
    if (replyTo)
        body.insert(QStringLiteral("reply_to"), QJsonArray::fromStringList(*replyTo));
    if (scheduledAt)
        body.insert(QStringLiteral("scheduled_at"), *scheduledAt);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Only id is required; whether a missing id is reported depends on the JsonReader, which the
// caller's decode step checks.
ResendEmailResponse ResendEmailResponse::read(JsonReader &reader)
{
    ResendEmailResponse response;
    response.id = reader.requiredString(QStringLiteral("id"));
    response.from = reader.optionalString(QStringLiteral("from"));
    response.to = reader.optionalStringList(QStringLiteral("to"));
    response.createdAt = reader.optionalString(QStringLiteral("created_at"));
    return response;
}

// Reads Resend's error body; sendEmail uses message only when the reader reports ok(), falling
// back to the HTTP status otherwise.
ResendErrorResponse ResendErrorResponse::read(JsonReader &reader)
{
    ResendErrorResponse response;
    response.message = reader.requiredString(QStringLiteral("message"));
    response.name = reader.optionalString(QStringLiteral("name"));
    return response;
}

// The first list names the required parameters (to, subject, text) and the second the optional
// ones. These match exactly the keys that execute and sendEmail read.
ResendSendEmailTool::ResendSendEmailTool(std::shared_ptr<ServiceClient> client, KeychainManager &keychain)
    : ServiceTool(std::move(client), QStringLiteral("resend_send_email"), QStringLiteral("Resend Send Email"),
                  QStringLiteral("Send professional emails using Resend with support for HTML content, scheduling, "
                                 "and advanced delivery options.\n\n"
                                 "**Best for:** Sending follow-up emails, meeting summaries, proposals, or any "
                                 "sales-related communications.\n"
                                 "**Returns:** Confirmation of email sent with tracking ID and delivery details."),
                  {QStringLiteral("to"), QStringLiteral("subject"), QStringLiteral("text")},
                  {QStringLiteral("from"), QStringLiteral("html"), QStringLiteral("cc"), QStringLiteral("bcc"),
                   QStringLiteral("reply_to"), QStringLiteral("scheduled_at")}),
      m_keychain(keychain)
{
}

// Argument checks run inside run, so a missing key or argument throws there instead of starting a
// request.
QFuture<LocalToolResult> ResendSendEmailTool::execute(const QVariantMap &parameters,
                                                      const std::optional<QString> &apiKey)
{
    return run([&] {
        const QString key = requireKey(apiKey);
        const QString to = ToolArguments::requiredText(parameters, QStringLiteral("to"));
        const QString subject = ToolArguments::requiredText(parameters, QStringLiteral("subject"));
        const QString text = ToolArguments::requiredText(parameters, QStringLiteral("text"));
        return sendEmail(to, subject, text, parameters, key);
    });
}

// Validates the URL, resolves the sender, builds the body and posts it. Errors found before
// sending are thrown synchronously. Errors found in the reply are thrown inside the continuation,
// which makes the future fail.
QFuture<QString> ResendSendEmailTool::sendEmail(const QString &to, const QString &subject, const QString &text,
                                                const QVariantMap &parameters, const QString &apiKey)
{
    ServiceRequest request;
    request.service = ToolService::resend;
    request.method = "POST";
    request.path = QStringLiteral("/emails");
    request.apiKey = apiKey;
    // The URL is built here only to reject an unusable endpoint early; ServiceClient::send builds
    // it again from the same request.
    if (!client().url(request))
        throw LocalToolError::executionFailed(QStringLiteral("Invalid Resend API URL"));

    // Sender order: an explicit "from" parameter wins, otherwise the value stored in the keychain
    // under "resend-sender-email". With neither, nothing is sent.
    std::optional<QString> sender = ToolArguments::text(parameters, QStringLiteral("from"));
    if (!sender)
        sender = m_keychain.getAPIKey(QStringLiteral("resend-sender-email"));
    if (!sender)
        throw LocalToolError::executionFailed(
            QStringLiteral("No sender email provided. Please provide 'from' parameter or configure a default sender "
                           "email in Resend settings."));

    ResendEmailRequest email;
    email.from = *sender;
    // The tool takes one recipient as text, so "to" always holds exactly one address even though
    // the body format allows several.
    email.to = QStringList{to};
    email.subject = subject;
    email.text = text;
    email.html = ToolArguments::text(parameters, QStringLiteral("html"));
    email.cc = addresses(parameters, QStringLiteral("cc"));
    email.bcc = addresses(parameters, QStringLiteral("bcc"));
    email.replyTo = addresses(parameters, QStringLiteral("reply_to"));
    email.scheduledAt = ToolArguments::text(parameters, QStringLiteral("scheduled_at"));
    request.body = email.toJson();

    // email is captured by value because the continuation runs after sendEmail has returned; the
    // summary reads its fields then.
    return client().send(request).then([email](const ServiceReply &reply) {
        if (reply.invalidUrl)
            throw LocalToolError::executionFailed(QStringLiteral("Invalid Resend API URL"));
        if (reply.transportError)
            throw ServiceError(*reply.transportError);
        // Any 4xx or 5xx is an error. For example, a 422 whose body holds {"message":"Invalid
        // from"} gives "Resend API error: Invalid from", and an unparseable 500 body gives "Resend
        // API error: 500".
        if (reply.status >= 400) {
            JsonReader reader = JsonReader::fromBody(reply.body);
            const ResendErrorResponse error = ResendErrorResponse::read(reader);
            throw LocalToolError::executionFailed(QStringLiteral("Resend API error: ")
                                                  + (reader.ok() ? error.message : QString::number(reply.status)));
        }
        // A 2xx body without a readable id fails here, in decode, rather than producing a summary
        // with an empty ID.
        const ResendEmailResponse sent = decode(reply.body, &ResendEmailResponse::read);

        const auto joined = [](const QStringList &list) { return list.join(QStringLiteral(", ")); };
        QString text = QStringLiteral("**✅ Email Sent Successfully via Resend:**\n");
        text += QStringLiteral("Email ID: ") + sent.id + QLatin1Char('\n');
        // The response may omit from and to, so the summary falls back to what was sent;
        // created_at has no such fallback and its line is simply dropped.
        text += QStringLiteral("From: ") + sent.from.value_or(email.from) + QLatin1Char('\n');
        text += QStringLiteral("To: ") + joined(sent.to.value_or(email.to)) + QLatin1Char('\n');
        text += QStringLiteral("Subject: ") + email.subject + QLatin1Char('\n');
        if (sent.createdAt)
            text += QStringLiteral("Sent At: ") + *sent.createdAt + QLatin1Char('\n');
        // Only html decides the format line; text is always sent, so the choice is between both
        // and plain text.
        text += email.html ? QStringLiteral("Format: HTML + Text\n") : QStringLiteral("Format: Plain Text\n");
        // An address list given but empty, such as cc: [], produces no line, just as an absent one
        // does.
        if (email.cc && !email.cc->isEmpty())
            text += QStringLiteral("CC: ") + joined(*email.cc) + QLatin1Char('\n');
        if (email.bcc && !email.bcc->isEmpty())
            text += QStringLiteral("BCC: ") + joined(*email.bcc) + QLatin1Char('\n');
        if (email.replyTo && !email.replyTo->isEmpty())
            text += QStringLiteral("Reply-To: ") + joined(*email.replyTo) + QLatin1Char('\n');
        if (email.scheduledAt)
            text += QStringLiteral("Scheduled For: ") + *email.scheduledAt + QLatin1Char('\n');
        return text;
    });
}

// template_type is the only parameter and is required; there are no optional ones.
ResendEmailTemplatesTool::ResendEmailTemplatesTool(std::shared_ptr<ServiceClient> client)
    : ServiceTool(std::move(client), QStringLiteral("resend_email_templates"), QStringLiteral("Resend Email Templates"),
                  QStringLiteral("Get pre-built email templates for common sales and business scenarios.\n\n"
                                 "**Best for:** Quick access to professional email templates for follow-ups, meeting "
                                 "invitations, proposals, and more.\n"
                                 "**Returns:** Template content with placeholders for customization."),
                  {QStringLiteral("template_type")}, {})
{
}

// The key argument is ignored because templates are local text.
QFuture<LocalToolResult> ResendEmailTemplatesTool::execute(const QVariantMap &parameters,
                                                           const std::optional<QString> &)
{
    return run([&] {
        const QString type = ToolArguments::requiredText(parameters, QStringLiteral("template_type"));
        return QtFuture::makeReadyFuture(templateText(type));
    });
}

// Matching is case-insensitive and each template has two accepted names. For example, "Meeting"
// lowers to "meeting" and gives the meeting request text; "Follow-Up" matches neither "follow_up"
// nor "followup" and gets the list.
QString ResendEmailTemplatesTool::templateText(const QString &templateType)
{
    const QString type = templateType.toLower();
    if (type == QLatin1String("follow_up") || type == QLatin1String("followup"))
        return followUpTemplate;
    if (type == QLatin1String("meeting_request") || type == QLatin1String("meeting"))
        return meetingRequestTemplate;
    if (type == QLatin1String("proposal") || type == QLatin1String("quote"))
        return proposalTemplate;
    if (type == QLatin1String("thank_you") || type == QLatin1String("thanks"))
        return thankYouTemplate;
    if (type == QLatin1String("introduction") || type == QLatin1String("intro"))
        return introductionTemplate;
    return templateList;
}
