// Every text, icon and control of the mini window readable in every theme: its bar
// before a call, and during one on the backend double each of its tabs with
// content (the analysis, a conversation, the action items, the insights), and
// the paused call.
// Each of them is measured again after the appearance changes while it is
// shown (ContrastStage::flip()).
#include <QtTest>

#include "../ui/minirig.h"
#include "contraststage.h"
#include "peerprocess.h"
#include "platform/console.h"
#include "requirement.h"
#include "testpaths.h"
#include "ui/mini/miniwindowframe.h"

#include <QJsonDocument>

namespace {

const QByteArray miniWindow = R"(
import Lumenquay
UtilityWindow {}
)";

QJsonObject analysis()
{
    QFile file(TestPaths::data(QStringLiteral("ui/analysis_renewal.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data analysis_renewal.json");
    return QJsonDocument::fromJson(file.readAll()).object();
}

MiniWindowFrame *frameOf(QQuickWindow *window)
{
    return qvariant_cast<QQuickItem *>(window->property("content"))->property("frame").value<MiniWindowFrame *>();
}

} // namespace

class ContrastMiniWindowTest : public QObject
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

    void miniWindow_data() { ContrastStage::appearanceRows(); }
    void miniWindow()
    {
        ContrastStage::applyRow();
        MiniCallRig rig(backend.url(), QStringLiteral("tok-valid"));
        ContrastStage stage;
        QQuickWindow *window = stage.showWindow(::miniWindow, {
            {"zudiController", QVariant::fromValue(rig.controller.get())},
            {"transcriptionViewModel", QVariant::fromValue(&rig.transcript)},
            {"chatController", QVariant::fromValue(&rig.chat)},
        });
        QVERIFY(window);
        QStringList failures = stage.checkAndFlip(QStringLiteral("mini window before a call"));

        rig.goLive();
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller->socketController()->sessionReady(), 15000);
        rig.analyse(analysis());
        rig.fillChat(6, {QStringLiteral("What did Dana say about the renewal?"),
                         QStringLiteral("Dana will renew for two years if the 12% discount holds; legal wants the "
                                        "data processing terms first (https://acme.example/legal/dpa-2025)."),
                         QStringLiteral("Draft the follow-up e-mail.")});
        for (const char *tab : {"Summary", "Chat", "Actions", "Insights"}) {
            frameOf(window)->selectTab(QLatin1String(tab));
            rig.settle();
            if (QLatin1String(tab) == QLatin1String("Chat")) {
                // The message field takes the focus when the tab opens; it is
                // measured as it stands while the window is not the active
                // one, without its focus ring.
                QQuickItem *input = findItem(window->contentItem(), QStringLiteral("miniChatInput"));
                QTRY_VERIFY(input && input->hasActiveFocus());
                input->setFocus(false);
                QVERIFY(!input->hasActiveFocus());
            }
            failures += stage.checkAndFlip(QStringLiteral("mini window, %1 tab").arg(QLatin1String(tab)));
        }

        frameOf(window)->togglePause();
        rig.settle();
        failures += stage.checkAndFlip(QStringLiteral("mini window, paused"));
        CONTRAST_VERIFY(failures);
    }
};

QTEST_MAIN(ContrastMiniWindowTest)
#include "tst_contrast_miniwindow.moc"
