/*
 * Implements the feedback form: the user-facing message for each failure, the text and category
 * state read by QML, and the submission. submit checks the trimmed text, reads the access token
 * from the keychain, and POSTs JSON to "/feedback". The reply is handled in a continuation bound
 * to the form. Each path after submit begins ends in showError or succeed, and both clear
 * isSubmitting and emit submissionFinished. setText and setSubmitting compare canSubmit before and
 * after, so canSubmitChanged fires only when the value flips.
 */
#include "ui/settings/feedbackform.h"

#include "account/authenticationservice.h"
#include "account/backendclient.h"
#include "account/keychainmanager.h"
#include "platform/console.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

FeedbackError FeedbackError::noToken()
{
    return {401, QStringLiteral("Please log in to submit feedback.")};
}

FeedbackError FeedbackError::invalidAddress()
{
    return {400, QStringLiteral("Unable to connect to feedback service.")};
}

FeedbackError FeedbackError::notHttp()
{
    return {500, QStringLiteral("Unable to connect to our servers. Please check your internet connection.")};
}

FeedbackError FeedbackError::notAccepted()
{
    return {400, QStringLiteral("Failed to submit feedback. Please try again.")};
}

// Statuses 500 through 599 share one message. Any other status not listed, such as 404, gets the
// generic message. The status itself is kept as the code.
FeedbackError FeedbackError::forStatus(int status)
{
    QString message;
    if (status == 400)
        message = QStringLiteral("There was an issue with your feedback. Please check your message and try again.");
    else if (status == 401)
        message = QStringLiteral("Your session has expired. Please log out and log back in.");
    else if (status == 403)
        message = QStringLiteral("You don't have permission to submit feedback.");
    else if (status == 429)
        message = QStringLiteral("You're submitting feedback too quickly. Please wait a moment and try again.");
    else if (status >= 500 && status <= 599)
        message = QStringLiteral("Our servers are having trouble. Please try again in a few minutes.");
    else
        message = QStringLiteral("Something went wrong. Please try again.");
    return {status, message};
}

FeedbackForm::FeedbackForm(QObject *parent) : FeedbackForm(KeychainManager::shared(), BackendClient::shared(), parent)
{
}

FeedbackForm::FeedbackForm(KeychainManager &keychain, BackendClient &client, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_client(client)
{
}

void FeedbackForm::setText(const QString &text)
{
    if (text == m_text)
        return;
    const bool couldSubmit = canSubmit();
    m_text = text;
    // Counted once per change and cached, since a grapheme count walks the whole text.
    m_characterCount = graphemeCount(text);
    Q_EMIT textChanged();
    if (canSubmit() != couldSubmit)
        Q_EMIT canSubmitChanged();
}

void FeedbackForm::setSelectedTag(FeedbackTag tag)
{
    if (tag == m_selectedTag)
        return;
    m_selectedTag = tag;
    Q_EMIT selectedTagChanged();
}

void FeedbackForm::setSelectedTagIndex(int index)
{
    // An index outside the tag list is ignored. The cast relies on each FeedbackTag value being
    // its position in feedbackTags().
    if (index >= 0 && index < feedbackTags().size())
        setSelectedTag(FeedbackTag(index));
}

QVariantList FeedbackForm::tagsForQml()
{
    QVariantList list;
    for (const FeedbackTagInfo &info : feedbackTags()) {
        list.append(QVariantMap{{QStringLiteral("wireValue"), info.wireValue},
                                {QStringLiteral("label"), info.label},
                                {QStringLiteral("symbol"), info.symbol},
                                {QStringLiteral("tone"), QVariant::fromValue(info.tone)}});
    }
    return list;
}

QString FeedbackForm::counterText() const
{
    // For example, 12 characters shows "12/5000". The count can pass the limit, as in "5001/5000".
    return QString::number(m_characterCount) + QStringLiteral("/") + QString::number(characterLimit);
}

bool FeedbackForm::canSubmit() const
{
    // Text of only whitespace cannot be submitted, nor can text over the limit, nor any text while
    // a submission is running.
    return !m_text.trimmed().isEmpty() && !isOverLimit() && !m_isSubmitting;
}

void FeedbackForm::setShowingFeedbackSubmitted(bool showing)
{
    if (showing == m_showingSubmitted)
        return;
    m_showingSubmitted = showing;
    Q_EMIT showingFeedbackSubmittedChanged();
}

void FeedbackForm::setShowingFeedbackError(bool showing)
{
    if (showing == m_showingError)
        return;
    m_showingError = showing;
    Q_EMIT showingFeedbackErrorChanged();
}

QString FeedbackForm::errorAlertMessage() const
{
    // Falls back to a generic message while no error text is set.
    return m_feedbackError.value_or(QStringLiteral("An error occurred while submitting your feedback."));
}

int FeedbackForm::graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // toNextBoundary returns the next boundary's position, or -1 past the end. The start at 0 is
    // never counted, so "" gives 0 and "ab" gives 1, then 2, for a count of 2.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

void FeedbackForm::setSubmitting(bool submitting)
{
    if (submitting == m_isSubmitting)
        return;
    const bool couldSubmit = canSubmit();
    m_isSubmitting = submitting;
    Q_EMIT isSubmittingChanged();
    if (canSubmit() != couldSubmit)
        Q_EMIT canSubmitChanged();
}

void FeedbackForm::setFeedbackError(const std::optional<QString> &error)
{
    if (error == m_feedbackError)
        return;
    m_feedbackError = error;
    Q_EMIT feedbackErrorChanged();
}

// Leaves the text and category as they are, so the user can try again.
void FeedbackForm::showError(const QString &description)
{
    setSubmitting(false);
    setFeedbackError(description);
    setShowingFeedbackError(true);
    Q_EMIT submissionFinished();
}

void FeedbackForm::fail(const QString &description)
{
    // Only failures after the local checks are logged; the empty and too-long cases call showError
    // directly.
    Console::print(QStringLiteral("📝 Feedback submission error: ") + description);
    showError(description);
}

void FeedbackForm::submit()
{
    // Set first so that canSubmit turns false at once. The early exits below still reset it
    // through showError. Any earlier error text is cleared as well.
    setSubmitting(true);
    setFeedbackError(std::nullopt);

    const QString trimmed = m_text.trimmed();
    if (trimmed.isEmpty()) {
        showError(QStringLiteral("Please enter your feedback before submitting."));
        return;
    }
    if (isOverLimit()) {
        showError(QStringLiteral("Feedback must be 5000 characters or less. Please shorten your message."));
        return;
    }
    // With no stored token the user is asked to log in, and no request is sent.
    const std::optional<QString> token = m_keychain.getAPIKey(AuthenticationService::accessTokenKeychainKey);
    if (!token) {
        fail(FeedbackError::noToken().description);
        return;
    }
    const QUrl url = BackendClient::url(QStringLiteral("/feedback"));
    if (!url.isValid()) {
        fail(FeedbackError::invalidAddress().description);
        return;
    }
    QNetworkRequest request = BackendClient::request(url, token, m_client.transferTimeoutMs());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const CreateFeedbackDto body{trimmed, feedbackTagInfo(m_selectedTag).wireValue};

    // Leaving the page drops the form, and with it the answer.
    m_client.post(request, body.toJson()).then(this, [this](const BackendReply &reply) {
        // A transport failure reports its own description rather than a FeedbackError message.
        if (reply.transportError) {
            fail(reply.transportError->localizedDescription());
            return;
        }
        // A negative status means the reply carried no HTTP status.
        if (reply.status < 0) {
            fail(FeedbackError::notHttp().description);
            return;
        }
        Console::print(QStringLiteral("📝 Feedback submission response status: ") + QString::number(reply.status));
        // Only 201 counts as success; every other status, 200 included, goes through forStatus.
        if (reply.status != 201) {
            const FeedbackError error = FeedbackError::forStatus(reply.status);
            // The body is logged only when it decodes as valid UTF-8. The user sees the status
            // message either way.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(reply.body);
            if (!decoder.hasError())
                Console::print(QStringLiteral("📝 Feedback submission failed with status ") + QString::number(reply.status)
                               + QStringLiteral(": ") + text);
            fail(error.description);
            return;
        }
        DecodingError decodingError;
        // A 201 whose body does not decode reports the decoder's description.
        const std::optional<FeedbackResponseDto> response = FeedbackResponseDto::decode(reply.body, &decodingError);
        if (!response) {
            fail(decodingError.localizedDescription());
            return;
        }
        // A body that decodes but has success set to false is still a failure.
        if (!response->success) {
            fail(FeedbackError::notAccepted().description);
            return;
        }
        succeed(*response);
    });
}

void FeedbackForm::succeed(const FeedbackResponseDto &response)
{
    // Only success clears the text and resets the category to featureRequest. setText also
    // re-evaluates canSubmit.
    setText(QString());
    setSelectedTag(FeedbackTag::featureRequest);
    setSubmitting(false);
    setShowingFeedbackSubmitted(true);
    Console::print(QStringLiteral("📝 Feedback submitted successfully: ")
                   + (response.data ? response.data->id : QStringLiteral("unknown")));
    Q_EMIT submissionFinished();
}
