/*
 * Links a chat controller to a call controller over capture doubles, with a keychain,
 * configuration and tool registry over an in-memory secret store. The constructor clears settings,
 * builds those three and registers two scripted tools: a search that answers with fixed text and a
 * scrape that fails later with a network error. create() must come next: it builds the call
 * controller, first starting the backend double when asked, and links the chat to its socket, the
 * registry and the call. startCall() needs create(), replyOnce() needs create(true), and the
 * destructor copes with a rig that was never created.
 */
#pragma once

// A call controller on the capture doubles with the window's chat linked to
// it as the call page links it, the configuration and tool registry over a
// secret store of their own, scripted tools in the registry and, when asked,
// the backend double (tests/peers/socketio-session.js) behind the call's
// session.

#include "../capture/capturefakes.h"
#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "agent/chatcontroller.h"
#include "agent/localtoolmanager.h"
#include "capture/audiodevicemanager.h"
#include "faketools.h"
#include "memorysecretstore.h"
#include "peerprocess.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

struct ChatRig {
    // These doubles are shared with the call's environment, so a test drives the clock, the audio
    // and the permissions through the rig.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeAudioSource> source = std::make_shared<FakeAudioSource>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
    std::shared_ptr<RecordingSpeechContext> context = std::make_shared<RecordingSpeechContext>();
    AudioDeviceManager devices{std::make_unique<FakeDeviceList>()};
    // The debug audio directory lives as long as the rig and goes with it.
    QTemporaryDir debugDir;
    TranscriptionViewModel transcript;

    std::unique_ptr<KeychainManager> keychain;
    std::unique_ptr<ConfigurationManager> configuration;
    std::unique_ptr<LocalToolManager> registry;
    // Held as shared pointers next to the registry's references, so a test can still change a
    // tool's answer or outcome after registration.
    std::shared_ptr<ScriptedTool> search;
    std::shared_ptr<ScriptedTool> scrape;
    // Only create(true) starts this process; otherwise it stays idle.
    PeerProcess peer;
    std::unique_ptr<ZudiController> zudi;
    // Declared last of the unique pointers, so the chat is destroyed before the call controller,
    // registry, configuration and keychain it refers to.
    std::unique_ptr<ChatController> chat;

    ChatRig()
    {
        // The default settings are cleared before the configuration is built, so nothing an
        // earlier test stored is read back.
        QSettings().clear();
        keychain = std::make_unique<KeychainManager>(std::make_unique<MemorySecretStore>(),
                                                     QStringLiteral("LumenquayChatViewsTest"));
        configuration = std::make_unique<ConfigurationManager>(*keychain);
        registry = std::make_unique<LocalToolManager>(*keychain);
        configuration->setLocalToolManager(registry.get());
        search = std::make_shared<ScriptedTool>(QStringLiteral("brave_web_search"), QStringLiteral("Brave Web Search"));
        search->answer.output = QStringLiteral("1. Acme pricing page\n2. Acme renewal terms");
        scrape = std::make_shared<ScriptedTool>(QStringLiteral("firecrawl_scrape"), QStringLiteral("Firecrawl Scrape"));
        // With this outcome the scrape does not fail at once; it reports the network error set on
        // the next line.
        scrape->outcome = ScriptedTool::Outcome::FailLater;
        scrape->error = std::make_exception_ptr(LocalToolError::networkError(QStringLiteral("The request timed out.")));
        registry->registerTool(search);
        registry->registerTool(scrape);
    }
    ~ChatRig()
    {
        // The call is ended before waiting, then background work is waited for and events drained,
        // so nothing still runs while members are destroyed; both checks allow a rig whose
        // create() was never called.
        if (zudi && zudi->isLive())
            zudi->setIsLive(false);
        if (zudi)
            zudi->waitForBackgroundWork();
        QCoreApplication::processEvents();
    }

    bool create(bool withBackend)
    {
        ZudiController::Environment env;
        env.clock = clock;
        env.audioSource = source;
        env.permissions = permissions;
        env.models = models;
        // Every speech context request gets the same recording context, whatever name is passed,
        // so a test can inspect it afterwards.
        env.createSpeechContext = [this](const QString &) -> std::shared_ptr<SpeechContext> { return context; };
        env.audioDevices = &devices;
        env.debugAudioDirectory = debugDir.path();
        env.configuration = configuration.get();
        if (withBackend) {
            // If the backend double cannot start, this returns before any call controller is made,
            // leaving zudi null.
            if (!peer.start(QStringLiteral("socketio-session.js")))
                return false;
            env.backendUrl = peer.url();
        } else {
            // Nothing listens there: a session that never connects.
            env.backendUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        }
        zudi = std::make_unique<ZudiController>(QStringLiteral("user-7"), &transcript, nullptr, env);
        // The token callback returns an already finished future holding a token, so the session
        // can authenticate without waiting; the second callback does nothing.
        zudi->socketController()->setAccount(
            {[] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("tok-valid"))); }, [] {}});
        chat = std::make_unique<ChatController>(*configuration);
        chat->setLocalToolManager(registry.get());
        chat->setSocketController(zudi->socketController());
        chat->setZudiController(zudi.get());
        settle();
        return true;
    }

    // Starts the call and waits for its session.
    bool startCall()
    {
        zudi->setIsLive(true);
        // Polls for up to 15 seconds in 20 ms event slices; the result is the final
        // sessionReady(), so a timeout gives false.
        QDeadlineTimer deadline(15000);
        while (!zudi->socketController()->sessionReady() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
        return zudi->socketController()->sessionReady();
    }

    void settle()
    {
        // Five rounds of handling events and waiting for background work let work queued in one
        // round be picked up by the next; the last pass handles events posted by the final wait.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            zudi->waitForBackgroundWork();
        }
        QCoreApplication::processEvents();
    }

    // The next "chatMessage" is answered with this "chatResponse" (once).
    bool replyOnce(const QJsonObject &response)
    {
        // True when the backend double accepted the command; "once" limits the reply to the first
        // chatMessage only.
        return peer.command({{"cmd", "reply"}, {"on", "chatMessage"}, {"event", "chatResponse"},
                             {"args", QJsonArray{response}}, {"once", true}});
    }

    // An agent reply that asks for a web search and a page scrape.
    static QJsonObject toolRequest(const QString &messageId = QStringLiteral("msg-tools-1"))
    {
        // The calls come in this order, search then scrape, so with the constructor's tools the
        // first succeeds and the second fails with the timeout error.
        return QJsonObject{
            {"success", true},
            {"content", "Let me look that up."},
            {"messageId", messageId},
            {"processingTime", 1.8},
            {"toolCalls",
             QJsonArray{QJsonObject{{"toolZudiId", "tz-search"},
                                    {"toolName", "brave_web_search"},
                                    {"args", QJsonObject{{"query", "Acme pricing"}, {"count", 3}}}},
                        QJsonObject{{"toolZudiId", "tz-scrape"},
                                    {"toolName", "firecrawl_scrape"},
                                    {"args", QJsonObject{{"url", "https://acme.example/pricing"}}}}}}};
    }
};
