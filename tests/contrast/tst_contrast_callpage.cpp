// Every text, icon and control of the call page readable in every theme:
// before a call, during one fed by the backend double (transcript, analysis,
// a conversation with a tool request, its results and an agent suggestion),
// a long result in the reader, paused, and the end-call confirmation; its six
// tabs are in tst_contrast_calltabs.
// Each of them is measured again after the appearance changes while it is
// shown (ContrastStage::flip()).
#include <QtTest>

#include "contrastcall.h"
#include "peerprocess.h"
#include "platform/console.h"
#include "requirement.h"

using namespace ContrastCall;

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
        QVERIFY(stage.show(ContrastCall::callPage, call.pageProperties()));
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
