#pragma once

#include "ui/settings/feedbackrecords.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class BackendClient;
class KeychainManager;

// Why a feedback submission failed: the text the user is shown, and a code
// (the HTTP status, or the code of the client-side case).
struct FeedbackError
{
    int code = 0;
    QString description;

    static FeedbackError noToken();
    static FeedbackError invalidAddress();
    static FeedbackError notHttp();
    static FeedbackError notAccepted();
    // Any status but 201.
    static FeedbackError forStatus(int status);
};

// The feedback form of the settings screen: the category, the text with its
// 5000-character limit counted in what the user sees as characters, the
// submission to POST "/feedback" and the two alerts that report its outcome.
// One form per showing of the settings screen; nothing is kept.
class FeedbackForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Index into tags.
    Q_PROPERTY(int selectedTag READ selectedTagIndex WRITE setSelectedTagIndex NOTIFY selectedTagChanged)
    // One map per category, in chip order: wireValue, label, symbol, tone.
    Q_PROPERTY(QVariantList tags READ tagsForQml CONSTANT)
    Q_PROPERTY(int characterCount READ characterCount NOTIFY textChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY textChanged)
    Q_PROPERTY(bool isOverLimit READ isOverLimit NOTIFY textChanged)
    // Only while the text is empty; blank text hides it.
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY textChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY isSubmittingChanged)
    // Writing false dismisses the alert.
    Q_PROPERTY(bool showingFeedbackSubmitted READ showingFeedbackSubmitted WRITE setShowingFeedbackSubmitted NOTIFY showingFeedbackSubmittedChanged)
    Q_PROPERTY(bool showingFeedbackError READ showingFeedbackError WRITE setShowingFeedbackError NOTIFY showingFeedbackErrorChanged)
    // The error alert's message.
    Q_PROPERTY(QString errorAlertMessage READ errorAlertMessage NOTIFY feedbackErrorChanged)

public:
    static constexpr int characterLimit = 5000;

    // Sends with the process-wide secret store and backend client.
    explicit FeedbackForm(QObject *parent = nullptr);
    FeedbackForm(KeychainManager &keychain, BackendClient &client, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    FeedbackTag selectedTag() const { return m_selectedTag; }
    void setSelectedTag(FeedbackTag tag);
    int selectedTagIndex() const { return int(m_selectedTag); }
    void setSelectedTagIndex(int index);
    static QVariantList tagsForQml();

    int characterCount() const { return m_characterCount; }
    QString counterText() const;
    bool isOverLimit() const { return m_characterCount > characterLimit; }
    bool showsPlaceholder() const { return m_text.isEmpty(); }
    bool canSubmit() const;
    bool isSubmitting() const { return m_isSubmitting; }
    bool showingFeedbackSubmitted() const { return m_showingSubmitted; }
    void setShowingFeedbackSubmitted(bool showing);
    bool showingFeedbackError() const { return m_showingError; }
    void setShowingFeedbackError(bool showing);
    const std::optional<QString> &feedbackError() const { return m_feedbackError; }
    QString errorAlertMessage() const;

    // User-perceived characters (extended grapheme clusters): an emoji made of
    // several code points, or a letter with combining marks, counts once.
    static int graphemeCount(const QString &text);

    // Sends the trimmed text and the category; the outcome lands in the alerts.
    // The text and category stay for another attempt unless it succeeded.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void textChanged();
    void selectedTagChanged();
    void canSubmitChanged();
    void isSubmittingChanged();
    void showingFeedbackSubmittedChanged();
    void showingFeedbackErrorChanged();
    void feedbackErrorChanged();
    // A submission ended, either way.
    void submissionFinished();

private:
    void setSubmitting(bool submitting);
    void setFeedbackError(const std::optional<QString> &error);
    void showError(const QString &description);
    void fail(const QString &description);
    void succeed(const FeedbackResponseDto &response);

    KeychainManager &m_keychain;
    BackendClient &m_client;
    QString m_text;
    int m_characterCount = 0;
    FeedbackTag m_selectedTag = FeedbackTag::featureRequest;
    bool m_isSubmitting = false;
    bool m_showingSubmitted = false;
    bool m_showingError = false;
    std::optional<QString> m_feedbackError;
};
