#pragma once

// A call controller over the capture doubles with its backend session and
// live analysis model, the way the call page finds them; the session never
// connects (no access token), so the analysis is fed by the test.

#include "../capture/capturefakes.h"
#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "capture/audiodevicemanager.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/zudicontroller.h"
#include "memorysecretstore.h"
#include "session/socketcontroller.h"
#include "session/summarymodel.h"
#include "testpaths.h"
#include "ui/livecall/markdownexport.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

struct LiveCallRig {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
    std::shared_ptr<FakeAudioSource> source = std::make_shared<FakeAudioSource>();
    FakeDeviceList *deviceList = new FakeDeviceList;
    AudioDeviceManager devices{std::unique_ptr<AudioDeviceList>(deviceList)};
    QTemporaryDir debugDir;
    KeychainManager keychain{std::make_unique<MemorySecretStore>(), QStringLiteral("LumenquayLiveCallTest")};
    ConfigurationManager configuration{keychain};
    TranscriptionViewModel transcript;
    SummaryModel summary;
    std::unique_ptr<ZudiController> controller;

    LiveCallRig()
    {
        ZudiController::Environment env;
        env.clock = clock;
        env.audioSource = source;
        env.permissions = permissions;
        env.models = models;
        env.createSpeechContext = [](const QString &) { return std::make_shared<RecordingSpeechContext>(); };
        env.audioDevices = &devices;
        env.debugAudioDirectory = debugDir.path();
        env.backendUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        env.configuration = &configuration;
        controller = std::make_unique<ZudiController>(QStringLiteral("user-42"), &transcript, &summary, env);
        controller->socketController()->setAccount(SocketController::Account{
            // Still signed in, the backend out of reach: the call goes on offline.
            [] { return QtFuture::makeReadyFuture(std::optional<QString>()); }, [] { return true; }});
        settle();
    }
    ~LiveCallRig()
    {
        if (controller->isLive())
            controller->setIsLive(false);
        controller->waitForBackgroundWork();
        QCoreApplication::processEvents();
    }

    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            controller->waitForBackgroundWork();
        }
        QCoreApplication::processEvents();
    }

    // The export date every export of these tests carries: 6 January 2025,
    // 10:00 in Berlin, in US English.
    MarkdownExport::Stamp stamp() const
    {
        return MarkdownExport::Stamp{clock, QLocale(QLocale::English, QLocale::UnitedStates),
                                     QTimeZone(QByteArrayLiteral("Europe/Berlin"))};
    }

    // An analysis as the backend sends it ("transcriptionSummary").
    void analyse(const QJsonObject &summaryObject)
    {
        summary.handleSummaryUpdate(QJsonObject{{QStringLiteral("zudiId"), QStringLiteral("zudi-test")},
                                                {QStringLiteral("summary"), summaryObject}});
        settle();
    }
    // A transcript text as the backend sends it ("transcription").
    void hear(const QString &text)
    {
        summary.handleTranscriptionUpdate(QJsonObject{{QStringLiteral("text"), text}});
        settle();
    }

    static QJsonObject json(const QString &name)
    {
        QFile file(TestPaths::data(QStringLiteral("ui/") + name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing test data %s", qPrintable(name));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static QString text(const QString &name)
    {
        QFile file(TestPaths::data(QStringLiteral("ui/") + name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing test data %s", qPrintable(name));
        return QString::fromUtf8(file.readAll());
    }
};
