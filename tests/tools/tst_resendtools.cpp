// Sending e-mail through the Resend fake, and the fixed e-mail templates.
#include "servicefakes.h"

#include "tools/resendtools.h"

// Runs resend_send_email against a ServiceFake for the Resend API and checks the request it sends,
// the confirmation text built from the request and the answer, where the sender address comes
// from, and how error statuses and malformed answers turn into failure texts. It also checks
// resend_email_templates, both through the registry and through
// ResendEmailTemplatesTool::templateText directly. The fake is started once for the class and
// reset before each test function; every test makes its own ToolRig, which supplies the API key
// the request must carry.
class ResendToolsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFake> resend;

private Q_SLOTS:
    void initTestCase()
    {
        // The environment variable named here is how the tool is pointed at the fake instead of
        // the real service.
        resend = std::make_unique<ServiceFake>(QStringLiteral("resend"), "LUMENQUAY_RESEND_URL");
        QVERIFY(resend->started());
    }
    // Drops recorded requests and queued answers, so each test sees only its own traffic.
    void init() { resend->reset(); }
    void cleanupTestCase() { resend.reset(); }

    // Resend answers a sent e-mail with its id alone.
    void sendsAnEmail()
    {
        ToolRig rig;
        const LocalToolResult result = rig.run(
            "resend_send_email",
            arguments(R"({"to": "ada@acme.example", "subject": "Our call", "text": "Thanks!", "from": "Sam <sam@lq.example>"})"));
        // The output is shown on failure, so an error text from the tool is visible.
        QVERIFY2(result.success, qPrintable(result.output));

        const QJsonObject request = resend->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(request.value("path").toString(), QStringLiteral("/emails"));
        // The rig's Resend key goes out as a bearer token in Authorization.
        QCOMPARE(headersOf(request).value("authorization").toString(), QStringLiteral("Bearer re_test_key"));
        QCOMPARE(headersOf(request).value("content-type").toString(), QStringLiteral("application/json"));
        // Only the four given fields: nothing absent is written as null.
        QCOMPARE(bodyOf(request), (QJsonObject{{"from", "Sam <sam@lq.example>"},
                                               {"to", QJsonArray{"ada@acme.example"}},
                                               {"subject", "Our call"},
                                               {"text", "Thanks!"}}));

        // The default answer carries only an id whose value is not fixed here, so the text is
        // split: a trailing newline leaves an empty last element, giving 7 parts.
        const QStringList lines = result.output.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.at(0), QStringLiteral("**✅ Email Sent Successfully via Resend:**"));
        // Only the prefix and a length over 20 characters are checked for the id line.
        QVERIFY(lines.at(1).startsWith(QStringLiteral("Email ID: ")) && lines.at(1).size() > 20);
        // From, To and Subject echo the request because the answer has none of them; no html gives
        // "Plain Text".
        QCOMPARE(lines.mid(2), QStringList({"From: Sam <sam@lq.example>", "To: ada@acme.example", "Subject: Our call",
                                            "Format: Plain Text", ""}));
    }

    // An answer that carries the fields shows them, the sending time included.
    void fullAnswer()
    {
        ToolRig rig;
        // The answer's own from, to and created_at are shown in the text in place of the request's
        // values; Sent At appears only because created_at is present.
        QVERIFY(resend->answerJson("/emails", QJsonObject{{"id", "49a3999c"},
                                                          {"from", "sam@lq.example"},
                                                          {"to", QJsonArray{"ada@acme.example"}},
                                                          {"created_at", "2025-06-01T14:03:00.000Z"}}));
        // html is present but empty, cc is a list, bcc a single string, reply_to a number and
        // scheduled_at free text.
        const LocalToolResult result =
            rig.run("resend_send_email",
                    arguments(R"({"to": "ada@acme.example", "subject": "S", "text": "T", "from": "x@y.z", "html": "",)"
                                  R"("cc": ["b@acme.example", "c@acme.example"], "bcc": "d@acme.example", "reply_to": 5,)"
                                  R"("scheduled_at": "tomorrow at 10am"})"));
        QVERIFY(result.success);
        // An empty html still gives "HTML + Text"; cc and bcc are joined with ", " and Scheduled
        // For echoes the text unparsed.
        QCOMPARE(result.output, QStringLiteral("**✅ Email Sent Successfully via Resend:**\n"
                                               "Email ID: 49a3999c\n"
                                               "From: sam@lq.example\n"
                                               "To: ada@acme.example\n"
                                               "Subject: S\n"
                                               "Sent At: 2025-06-01T14:03:00.000Z\n"
                                               "Format: HTML + Text\n"
                                               "CC: b@acme.example, c@acme.example\n"
                                               "BCC: d@acme.example\n"
                                               "Scheduled For: tomorrow at 10am\n"));
        // bcc as one string is sent as a one-element array, reply_to as a number is dropped, and
        // from is the request's value even though the text shows the answer's.
        QCOMPARE(bodyOf(resend->request()),
                 (QJsonObject{{"from", "x@y.z"},
                              {"to", QJsonArray{"ada@acme.example"}},
                              {"subject", "S"},
                              {"text", "T"},
                              {"html", ""},
                              {"cc", QJsonArray{"b@acme.example", "c@acme.example"}},
                              {"bcc", QJsonArray{"d@acme.example"}},
                              {"scheduled_at", "tomorrow at 10am"}}));
    }

    // stored is the default sender saved under resend-sender-email; from is the sender the sent
    // body must carry.
    void sender_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("from");
        // Shared start of every row's JSON, left open so each row adds its own from, or none, and
        // the closing brace.
        const char *base = R"({"to": "a@b.c", "subject": "s", "text": "t")";
        QTest::newRow("given") << "stored@lq.example" << arguments((QByteArray(base) + R"(, "from": "given@lq.example"})").constData())
                               << "given@lq.example";
        QTest::newRow("stored") << "stored@lq.example" << arguments((QByteArray(base) + "}").constData())
                                << "stored@lq.example";
        // An empty from is still a given value: it is sent as is, not replaced by the stored
        // sender.
        QTest::newRow("given empty") << "stored@lq.example" << arguments((QByteArray(base) + R"(, "from": ""})").constData())
                                     << "";
        // A from that is not a string is ignored, so the stored sender is used.
        QTest::newRow("given not text") << "stored@lq.example"
                                        << arguments((QByteArray(base) + R"(, "from": ["x@y.z"]})").constData())
                                        << "stored@lq.example";
    }
    void sender()
    {
        QFETCH(QString, stored);
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, from);
        ToolRig rig;
        QVERIFY(rig.keychain->saveAPIKey(stored, "resend-sender-email"));
        QVERIFY(rig.run("resend_send_email", parameters).success);
        QCOMPARE(bodyOf(resend->request()).value("from").toString(), from);
    }

    // Neither a from nor a stored sender: the tool fails before sending.
    void noSender()
    {
        ToolRig rig;
        const LocalToolResult result = rig.run("resend_send_email", arguments(R"({"to": "a@b.c", "subject": "s", "text": "t"})"));
        QCOMPARE(result.output, QStringLiteral("Tool execution failed: Tool execution failed: No sender email provided. Please "
                                               "provide 'from' parameter or configure a default sender email in Resend "
                                               "settings."));
        // Lets a queued request reach the fake before checking that none was made.
        QCoreApplication::processEvents();
        QVERIFY(resend->requests().isEmpty());
    }

    // answer holds the status and body the fake replies with; prefixOnly marks the row whose
    // expected text is only the start of the output.
    void answers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("prefixOnly");
        // A 4xx body with a message is reduced to that message.
        QTest::newRow("error with message")
            << QJsonObject{{"status", 403}, {"json", QJsonObject{{"statusCode", 403}, {"message", "You can only send testing emails to your own email address."}, {"name", "validation_error"}}}}
            << "Tool execution failed: Tool execution failed: Resend API error: You can only send testing emails to your own "
               "email address."
            << false;
        // Without a message the status code alone is shown.
        QTest::newRow("error without message")
            << QJsonObject{{"status", 429}, {"json", QJsonObject{{"name", "rate_limit_exceeded"}}}}
            << "Tool execution failed: Tool execution failed: Resend API error: 429" << false;
        // A success answer without an id fails in decoding, and the text names the missing key.
        QTest::newRow("success without id")
            << QJsonObject{{"json", QJsonObject{{"object", "email"}}}}
            << "Tool execution failed: keyNotFound at \"id\": No value associated with key \"id\"." << false;
        // to in the answer must be an array; a string fails decoding at that key.
        QTest::newRow("success with a wrong type")
            << QJsonObject{{"json", QJsonObject{{"id", "x"}, {"to", "a@b.c"}}}}
            << "Tool execution failed: typeMismatch at \"to\": Expected to decode an array." << false;
        // 304 is not treated as an error status: its empty body goes to the decoder and fails as
        // invalid JSON, and the rest of that text is not compared.
        QTest::newRow("redirect status is read as an answer")
            << QJsonObject{{"status", 304}, {"text", ""}}
            << "Tool execution failed: dataCorrupted at the top level: The given data was not valid JSON" << true;
    }
    void answers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        QFETCH(bool, prefixOnly);
        ToolRig rig;
        // The path is added here so that the rows carry only status and body.
        answer.insert("path", "/emails");
        QVERIFY(resend->answer(answer));
        const LocalToolResult result =
            rig.run("resend_send_email", arguments(R"({"to": "a@b.c", "subject": "s", "text": "t", "from": "me@x.y"})"));
        QVERIFY(!result.success);
        if (prefixOnly)
            QVERIFY2(result.output.startsWith(expected), qPrintable(result.output));
        else
            QCOMPARE(result.output, expected);
    }

    // lines and bytes pin each template's exact size; bytes counts UTF-8, so each emoji adds
    // several bytes.
    void templates_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("bytes");
        const QString list = QStringLiteral("**Available Email Templates:**");
        // Type matching ignores case and accepts several aliases, e.g. FOLLOW_UP, Follow_Up and
        // followup all give the same 17 lines and 646 bytes.
        QTest::newRow("follow_up") << "follow_up" << "**📧 Follow-Up Email Template:**" << 17 << 646;
        QTest::newRow("FOLLOW_UP") << "FOLLOW_UP" << "**📧 Follow-Up Email Template:**" << 17 << 646;
        QTest::newRow("Follow_Up") << "Follow_Up" << "**📧 Follow-Up Email Template:**" << 17 << 646;
        QTest::newRow("followup") << "followup" << "**📧 Follow-Up Email Template:**" << 17 << 646;
        QTest::newRow("meeting") << "meeting" << "**📅 Meeting Request Email Template:**" << 24 << 699;
        QTest::newRow("meeting_request") << "meeting_request" << "**📅 Meeting Request Email Template:**" << 24 << 699;
        // quote gives the proposal template.
        QTest::newRow("quote") << "quote" << "**💼 Proposal Email Template:**" << 28 << 869;
        QTest::newRow("thanks") << "thanks" << "**🙏 Thank You Email Template:**" << 19 << 689;
        QTest::newRow("intro") << "intro" << "**👋 Introduction Email Template:**" << 23 << 871;
        // A leading blank, a space in place of the underscore, or an empty type all fall back to
        // the list of templates.
        QTest::newRow("leading blank") << " follow_up" << list << 17 << 563;
        QTest::newRow("blank for underscore") << "meeting request" << list << 17 << 563;
        QTest::newRow("empty") << "" << list << 17 << 563;
    }
    void templates()
    {
        QFETCH(QString, type);
        QFETCH(QString, firstLine);
        QFETCH(int, lines);
        QFETCH(int, bytes);
        ToolRig rig;
        const LocalToolResult result = rig.run("resend_email_templates", {{"template_type", type}});
        QVERIFY(result.success);
        // The registry's output must equal what templateText returns for the same type, so the
        // other checks cover both.
        QCOMPARE(result.output, ResendEmailTemplatesTool::templateText(type));
        QCOMPARE(result.output.split(QLatin1Char('\n')).first(), firstLine);
        QCOMPARE(result.output.split(QLatin1Char('\n')).size(), lines);
        QCOMPARE(result.output.toUtf8().size(), bytes);
    }

    // The second benefit line ends in a blank that the first lacks; the test pins that trailing
    // space so it is not trimmed.
    void proposalKeepsItsTrailingBlank()
    {
        const QStringList lines = ResendEmailTemplatesTool::templateText("proposal").split(QLatin1Char('\n'));
        QCOMPARE(lines.at(13), QStringLiteral("• [QUANTIFIED BENEFIT 1]"));
        QCOMPARE(lines.at(14), QStringLiteral("• [QUANTIFIED BENEFIT 2] "));
        // The last element is the usage line itself, so the proposal text does not end in a
        // newline.
        QCOMPARE(lines.last(), QStringLiteral("**Usage:** Include specific metrics and ROI projections where possible."));
    }
};

// Runs the tests under a QCoreApplication; nothing here needs a GUI.
QTEST_GUILESS_MAIN(ResendToolsTest)
#include "tst_resendtools.moc"
