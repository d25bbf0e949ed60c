// The chat controller with a call controller: agent mode and its tool check,
// the no-tools notice, the chat reset when a call starts and ends, and a
// conversation that survives a reconnection during a call.
#include <QtTest>

#include "../capture/capturefakes.h"
#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "agent/activetools.h"
#include "agent/chatcontroller.h"
#include "agent/localtoolmanager.h"
#include "capture/audiodevicemanager.h"
#include "faketools.h"
#include "memorysecretstore.h"
#include "peerprocess.h"
#include "testpaths.h"

using namespace std::chrono_literals;

namespace {
// Each value selects one setup branch in CallRig::provide, and the agent-mode rows pair it with
// the tool count it must produce.
enum class Tools { none, integrationWithKey, integrationWithoutKey, integrationNeedingNoKey, comingSoonWithKey, remoteOnly };
} // namespace
// This registration lets Tools travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Tools)

namespace {
// Collects the message texts in display order, so a whole conversation can be compared with a
// single QCOMPARE.
QStringList contents(const ChatViewModel &chat)
{
    QStringList lines;
    for (const ChatMessage &message : chat.messages()->items())
        lines.append(message.content);
    return lines;
}

// A call controller on platform doubles with the chat linked to it, the
// configuration and registry over a secret store of their own, and, when
// asked, the backend double behind its session.
struct CallRig
{
    // These shared doubles are handed to the call controller's environment in create. They stay
    // reachable through the rig, so a test can keep driving them after wiring.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeAudioSource> source = std::make_shared<FakeAudioSource>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
    // The environment's speech-context factory returns this one context for every name it is asked
    // for.
    std::shared_ptr<RecordingSpeechContext> context = std::make_shared<RecordingSpeechContext>();
    AudioDeviceManager devices{std::make_unique<FakeDeviceList>()};
    // The temporary directory is removed together with the rig, so debug audio never outlives a
    // test.
    QTemporaryDir debugDir;
    TranscriptionViewModel transcript;

    // This pointer does not own the store. The store belongs to keychain once it is moved in, so
    // the pointer is valid only while keychain lives.
    MemorySecretStore *store = nullptr;
    std::unique_ptr<KeychainManager> keychain;
    std::unique_ptr<ConfigurationManager> configuration;
    std::unique_ptr<LocalToolManager> registry;
    // The peer is started only by create(true); without a backend it stays idle.
    PeerProcess peer;
    std::unique_ptr<ZudiController> zudi;
    // Members are destroyed in reverse order of declaration. The chat therefore goes before the
    // call controller and the configuration it was wired to, and those go before the keychain
    // beneath them.
    std::unique_ptr<ChatController> chat;

    // Clearing the default QSettings first keeps settings stored by an earlier test out of this
    // rig. The configuration and the tool registry share one keychain over an in-memory store. The
    // registry is linked into the configuration so that registered tools count as active tools;
    // the remote-only row relies on this.
    CallRig()
    {
        QSettings().clear();
        auto memory = std::make_unique<MemorySecretStore>();
        store = memory.get();
        keychain = std::make_unique<KeychainManager>(std::move(memory), QStringLiteral("LumenquayChatControllerTest"));
        configuration = std::make_unique<ConfigurationManager>(*keychain);
        registry = std::make_unique<LocalToolManager>(*keychain);
        configuration->setLocalToolManager(registry.get());
    }

    // Returns false only when the backend peer fails to start. Without a backend, the URL uses the
    // "none:" scheme.
    bool create(bool withBackend)
    {
        ZudiController::Environment env;
        env.clock = clock;
        env.audioSource = source;
        env.permissions = permissions;
        env.models = models;
        env.createSpeechContext = [this](const QString &) -> std::shared_ptr<SpeechContext> { return context; };
        env.audioDevices = &devices;
        env.debugAudioDirectory = debugDir.path();
        env.configuration = configuration.get();
        if (withBackend) {
            // The peer runs the socket session script and exposes the URL the call controller
            // connects to.
            if (!peer.start(QStringLiteral("socketio-session.js")))
                return false;
            env.backendUrl = peer.url();
        } else {
            env.backendUrl = QUrl(QStringLiteral("none:"));
        }
        zudi = std::make_unique<ZudiController>(QStringLiteral("user-7"), &transcript, nullptr, env);
        // The socket controller may be absent, hence the check. When present, it gets a token
        // provider that yields a fixed token at once and a second callback that always returns
        // true.
        if (SocketController *socket = zudi->socketController()) {
            socket->setAccount({[] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("tok-valid"))); },
                                [] { return true; }});
        }
        // The chat is wired to the registry, the socket and the call controller only after the
        // call controller exists. The final settle drains whatever that wiring queued.
        chat = std::make_unique<ChatController>(*configuration);
        chat->setLocalToolManager(registry.get());
        chat->setSocketController(zudi->socketController());
        chat->setZudiController(zudi.get());
        settle();
        return true;
    }

    // Each round delivers pending events and then waits for the call controller's background work.
    // Several rounds let chains in which finished work posts further events run to their end, and
    // the last processEvents delivers what the final wait queued.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            zudi->waitForBackgroundWork();
        }
        QCoreApplication::processEvents();
    }

    // Finds an integration by its name in the current configuration. An unknown name stops the
    // whole run through qFatal, which never returns, so no value follows the loop.
    IntegrationItem item(const QString &name) const
    {
        for (const IntegrationItem &candidate : configuration->integrationsConfig().integrations) {
            if (candidate.name == name)
                return candidate;
        }
        qFatal("no integration %s", qPrintable(name));
    }

    // Edits a copy of the integrations config: every item with the given name is enabled and
    // passed to edit when one is given. Nothing takes effect until the whole copy is written back
    // with setIntegrationsConfig.
    void switchOn(const QString &name, const std::function<void(IntegrationItem &)> &edit = {})
    {
        IntegrationsConfig config = configuration->integrationsConfig();
        for (IntegrationItem &candidate : config.integrations) {
            if (candidate.name == name) {
                candidate.isEnabled = true;
                if (edit)
                    edit(candidate);
            }
        }
        configuration->setIntegrationsConfig(config);
    }

    // Each case sets up one kind of tool source for agentModeNeedsATool. A QVERIFY failure inside
    // this helper is recorded and leaves provide; it does not leave the calling test.
    void provide(Tools tools)
    {
        switch (tools) {
        case Tools::none: break;
        // Storing an API key through the configuration is enough for this integration to count;
        // switchOn is not called here.
        case Tools::integrationWithKey:
            QVERIFY(configuration->setAPIKey(QStringLiteral("secret_notion"), item("Notion")));
            break;
        // Enabled but with no key stored, so it must not count as an active tool.
        case Tools::integrationWithoutKey: switchOn(QStringLiteral("Firecrawl")); break;
        case Tools::integrationNeedingNoKey:
            // Clearing requiresAPIKey lets the enabled integration count without any key.
            switchOn(QStringLiteral("Resend"), [](IntegrationItem &i) { i.requiresAPIKey = false; });
            break;
        case Tools::comingSoonWithKey:
            // The key goes straight into the keychain under the configuration's key id, and the
            // item is enabled, yet this integration must still count zero.
            QVERIFY(keychain->saveAPIKey(QStringLiteral("hs-key"), ConfigurationManager::keyId("HubSpot")));
            switchOn(QStringLiteral("HubSpot"));
            break;
        case Tools::remoteOnly:
            // A remote tool exists only in the registry, with no integration entry, and still
            // counts as one active tool.
            registry->registerTool(std::make_shared<StubRemoteTool>(
                QStringLiteral("Linear"), QStringLiteral("create_issue"), std::nullopt));
            break;
        }
    }
};
} // namespace

class ChatControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected active-tool counts: only an integration with its key, one that needs no key, or a
    // remote tool gives a count of one.
    void agentModeNeedsATool_data()
    {
        QTest::addColumn<Tools>("tools");
        QTest::addColumn<int>("count");
        QTest::newRow("no tool") << Tools::none << 0;
        QTest::newRow("integration with its key") << Tools::integrationWithKey << 1;
        QTest::newRow("integration without its key") << Tools::integrationWithoutKey << 0;
        QTest::newRow("integration that needs no key") << Tools::integrationNeedingNoKey << 1;
        QTest::newRow("announced integration") << Tools::comingSoonWithKey << 0;
        QTest::newRow("remote tool only") << Tools::remoteOnly << 1;
    }
    // Toggling through the chat turns agent mode on only when at least one tool is active. A
    // refusal shows the no-tools notice instead, and the call controller reports an active chat
    // exactly when agent mode came on.
    void agentModeNeedsATool()
    {
        QFETCH(Tools, tools);
        QFETCH(int, count);
        CallRig rig;
        QVERIFY(rig.create(false));
        rig.provide(tools);
        QCOMPARE(activeToolsCount(*rig.configuration), count);

        rig.chat->toggleAgentMode();
        const bool switchedOn = count > 0;
        QCOMPARE(rig.zudi->zudiModel().isAgentModeEnabled, switchedOn);
        QCOMPARE(rig.chat->showingNoToolsNotification(), !switchedOn);
        QCOMPARE(rig.zudi->zudiModel().hasActiveChat, switchedOn);
    }

    // Agent mode is switched on directly on the call controller, which bypasses the chat's tool
    // check even though no tool exists. Toggling through the chat must then switch it off and show
    // no notice.
    void switchingOffIsNeverRefused()
    {
        CallRig rig;
        QVERIFY(rig.create(false));
        rig.zudi->toggleAgentMode();
        QVERIFY(rig.zudi->zudiModel().isAgentModeEnabled);
        rig.chat->toggleAgentMode();
        QVERIFY(!rig.zudi->zudiModel().isAgentModeEnabled);
        QVERIFY(!rig.chat->showingNoToolsNotification());
    }

    // With a 400 ms notice, the first refusal comes at 0 ms and the second at 250 ms. At 500 ms
    // the notice is still showing, so each refusal restarts the full duration. The spy sees
    // exactly two changes, on and then off, because the second refusal does not re-announce a
    // notice that is already shown.
    void noticeLastsItsFullTimeAfterEachRefusal()
    {
        CallRig rig;
        QVERIFY(rig.create(false));
        rig.chat->setNoToolsNotificationDuration(400ms);
        QSignalSpy notice(rig.chat.get(), &ChatController::showingNoToolsNotificationChanged);
        rig.chat->toggleAgentMode();
        QVERIFY(rig.chat->showingNoToolsNotification());
        QTest::qWait(250);
        rig.chat->toggleAgentMode();
        QTest::qWait(250); // past the first refusal's 400 ms
        QVERIFY(rig.chat->showingNoToolsNotification());
        QTRY_VERIFY(!rig.chat->showingNoToolsNotification());
        QCOMPARE(notice.size(), 2);
    }

    // A chat with no call controller attached still checks the tools: it shows the notice when
    // none exist and shows none once a remote tool is registered.
    void withoutCallControllerOnlyTheNoticeShows()
    {
        CallRig rig;
        ChatController chat(*rig.configuration);
        chat.toggleAgentMode();
        QVERIFY(chat.showingNoToolsNotification());
        rig.provide(Tools::remoteOnly);
        ChatController withTools(*rig.configuration);
        withTools.toggleAgentMode();
        QVERIFY(!withTools.showingNoToolsNotification());
    }

    // hasMessagesChanged fires once when the first history entry arrives. clearError leaves the
    // error in place at first, and it disappears only later, which QTRY_COMPARE waits for.
    void hasMessagesAndClearError()
    {
        CallRig rig;
        QVERIFY(rig.create(false));
        QSignalSpy hasMessages(rig.chat.get(), &ChatController::hasMessagesChanged);
        ChatViewModel &chat = *rig.chat->chatModel();
        chat.handleChatHistory({QJsonObject{{"message", "Hi"}, {"type", "user"}}});
        QVERIFY(rig.chat->hasMessages());
        QCOMPARE(hasMessages.size(), 1);

        chat.setErrorMessage(QStringLiteral("Message timeout - please try again"));
        rig.chat->clearError();
        QCOMPARE(chat.errorMessage(), std::optional<QString>("Message timeout - please try again"));
        QTRY_COMPARE(chat.errorMessage(), std::nullopt);
    }

    // The call controller starts every call, and ends it, with a fresh chat.
    void callStartAndEndResetTheChat()
    {
        CallRig rig;
        QVERIFY(rig.create(false));
        ChatViewModel &chat = *rig.chat->chatModel();
        chat.handleChatHistory({QJsonObject{{"message", "old"}, {"type", "user"}}});
        // A suggestion adds a pending tool approval; the reset below must drop it as well.
        chat.handleAgentSuggestions(QJsonObject{{"suggestions", QJsonArray{QJsonObject{{"name", "notion_search"}}}}});
        rig.chat->toggleAgentMode();
        QVERIFY(rig.chat->showingNoToolsNotification());

        // Going live must empty the messages and the pending approvals and hide the no-tools
        // notice raised just before.
        rig.zudi->setIsLive(true);
        rig.settle();
        QVERIFY(chat.messages()->isEmpty());
        QVERIFY(chat.pendingToolApprovals().isEmpty());
        QVERIFY(!rig.chat->showingNoToolsNotification());

        chat.handleChatHistory({QJsonObject{{"message", "during"}, {"type", "user"}}});
        // Ending the call empties the messages again, including those added during the call, and
        // restores the default suggested questions.
        rig.zudi->setIsLive(false);
        rig.settle();
        QVERIFY(chat.messages()->isEmpty());
        QCOMPARE(chat.suggestedQuestions(), ChatViewModel::defaultSuggestedQuestions());
    }

    // During a call a reconnection keeps the call's conversation and its
    // pending approvals; approving afterwards runs and reports the tools.
    void callConversationSurvivesReconnection()
    {
        // The tool is registered before create, so it is already in the registry when the chat is
        // wired up.
        CallRig rig;
        auto tool = std::make_shared<ScriptedTool>(QStringLiteral("notion_search"));
        rig.registry->registerTool(tool);
        QVERIFY(rig.create(true));
        ChatViewModel &chat = *rig.chat->chatModel();
        SocketController *socket = rig.zudi->socketController();
        QVERIFY(socket);

        rig.zudi->setIsLive(true);
        // The backend session may take up to ten seconds to become ready after the call goes live.
        QTRY_VERIFY_WITH_TIMEOUT(socket->sessionReady(), 10000);
        chat.sendMessage(QStringLiteral("Find the notes"));
        // The peer answers every chat message with an echo, so the user's line and the echo must
        // both appear in order.
        QTRY_COMPARE(contents(chat), QStringList({"Find the notes", "Echo: Find the notes"}));
        QVERIFY(rig.zudi->zudiModel().hasActiveChat);

        // The peer's suggest command pushes a suggestion with parameters. Its key in
        // pendingToolApprovals is the id that is approved later.
        QVERIFY(rig.peer.command({{"cmd", "suggest"},
                                  {"suggestions", QJsonArray{QJsonObject{{"name", "notion_search"},
                                                                         {"parameters", QJsonObject{{"query", "notes"}}}}}}}));
        QTRY_COMPARE(chat.pendingToolApprovals().size(), 1);
        const QString suggestion = chat.pendingToolApprovals().firstKey();

        // The peer's drop command cuts the connection. The session must first report not ready and
        // then, within fifteen seconds, ready again.
        QVERIFY(rig.peer.command({{"cmd", "drop"}}));
        QTRY_VERIFY(!socket->sessionReady());
        QTRY_VERIFY_WITH_TIMEOUT(socket->sessionReady(), 15000);
        // The short wait gives any request sent after reconnecting time to reach the peer before
        // its events are read.
        QTest::qWait(300);
        // At least one event must have arrived, so the loop below cannot pass on an empty list. No
        // history request may appear among them, because the call's conversation is kept instead
        // of being fetched again.
        QVERIFY(rig.peer.eventsOf("received").size() > 0);
        for (const QJsonObject &event : rig.peer.eventsOf("received"))
            QVERIFY(event.value("event").toString() != QLatin1String("getChatHistory"));
        // The user line, the echo and the suggestion row all survive the reconnection, and the
        // suggestion row still awaits approval.
        QCOMPARE(contents(chat).size(), 3);
        QVERIFY(chat.messages()->at(2).isPendingToolApproval);

        rig.peer.clearEvents();
        // Approving sends a chat message and runs the tool with the suggestion's parameters. Once
        // loading ends, the last row reports how many tool results were read.
        chat.approveToolExecution(suggestion);
        rig.peer.waitForEvent("received", {{"event", "chatMessage"}});
        QCOMPARE(tool->lastParameters, (QVariantMap{{"query", "notes"}}));
        QTRY_VERIFY(!chat.isLoading());
        QCOMPARE(contents(chat).last(), QStringLiteral("Read 1 tool results"));

        rig.zudi->setIsLive(false);
        rig.settle();
        QVERIFY(chat.messages()->isEmpty());
    }
};

// Runs under a QCoreApplication; the controllers here need no GUI.
QTEST_GUILESS_MAIN(ChatControllerTest)
#include "tst_chatcontroller.moc"
