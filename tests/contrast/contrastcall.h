/*
 * Builds the contrast tests' call page and drives a call on the backend double into a state worth
 * measuring. Call owns the rig, a tool registry keyed on the rig's keychain, and two scripted
 * tools; its constructor registers the tools and hands the registry to the rig's chat. A test
 * builds a Call, passes the page the objects named in pageProperties, then calls start and fill,
 * and may go on to approveTools and suggest. Each of these ends with a settle so the page shows
 * the change. click and scrollChat act on a stage's window.
 */
#pragma once

// The call page of the contrast tests: the page during a call on the backend
// double with the window's chat, a tool registry whose web search answers
// and whose scrape fails, and what a user sees a few minutes into the call.
#include "../ui/chatrig.h"
#include "../ui/minirig.h"
#include "agent/localtoolmanager.h"
#include "contraststage.h"
#include "faketools.h"
#include "testpaths.h"

#include <QJsonDocument>
#include <QtTest>

namespace ContrastCall {

inline const QByteArray callPage = R"(
import Lumenquay
ZudiControlAndTranscriptionView {}
)";

inline QJsonObject analysis()
{
    // Stops the whole test run through qFatal when the file cannot be opened; JSON that does not
    // parse yields an empty object.
    QFile file(TestPaths::data(QStringLiteral("ui/analysis_renewal.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data analysis_renewal.json");
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QJsonObject historyItem(const QString &text, bool fromUser)
{
    // fromUser picks the "user" type; otherwise the item is an "assistant" message.
    return {{"message", text}, {"type", fromUser ? "user" : "assistant"}};
}

// A call on the backend double with the window's chat and a tool registry
// whose web search answers and whose scrape fails.
struct Call {
    MiniCallRig rig;
    // Declared after rig, so rig.keychain already exists when the registry is constructed; members
    // are initialised in declaration order.
    LocalToolManager registry{rig.keychain};
    std::shared_ptr<ScriptedTool> search =
        std::make_shared<ScriptedTool>(QStringLiteral("brave_web_search"), QStringLiteral("Brave Web Search"));
    std::shared_ptr<ScriptedTool> scrape =
        std::make_shared<ScriptedTool>(QStringLiteral("firecrawl_scrape"), QStringLiteral("Firecrawl Scrape"));

    explicit Call(const QUrl &backend) : rig(backend, QStringLiteral("tok-valid"))
    {
        search->answer.output = QStringLiteral("1. Acme pricing page https://acme.example/pricing\n2. Acme renewal terms");
        // The scrape fails later with a timeout error, which supplies the failed tool run that
        // approveTools shows.
        scrape->outcome = ScriptedTool::Outcome::FailLater;
        scrape->error = std::make_exception_ptr(LocalToolError::networkError(QStringLiteral("The request timed out.")));
        registry.registerTool(search);
        registry.registerTool(scrape);
        // The chat keeps a pointer to the registry, a member of this Call, so the pointer is valid
        // only while the Call lives.
        rig.chat.setLocalToolManager(&registry);
    }

    QVariantMap pageProperties()
    {
        return {{"zudiController", QVariant::fromValue(rig.controller.get())},
                {"transcriptionViewModel", QVariant::fromValue(&rig.transcript)},
                {"localToolManager", QVariant::fromValue(&registry)},
                {"externalChatController", QVariant::fromValue(&rig.chat)}};
    }

    bool start()
    {
        rig.goLive();
        // Waits up to 15 seconds in 20 ms event slices. A timeout is not a test failure here: the
        // caller sees it as false.
        QDeadlineTimer deadline(15000);
        while (!rig.controller->socketController()->sessionReady() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        rig.settle();
        return rig.controller->socketController()->sessionReady();
    }

    void say(const QString &speaker, const QString &text)
    {
        // Each line goes to both the transcript and the summary, so both views show the same
        // conversation.
        rig.transcript.handleTranscription(QVariantMap{
            {"isPartial", false}, {"segments", QVariantList{QVariantMap{{"speaker", speaker}, {"text", text}}}}});
        rig.summary->handleTranscriptionUpdate(QJsonObject{{"text", text}});
    }

    // What a user sees a few minutes into a call.
    void fill()
    {
        say(QStringLiteral("Dana"), QStringLiteral("We would renew for two years if the discount holds."));
        say(QStringLiteral("local"), QStringLiteral("Twelve percent off for a two-year term, and onboarding in Berlin."));
        say(QStringLiteral("Priya"), QStringLiteral("Legal needs the data processing terms before we sign."));
        rig.analyse(analysis());

        ChatViewModel *chat = rig.chat.chatModel();
        // The history is handled before the tool request, so the request comes after the two
        // earlier messages.
        chat->handleChatHistory({
            historyItem(QStringLiteral("What did Dana say about the renewal?"), true),
            historyItem(QStringLiteral("Dana will renew for two years if the 12% discount holds; legal wants the "
                                       "data processing terms first (https://acme.example/legal/dpa-2025)."),
                        false),
        });
        chat->handleChatResponse(ChatRig::toolRequest());
        rig.settle();
    }

    // Runs the pending tool request: one result, one failure.
    void approveTools()
    {
        ChatViewModel *chat = rig.chat.chatModel();
        const auto messages = chat->messages();
        for (int i = 0; i < messages->count(); ++i) {
            // Matches on the chat's messageId but approves through the model's own id; every
            // matching message is approved.
            if (messages->at(i).messageId == QStringLiteral("msg-tools-1"))
                chat->approveToolExecution(messages->at(i).id);
        }
        // Waits for the scrape to run once; on a timeout the macro fails the test and returns from
        // this function.
        QTRY_COMPARE(scrape->runs, 1);
        rig.settle();
    }

    void suggest()
    {
        rig.chat.chatModel()->handleAgentSuggestions(QJsonObject{
            {"suggestions",
             QJsonArray{QJsonObject{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                                    {"name", "notion_search"},
                                    {"reason", "Dana mentioned last quarter's notes"},
                                    {"parameters", QJsonObject{{"query", "Acme QBR notes"}}}}}}});
        rig.settle();
    }
};

inline void click(ContrastStage &stage, const QString &objectName)
{
    QQuickItem *target = findItem(stage.window()->contentItem(), objectName);
    // A missing item fails the test with its object name and returns before the click.
    QVERIFY2(target, qPrintable(objectName));
    // The centre is mapped to scene coordinates because the click is sent to the window.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(stage.window(), Qt::LeftButton, {}, centre.toPoint());
}

inline void scrollChat(ContrastStage &stage, bool toEnd)
{
    QQuickItem *list = findItem(stage.page(), QStringLiteral("chatMessages"));
    QVERIFY(list);
    // The chat list's positioning method is called by name. processEvents then lets the view apply
    // the new position before anything is grabbed.
    QMetaObject::invokeMethod(list, toEnd ? "positionViewAtEnd" : "positionViewAtBeginning");
    QCoreApplication::processEvents();
}

} // namespace ContrastCall
