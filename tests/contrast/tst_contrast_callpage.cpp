// Every text, icon and control of the call page readable in every theme: before a call,
// during one fed by the backend double (transcript, analysis, each tab, a
// conversation with a tool request, its results and an agent suggestion),
// a long result in the reader, paused, and the end-call confirmation.
// Each of them is measured again after the appearance changes while it is
// shown (ContrastStage::flip()).
#include <QtTest>

#include "../ui/chatrig.h"
#include "../ui/minirig.h"
#include "agent/localtoolmanager.h"
#include "contraststage.h"
#include "faketools.h"
#include "peerprocess.h"
#include "platform/console.h"
#include "requirement.h"
#include "testpaths.h"

#include <QJsonDocument>

namespace {

const QByteArray callPage = R"(
import Lumenquay
ZudiControlAndTranscriptionView {}
)";

QJsonObject analysis()
{
    QFile file(TestPaths::data(QStringLiteral("ui/analysis_renewal.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data analysis_renewal.json");
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject historyItem(const QString &text, bool fromUser)
{
    return {{"message", text}, {"type", fromUser ? "user" : "assistant"}};
}

// A call on the backend double with the window's chat and a tool registry
// whose web search answers and whose scrape fails.
struct Call {
    MiniCallRig rig;
    LocalToolManager registry{rig.keychain};
    std::shared_ptr<ScriptedTool> search =
        std::make_shared<ScriptedTool>(QStringLiteral("brave_web_search"), QStringLiteral("Brave Web Search"));
    std::shared_ptr<ScriptedTool> scrape =
        std::make_shared<ScriptedTool>(QStringLiteral("firecrawl_scrape"), QStringLiteral("Firecrawl Scrape"));

    explicit Call(const QUrl &backend) : rig(backend, QStringLiteral("tok-valid"))
    {
        search->answer.output = QStringLiteral("1. Acme pricing page https://acme.example/pricing\n2. Acme renewal terms");
        scrape->outcome = ScriptedTool::Outcome::FailLater;
        scrape->error = std::make_exception_ptr(LocalToolError::networkError(QStringLiteral("The request timed out.")));
        registry.registerTool(search);
        registry.registerTool(scrape);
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
        QDeadlineTimer deadline(15000);
        while (!rig.controller->socketController()->sessionReady() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        rig.settle();
        return rig.controller->socketController()->sessionReady();
    }

    void say(const QString &speaker, const QString &text)
    {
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
            if (messages->at(i).messageId == QStringLiteral("msg-tools-1"))
                chat->approveToolExecution(messages->at(i).id);
        }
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

void click(ContrastStage &stage, const QString &objectName)
{
    QQuickItem *target = findItem(stage.window()->contentItem(), objectName);
    QVERIFY2(target, qPrintable(objectName));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(stage.window(), Qt::LeftButton, {}, centre.toPoint());
}

void scrollChat(ContrastStage &stage, bool toEnd)
{
    QQuickItem *list = findItem(stage.page(), QStringLiteral("chatMessages"));
    QVERIFY(list);
    QMetaObject::invokeMethod(list, toEnd ? "positionViewAtEnd" : "positionViewAtBeginning");
    QCoreApplication::processEvents();
}

} // namespace

class ContrastCallPageTest : public QObject
{
    Q_OBJECT

    PeerProcess backend;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
        LQ_REQUIRE(backend.start(QStringLiteral("socketio-session.js")),
                   "the backend double runs (node, npm ci in tests/peers)");
    }

    void callPage_data() { ContrastStage::appearanceRows(); }
    void callPage()
    {
        ContrastStage::applyRow();
        Call call(backend.url());
        ContrastStage stage;
        QVERIFY(stage.show(::callPage, call.pageProperties()));
        QStringList failures = stage.checkAndFlip(QStringLiteral("call page before a call"));

        QVERIFY(call.start());
        call.fill();
        failures += stage.checkAndFlip(QStringLiteral("call page, tool request"));
        call.approveTools();
        call.suggest();
        scrollChat(stage, true);
        failures += stage.checkAndFlip(QStringLiteral("call page, tool results and a suggestion"));
        scrollChat(stage, false);
        failures += stage.checkAndFlip(QStringLiteral("call page, start of the conversation"));

        // A tool result too long for its card, opened in the reader.
        QQuickItem *chat = findItem(stage.page(), QStringLiteral("chatColumn"));
        QVERIFY(chat);
        QObject *reader = chat->property("reader").value<QObject *>();
        QVERIFY(reader);
        QStringList lines;
        for (int i = 1; i <= 60; ++i)
            lines << QStringLiteral("%1. Acme renewal terms, section %1: https://acme.example/legal/terms#s%1").arg(i);
        QMetaObject::invokeMethod(reader, "show", Q_ARG(QVariant, QStringLiteral("Brave Web Search")),
                                  Q_ARG(QVariant, lines.join(QLatin1Char('\n'))));
        QVERIFY(ContrastStage::waitOpened(reader));
        failures += stage.checkAndFlip(QStringLiteral("long text reader"), {stage.overlay()});
        QVERIFY(ContrastStage::close(reader));

        for (const char *tab : {"Transcript", "Actions", "Comments", "Topics", "Insights", "Summary"}) {
            click(stage, QStringLiteral("tab:") + QLatin1String(tab));
            call.rig.settle();
            failures += stage.checkAndFlip(QStringLiteral("call page, %1 tab").arg(QLatin1String(tab)));
        }

        click(stage, QStringLiteral("pauseButton"));
        call.rig.settle();
        failures += stage.checkAndFlip(QStringLiteral("call page, paused"));

        click(stage, QStringLiteral("zudiButton"));
        QVERIFY(stage.waitOpened(QStringLiteral("endZudiConfirmation")));
        failures += stage.checkAndFlip(QStringLiteral("end-call confirmation"), {stage.overlay()});

        CONTRAST_VERIFY(failures);
    }
};

QTEST_MAIN(ContrastCallPageTest)
#include "tst_contrast_callpage.moc"
