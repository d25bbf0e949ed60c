// Runs the Qt Quick tests of the live call page (livecall-qml/) with a call
// controller over the capture doubles as the QML context property "session".
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "agent/chatcontroller.h"
#include "agent/localtoolmanager.h"
#include "livecallrig.h"

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

// What the page is given by the window, for the tests to reach.
class Session : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ZudiController *zudiController READ zudiController CONSTANT)
    Q_PROPERTY(TranscriptionViewModel *transcriptionViewModel READ transcriptionViewModel CONSTANT)
    Q_PROPERTY(LocalToolManager *localToolManager READ localToolManager CONSTANT)
    Q_PROPERTY(ChatController *chatController READ chatController CONSTANT)
    Q_PROPERTY(QString screenshotFolder READ screenshotFolder CONSTANT)

public:
    Session() : registry(rig.keychain), chat(rig.configuration) {}

    ZudiController *zudiController() { return rig.controller.get(); }
    TranscriptionViewModel *transcriptionViewModel() { return &rig.transcript; }
    LocalToolManager *localToolManager() { return &registry; }
    ChatController *chatController() { return &chat; }
    QString screenshotFolder() const { return qEnvironmentVariable("LUMENQUAY_SCREENSHOT_DIR"); }

    // The backend's analysis (a file of tests/data/ui) and transcript lines.
    Q_INVOKABLE void analyse(const QString &name) { rig.analyse(LiveCallRig::json(name)); }
    Q_INVOKABLE void say(const QString &speaker, const QString &text)
    {
        rig.transcript.handleTranscription(QVariantMap{
            {QStringLiteral("isPartial"), false},
            {QStringLiteral("segments"),
             QVariantList{QVariantMap{{QStringLiteral("speaker"), speaker}, {QStringLiteral("text"), text}}}}});
        rig.hear(text);
    }

    // Recognition stalls on the chunk in progress while `chunks` more of 10 s
    // are cut: the audio piles up behind it until the call ends.
    Q_INVOKABLE bool fallBehind(int chunks)
    {
        rig.settle(); // the call's speech model is in
        auto context = std::dynamic_pointer_cast<RecordingSpeechContext>(rig.controller->whisperContext());
        if (!context)
            return false;
        // Permits left by the end of an earlier stall would let the chunks through.
        stall.tryAcquire(stall.available());
        context->entered.tryAcquire(context->entered.available());
        context->runGate = &stall;
        const std::vector<float> tenSeconds(160000, 0.1f);
        rig.controller->processAudioBuffers(tenSeconds, {});
        if (!context->entered.tryAcquire(1, 5000))
            return false;
        for (int i = 0; i < chunks; ++i)
            rig.controller->processAudioBuffers(tenSeconds, {});
        return true;
    }

    // Ends a call a test left running, so that every test starts from none.
    Q_INVOKABLE void reset()
    {
        stall.release(1000);
        if (rig.controller->isLive())
            rig.controller->setIsLive(false);
        if (rig.controller->zudiModel().isAudioPaused)
            rig.controller->togglePause();
        rig.settle();
    }

    LiveCallRig rig;
    LocalToolManager registry;
    ChatController chat;
    QSemaphore stall;
};

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (!m_session)
            m_session = std::make_unique<Session>();
        engine->rootContext()->setContextProperty(QStringLiteral("session"), m_session.get());
    }
    void cleanupTestCase()
    {
        m_session->reset();
        m_session.reset();
    }

private:
    std::unique_ptr<Session> m_session;
};

QUICK_TEST_MAIN_WITH_SETUP(livecall_qml, Setup)
#include "tst_livecall_qml.moc"
