// Runs the Qt Quick tests of the chat views (chat-qml/, and the mini window's
// chat tab in minichat-qml/) against the backend double: the QML context
// property "session" is a call controller with the window's chat and scripted
// tools (chatrig.h), made afresh for every test.
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "chatrig.h"

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

class Session : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ZudiController *zudiController READ zudiController NOTIFY rigChanged)
    Q_PROPERTY(ChatController *chatController READ chatController NOTIFY rigChanged)
    Q_PROPERTY(TranscriptionViewModel *transcriptionViewModel READ transcriptionViewModel NOTIFY rigChanged)
    Q_PROPERTY(LocalToolManager *localToolManager READ localToolManager NOTIFY rigChanged)

public:
    ZudiController *zudiController() const { return m_rig ? m_rig->zudi.get() : nullptr; }
    ChatController *chatController() const { return m_rig ? m_rig->chat.get() : nullptr; }
    TranscriptionViewModel *transcriptionViewModel() const { return m_rig ? &m_rig->transcript : nullptr; }
    LocalToolManager *localToolManager() const { return m_rig ? m_rig->registry.get() : nullptr; }

    // A new call controller and chat, with the backend double behind them.
    Q_INVOKABLE bool fresh()
    {
        m_rig.reset();
        Q_EMIT rigChanged();
        m_rig = std::make_unique<ChatRig>();
        const bool created = m_rig->create(true);
        Q_EMIT rigChanged();
        return created;
    }
    Q_INVOKABLE void release()
    {
        m_rig.reset();
        Q_EMIT rigChanged();
    }
    Q_INVOKABLE bool startCall() { return m_rig->startCall(); }
    // The agent's next answer asks for a web search and a page scrape.
    Q_INVOKABLE bool replyWithTools() { return m_rig->replyOnce(ChatRig::toolRequest()); }
    // The agent's next answer is this text, after delayMs.
    Q_INVOKABLE bool replyWith(const QString &content, int delayMs = 0)
    {
        return m_rig->peer.command({{"cmd", "reply"},
                                    {"on", "chatMessage"},
                                    {"event", "chatResponse"},
                                    {"args", QJsonArray{QJsonObject{{"success", true},
                                                                    {"content", content},
                                                                    {"messageId", "msg-scripted"}}}},
                                    {"once", true},
                                    {"delayMs", delayMs}});
    }
    // The agent's next answer waits until answer() sends it.
    Q_INVOKABLE bool holdReply()
    {
        return m_rig->peer.command(
            {{"cmd", "reply"}, {"on", "chatMessage"}, {"event", "replyHeld"}, {"args", QJsonArray{}}, {"once", true}});
    }
    Q_INVOKABLE bool answer(const QString &content)
    {
        return m_rig->peer.command(
            {{"cmd", "emit"},
             {"event", "chatResponse"},
             {"args", QJsonArray{QJsonObject{{"success", true}, {"content", content}, {"messageId", "msg-held"}}}}});
    }
    // How often the chat asked the backend for its history.
    Q_INVOKABLE int historyRequests() const
    {
        int count = 0;
        for (const QJsonObject &event : m_rig->peer.eventsOf(QStringLiteral("received")))
            count += event.value("event").toString() == QLatin1String("getChatHistory");
        return count;
    }
    Q_INVOKABLE bool suggest()
    {
        return m_rig->peer.command(
            {{"cmd", "suggest"},
             {"suggestions", QJsonArray{QJsonObject{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                                                    {"name", "brave_web_search"},
                                                    {"reason", "Dana mentioned a competitor"},
                                                    {"parameters", QJsonObject{{"query", "Acme competitors"}}}}}}});
    }
    // Every connection is cut; the session comes back by itself.
    Q_INVOKABLE bool drop() { return m_rig->peer.command({{"cmd", "drop"}}); }
    Q_INVOKABLE bool sessionReady() const { return m_rig->zudi->socketController()->sessionReady(); }
    Q_INVOKABLE int runs(const QString &tool) const
    {
        return tool == QLatin1String("brave_web_search") ? m_rig->search->runs : m_rig->scrape->runs;
    }
    // The result blocks of the tool-results messages the backend received.
    Q_INVOKABLE QVariantList reportedResults() const
    {
        QVariantList results;
        for (const QJsonObject &event : m_rig->peer.eventsOf(QStringLiteral("tool-results")))
            results.append(event.value("results").toArray().toVariantList());
        return results;
    }

Q_SIGNALS:
    void rigChanged();

private:
    std::unique_ptr<ChatRig> m_rig;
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
    void cleanupTestCase() { m_session.reset(); }

private:
    std::unique_ptr<Session> m_session;
};

QUICK_TEST_MAIN_WITH_SETUP(chat_qml, Setup)
#include "tst_chat_qml.moc"
