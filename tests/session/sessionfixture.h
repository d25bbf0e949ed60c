#pragma once

// A call controller over the capture doubles, linked to a live analysis model
// and to the backend double tests/peers/socketio-session.js.

#include "../capture/capturefakes.h"
#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "capture/audiodevicemanager.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/zudicontroller.h"
#include "peerprocess.h"
#include "platform/libsecretstore.h"
#include "session/socketcontroller.h"
#include "session/summarymodel.h"
#include "testpaths.h"

#include <QFile>
#include <QPromise>
#include <QtTest>
#include <deque>
#include <memory>

// How long a test waits for the double: a round trip takes milliseconds, but
// a loaded machine can hold a Node process back for seconds.
constexpr int peerWaitMs = 15000;

// The account as the session sees it: a token handed out at once, or held
// back until the test releases it. Without a token, `signedIn` tells a
// backend that could not judge it (true) from a session that has ended.
struct TestAccount {
    std::optional<QString> token = QStringLiteral("tok-valid");
    std::deque<std::optional<QString>> nextTokens; // handed out first, one per request
    bool signedIn = true;
    bool holdTokens = false;
    std::deque<std::unique_ptr<QPromise<std::optional<QString>>>> pending;
    int tokenRequests = 0;

    SocketController::Account account()
    {
        return SocketController::Account{
            [this] {
                ++tokenRequests;
                if (!nextTokens.empty()) {
                    const std::optional<QString> next = nextTokens.front();
                    nextTokens.pop_front();
                    return QtFuture::makeReadyFuture(next);
                }
                if (!holdTokens)
                    return QtFuture::makeReadyFuture(token);
                auto promise = std::make_unique<QPromise<std::optional<QString>>>();
                promise->start();
                QFuture<std::optional<QString>> future = promise->future();
                pending.push_back(std::move(promise));
                return future;
            },
            [this] { return signedIn; }};
    }
    // Answers the request made `index` requests ago (0: the oldest held).
    void release(size_t index, const std::optional<QString> &value)
    {
        QPromise<std::optional<QString>> &promise = *pending.at(index);
        promise.addResult(value);
        promise.finish();
    }
};

inline QJsonObject sessionData(const QString &name)
{
    QFile file(TestPaths::data(QStringLiteral("session/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The events the double received from the client, by name.
inline QList<QJsonObject> received(PeerProcess &peer, const QString &event)
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : peer.eventsOf(QStringLiteral("received"))) {
        if (e.value(QStringLiteral("event")).toString() == event)
            out.append(e);
    }
    return out;
}

inline QJsonObject emitCommand(const QString &event, const QJsonArray &args = {})
{
    return QJsonObject{{"cmd", "emit"}, {"event", event}, {"args", args}};
}

struct SessionRig {
    PeerProcess peer;
    TestAccount account;

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeAudioSource> source = std::make_shared<FakeAudioSource>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
    std::shared_ptr<RecordingSpeechContext> context = std::make_shared<RecordingSpeechContext>();
    FakeDeviceList *deviceList = new FakeDeviceList;
    AudioDeviceManager devices{std::unique_ptr<AudioDeviceList>(deviceList)};
    QTemporaryDir debugDir;
    KeychainManager keychain{std::make_unique<LibsecretStore>(), QStringLiteral("LumenquaySessionTest")};
    std::unique_ptr<ConfigurationManager> configuration;

    TranscriptionViewModel transcript;
    SummaryModel summary;
    std::unique_ptr<ZudiController> controller;

    bool startPeer(const QStringList &environment = {})
    {
        return peer.start(QStringLiteral("socketio-session.js"), {}, 0, environment);
    }

    // The controller, its backend session on the double (or on `backendUrl`).
    void create(const std::optional<QUrl> &backendUrl = std::nullopt)
    {
        keychain.deleteAllAPIKeys();
        configuration = std::make_unique<ConfigurationManager>(keychain);
        ZudiController::Environment env;
        env.clock = clock;
        env.audioSource = source;
        env.permissions = permissions;
        env.models = models;
        env.createSpeechContext = [this](const QString &) -> std::shared_ptr<SpeechContext> { return context; };
        env.audioDevices = &devices;
        env.debugAudioDirectory = debugDir.path();
        env.backendUrl = backendUrl.value_or(peer.url());
        env.configuration = configuration.get();
        controller = std::make_unique<ZudiController>(QStringLiteral("user-42"), &transcript, &summary, env);
        if (SocketController *socket = controller->socketController())
            socket->setAccount(account.account());
        settle();
    }

    SocketController *socket() const { return controller->socketController(); }

    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            controller->waitForBackgroundWork();
        }
        QCoreApplication::processEvents();
    }

    // A live call whose session the double confirmed.
    bool startReadyCall()
    {
        controller->setIsLive(true);
        return QTest::qWaitFor([this] { return socket()->sessionReady(); }, peerWaitMs);
    }
};
