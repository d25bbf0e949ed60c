/*
 * Builds a call controller over capture doubles with a summary model and a chat controller
 * attached, for the mini window's tests, and draws that window over them. The constructor's
 * backend defaults to an address with nothing listening and its token to none; both go into the
 * environment and the account callback. goLive(), analyse() and fillChat() each settle afterwards
 * so a test sees their effect, and fillChat() must follow goLive() since going live empties the
 * chat. drawMiniWindow() creates the window from its QML component with the controllers as initial
 * properties and hands ownership to the caller.
 */
#pragma once

// A call controller over the capture doubles, with its backend session and
// live analysis model, for the mini window's tests. Without a backend the
// session never connects (no token); with the backend double it does.

#include "../capture/capturefakes.h"
#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "agent/chatcontroller.h"
#include "capture/audiodevicemanager.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/zudicontroller.h"
#include "memorysecretstore.h"
#include "session/socketcontroller.h"
#include "session/summarymodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

struct MiniCallRig {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
    std::shared_ptr<FakeAudioSource> source = std::make_shared<FakeAudioSource>();
    // The raw pointer is taken before devices takes ownership of the list, so tests can still
    // reach the device list.
    FakeDeviceList *deviceList = new FakeDeviceList;
    AudioDeviceManager devices{std::unique_ptr<AudioDeviceList>(deviceList)};
    QTemporaryDir debugDir;
    KeychainManager keychain{std::make_unique<MemorySecretStore>(), QStringLiteral("LumenquayMiniWindowTest")};
    ConfigurationManager configuration{keychain};
    TranscriptionViewModel transcript;
    // Declared before the controller, so the summary model outlives the controller that was given
    // its pointer.
    std::unique_ptr<SummaryModel> summary = std::make_unique<SummaryModel>();
    std::unique_ptr<ZudiController> controller;
    // Declared last, so the chat is destroyed first, before the controller it is linked to.
    ChatController chat{configuration};

    explicit MiniCallRig(const QUrl &backend = QUrl(QStringLiteral("http://127.0.0.1:9")),
                         const std::optional<QString> &token = std::nullopt)
    {
        ZudiController::Environment env;
        env.clock = clock;
        env.audioSource = source;
        env.permissions = permissions;
        env.models = models;
        env.createSpeechContext = [](const QString &) { return std::make_shared<RecordingSpeechContext>(); };
        env.audioDevices = &devices;
        env.debugAudioDirectory = debugDir.path();
        env.backendUrl = backend;
        env.configuration = &configuration;
        controller = std::make_unique<ZudiController>(QStringLiteral("user-42"), &transcript, summary.get(), env);
        controller->socketController()->setAccount(
            SocketController::Account{[token] { return QtFuture::makeReadyFuture(token); }, [] { return true; }});
        chat.setSocketController(controller->socketController());
        chat.setZudiController(controller.get());
        settle();
    }
    ~MiniCallRig()
    {
        // Ending a live call before waiting for background work keeps that work from running while
        // the rig is destroyed.
        if (controller->isLive())
            controller->setIsLive(false);
        controller->waitForBackgroundWork();
        QCoreApplication::processEvents();
    }

    void settle()
    {
        // Five rounds of handling events and waiting for background work let work queued in one
        // round run in the next; a final pass handles what the last wait posted.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            controller->waitForBackgroundWork();
        }
        QCoreApplication::processEvents();
    }

    void goLive()
    {
        controller->setIsLive(true);
        settle();
    }

    // An analysis as the backend sends it ("transcriptionSummary").
    void analyse(const QJsonObject &summaryObject)
    {
        summary->handleSummaryUpdate(QJsonObject{{QStringLiteral("zudiId"), QStringLiteral("zudi-test")},
                                                 {QStringLiteral("summary"), summaryObject}});
        settle();
    }

    // A conversation as the chat history brings it, alternately the user's
    // and the assistant's lines: the texts given, then "message N" up to n.
    // Going live empties the chat: fill it after.
    void fillChat(int n, const QStringList &texts = {})
    {
        QList<QJsonObject> items;
        // For example fillChat(3, {"hi"}) gives "hi" from the user, "message 2" from the assistant
        // and "message 3" from the user.
        for (int i = 0; i < n; ++i) {
            items.append(QJsonObject{
                {QStringLiteral("message"), i < texts.size() ? texts.at(i) : QStringLiteral("message %1").arg(i + 1)},
                {QStringLiteral("type"), i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant")},
            });
        }
        // Goes straight into the chat model as history, with no backend involved.
        chat.chatModel()->handleChatHistory(items);
        settle();
    }
};

// The mini window as the app draws it, over a call, its transcript and a chat.
inline std::unique_ptr<QQuickWindow> drawMiniWindow(QQmlEngine &engine, ZudiController *controller,
                                                    TranscriptionViewModel *transcript, ChatController *chat)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/mini/UtilityWindow.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({
        {"zudiController", QVariant::fromValue(controller)},
        {"transcriptionViewModel", QVariant::fromValue(transcript)},
        {"chatController", QVariant::fromValue(chat)},
    }));
    // A failed creation logs the component's errors; a null result, or an object that is not a
    // window (deleted by the unique pointer), gives null.
    if (!object)
        qWarning() << component.errorString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window)
        return nullptr;
    // Ownership leaves the QObject pointer only after the cast succeeded, and passes to the
    // returned window pointer.
    object.release();
    window->show();
    return std::unique_ptr<QQuickWindow>(window);
}
