// The feedback form against a loopback backend: the request it sends, every
// kind of answer and what the user is told, and that a failure keeps the text.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "../account/accountfixture.h"
#include "account/authenticationservice.h"
#include "consolecapture.h"
#include "ui/settings/feedbackform.h"

// Registered so replies can be a QTest data column.
Q_DECLARE_METATYPE(HttpFake::Reply)

namespace {
// A full feedback record the backend may return under "data". Its id "fb-7" appears in the success
// log line.
const QByteArray record =
    R"({"id":"fb-7","userId":"user-42","category":"bug-report","message":"It crashed","createdAt":"2025-01-05T14:30:00Z","updatedAt":"2025-01-05T14:30:00Z"})";

// A JSON reply with the given status code.
HttpFake::Reply reply(int status, const QByteArray &body)
{
    return HttpFake::Reply::json(body, status);
}
} // namespace

class FeedbackSubmissionTest : public QObject
{
    Q_OBJECT

    static constexpr const char *service = "LumenquayFeedbackTest";

private Q_SLOTS:
    // Only a 201 whose body has success true and a timestamp counts as success. A data null body
    // logs the id as "unknown". A missing timestamp gives the "missing" decoding message, and a
    // non-JSON body gives the "wrong format" message. A 200 fails with the generic message even
    // with a valid body. 400, 401, 403, 429 and 503 each get their own message, even when the body
    // is not JSON, and other statuses get the generic one. A time-out or dropped connection
    // produces no status line.
    void answers_data()
    {
        QTest::addColumn<HttpFake::Reply>("answer");
        QTest::addColumn<QString>("error");       // empty: it succeeded
        QTest::addColumn<QString>("statusLine");  // empty: none
        QTest::addColumn<QString>("lastLine");
        const QString decoding = "The data couldn’t be read because it is missing.";
        const QString wrongFormat = "The data couldn’t be read because it isn’t in the correct format.";
        const QString generic = "Something went wrong. Please try again.";

        QTest::newRow("201 with the record")
            << reply(201, R"({"success":true,"data":)" + record + R"(,"timestamp":"2025-01-05T14:30:00Z"})") << ""
            << "📝 Feedback submission response status: 201" << "📝 Feedback submitted successfully: fb-7";
        QTest::newRow("201, data null") << reply(201, R"({"success":true,"data":null,"timestamp":"t"})") << ""
                                        << "📝 Feedback submission response status: 201"
                                        << "📝 Feedback submitted successfully: unknown";
        QTest::newRow("201, success false")
            << reply(201, R"({"success":false,"timestamp":"t"})") << "Failed to submit feedback. Please try again."
            << "📝 Feedback submission response status: 201"
            << "📝 Feedback submission error: Failed to submit feedback. Please try again.";
        QTest::newRow("201 without timestamp") << reply(201, R"({"success":true,"data":null})") << decoding
                                               << "📝 Feedback submission response status: 201"
                                               << "📝 Feedback submission error: " + decoding;
        QTest::newRow("201, not JSON") << HttpFake::Reply::text("Created", 201) << wrongFormat
                                       << "📝 Feedback submission response status: 201"
                                       << "📝 Feedback submission error: " + wrongFormat;
        QTest::newRow("200 with a valid body")
            << reply(200, R"({"success":true,"data":null,"timestamp":"t"})") << generic
            << "📝 Feedback submission response status: 200" << "📝 Feedback submission error: " + generic;
        QTest::newRow("400") << reply(400, R"({"message":"feedback_text too short"})")
                             << "There was an issue with your feedback. Please check your message and try again."
                             << "📝 Feedback submission response status: 400"
                             << "📝 Feedback submission error: There was an issue with your feedback. Please check your message and try again.";
        QTest::newRow("401") << reply(401, R"({"message":"Unauthorized"})")
                             << "Your session has expired. Please log out and log back in."
                             << "📝 Feedback submission response status: 401"
                             << "📝 Feedback submission error: Your session has expired. Please log out and log back in.";
        QTest::newRow("403") << reply(403, "{}") << "You don't have permission to submit feedback."
                             << "📝 Feedback submission response status: 403"
                             << "📝 Feedback submission error: You don't have permission to submit feedback.";
        QTest::newRow("429") << reply(429, "{}")
                             << "You're submitting feedback too quickly. Please wait a moment and try again."
                             << "📝 Feedback submission response status: 429"
                             << "📝 Feedback submission error: You're submitting feedback too quickly. Please wait a moment and try again.";
        QTest::newRow("503, not JSON") << HttpFake::Reply::text("<html>down</html>", 503)
                                       << "Our servers are having trouble. Please try again in a few minutes."
                                       << "📝 Feedback submission response status: 503"
                                       << "📝 Feedback submission error: Our servers are having trouble. Please try again in a few minutes.";
        QTest::newRow("402") << reply(402, "{}") << generic << "📝 Feedback submission response status: 402"
                             << "📝 Feedback submission error: " + generic;
        QTest::newRow("418") << reply(418, "{}") << generic << "📝 Feedback submission response status: 418"
                             << "📝 Feedback submission error: " + generic;
        QTest::newRow("time-out") << slow(4000) << "The request timed out." << ""
                                  << "📝 Feedback submission error: The request timed out.";
        QTest::newRow("connection dropped") << dropped() << "The network connection was lost." << ""
                                            << "📝 Feedback submission error: The network connection was lost.";
    }
    void answers()
    {
        QFETCH(HttpFake::Reply, answer);
        QFETCH(QString, error);
        QFETCH(QString, statusLine);
        QFETCH(QString, lastLine);

        // The access token is stored under the key the form reads. The request's Bearer header
        // must carry it.
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-feedback", AuthenticationService::accessTokenKeychainKey));
        backend.fake.route("POST", "/feedback", answer);

        FeedbackForm form(backend.keychain, backend.client);
        // Leading spaces and a trailing newline check trimming. The emoji family sequence checks
        // that multi-code-point characters survive. The body carries the trimmed text, while a
        // failure keeps this exact string in the form.
        const QString typed = QString::fromUtf8("  The export button crashes 👩‍👩‍👧\n");
        form.setText(typed);
        form.setSelectedTag(FeedbackTag::bug);
        QSignalSpy finished(&form, &FeedbackForm::submissionFinished);

        ConsoleCapture console;
        form.submit();
        // submit() sets the submitting state before returning. It stays set until
        // submissionFinished.
        QVERIFY(form.isSubmitting());
        QVERIFY2(!form.canSubmit(), "no second submission while one runs");
        QVERIFY(finished.wait(10000));
        QVERIFY(!form.isSubmitting());

        // Qt's HTTP client sends a request once more when the server closes the
        // connection without answering; every copy is the same request.
        const QList<HttpFake::Request> requests = backend.fake.requestsTo("/feedback");
        QVERIFY(!requests.isEmpty());
        // Only a dropped connection may produce more than one copy of the request.
        QVERIFY(requests.size() == 1 || answer.dropConnection);
        for (const HttpFake::Request &request : requests) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-feedback"));
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            // QJsonObject keys come back sorted. This requires exactly these two keys and nothing
            // else.
            QCOMPARE(body.keys(), QStringList({"feedback_text", "tag"}));
            QCOMPARE(body.value("feedback_text").toString(), QString::fromUtf8("The export button crashes 👩‍👩‍👧"));
            // FeedbackTag::bug is sent as "bug-report".
            QCOMPARE(body.value("tag").toString(), QStringLiteral("bug-report"));
        }

        // After success, the text is cleared, the placeholder returns and the tag resets to
        // featureRequest.
        if (error.isEmpty()) {
            QVERIFY(form.showingFeedbackSubmitted());
            QVERIFY(!form.showingFeedbackError());
            QCOMPARE(form.text(), QString());
            QVERIFY(form.showsPlaceholder());
            QCOMPARE(form.selectedTag(), FeedbackTag::featureRequest);
        } else {
            QVERIFY(!form.showingFeedbackSubmitted());
            QVERIFY(form.showingFeedbackError());
            QCOMPARE(form.errorAlertMessage(), error);
            QCOMPARE(form.text(), typed);
            QCOMPARE(form.selectedTag(), FeedbackTag::bug);
            QVERIFY2(form.canSubmit(), "the kept text can be sent again");
        }
        // When the server answered, the first console line reports the status.
        if (!statusLine.isEmpty())
            QCOMPARE(console.lines().value(0), statusLine);
        // The last line is either the success line or the error shown to the user.
        QCOMPARE(console.lines().value(console.lines().size() - 1), lastLine);
        QVERIFY2(!console.joined().contains("export button"), "the feedback itself is not logged");
        // For any non-201 answer, the second line starts with the failure status, then a colon.
        if (answer.status != 201 && !statusLine.isEmpty())
            QVERIFY(console.lines().value(1).startsWith("📝 Feedback submission failed with status "
                                                        + QString::number(answer.status) + ": "));

        // Dismissing the alert returns to the idle form.
        form.setShowingFeedbackError(false);
        // Both alerts are cleared through their setters.
        form.setShowingFeedbackSubmitted(false);
        QVERIFY(!form.showingFeedbackError() && !form.showingFeedbackSubmitted());
    }

    // These checks happen before any request. Only a missing token is logged; blank or over-long
    // text is refused silently. Whitespace-only text counts as blank, and 5001 characters is one
    // over the 5000 limit.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("logged");
        QTest::newRow("no stored token") << false << "Hello" << "Please log in to submit feedback." << true;
        QTest::newRow("blank text") << true << " \n " << "Please enter your feedback before submitting." << false;
        QTest::newRow("too long")
            << true << QString(5001, QLatin1Char('x'))
            << "Feedback must be 5000 characters or less. Please shorten your message." << false;
    }
    void refusedBeforeSending()
    {
        QFETCH(bool, token);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(bool, logged);
        BackendFixture backend(service);
        if (token)
            QVERIFY(backend.keychain.saveAPIKey("tok-feedback", AuthenticationService::accessTokenKeychainKey));
        // A route that would succeed, so any request sent by mistake is caught by the check on
        // requests() below.
        backend.fake.route("POST", "/feedback", reply(201, R"({"success":true,"timestamp":"t"})"));

        FeedbackForm form(backend.keychain, backend.client);
        form.setText(text);
        ConsoleCapture console;
        form.submit();
        QVERIFY(!form.isSubmitting());
        QVERIFY(form.showingFeedbackError());
        QCOMPARE(form.errorAlertMessage(), error);
        // A refused submission leaves the text exactly as typed.
        QCOMPARE(form.text(), text);
        QCOMPARE(console.lines(), logged ? QStringList{"📝 Feedback submission error: " + error} : QStringList{});
        // Gives any request that might have been started time to reach the fake before checking
        // that none arrived.
        QTest::qWait(50);
        QVERIFY(backend.fake.requests().isEmpty());
    }

    void leavingThePageDropsTheAnswer()
    {
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-feedback", AuthenticationService::accessTokenKeychainKey));
        // The reply is held back 200 ms, so the form can be deleted while its request is still in
        // flight.
        HttpFake::Reply late = reply(201, R"({"success":true,"timestamp":"t"})");
        late.delayMs = 200;
        backend.fake.route("POST", "/feedback", late);
        auto *form = new FeedbackForm(backend.keychain, backend.client);
        form->setText("Hello");
        form->submit();
        // Waits until the request has reached the fake, so deletion happens after sending and
        // before the answer.
        QVERIFY(backend.fake.waitForRequests(1));
        delete form;
        ConsoleCapture console;
        // Waits past the 200 ms delay. No console line means the late answer was dropped instead
        // of being handled by the deleted form.
        QTest::qWait(400);
        QVERIFY(console.lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(FeedbackSubmissionTest)
#include "tst_feedbacksubmission.moc"
