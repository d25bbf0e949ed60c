// Every text, icon and control of the call page's six tabs readable in every
// theme, during a call fed by the backend double (transcript, analysis and a
// conversation with a tool request).
// Each of them is measured again after the appearance changes while it is
// shown (ContrastStage::flip()).
#include <QtTest>

#include "contrastcall.h"
#include "peerprocess.h"
#include "platform/console.h"
#include "requirement.h"

using namespace ContrastCall;

class ContrastCallTabsTest : public QObject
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

    void callTabs_data() { ContrastStage::appearanceRows(); }
    void callTabs()
    {
        ContrastStage::applyRow();
        Call call(backend.url());
        ContrastStage stage;
        QVERIFY(stage.show(ContrastCall::callPage, call.pageProperties()));
        QVERIFY(call.start());
        call.fill();

        QStringList failures;
        for (const char *tab : {"Transcript", "Actions", "Comments", "Topics", "Insights", "Summary"}) {
            click(stage, QStringLiteral("tab:") + QLatin1String(tab));
            call.rig.settle();
            failures += stage.checkAndFlip(QStringLiteral("call page, %1 tab").arg(QLatin1String(tab)));
        }
        CONTRAST_VERIFY(failures);
    }
};

QTEST_MAIN(ContrastCallTabsTest)
#include "tst_contrast_calltabs.moc"
