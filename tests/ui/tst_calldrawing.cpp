// Drawing during a call: the call page and the mini window draw a frame when
// something on them changes (the level meter, the clock, new text) and none
// in between. Frames are counted (the windows' frameSwapped) while speech
// arrives the way the sound server hands it over, in 20 ms blocks.
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSet>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <cmath>

#include "agent/chatcontroller.h"
#include "agent/localtoolmanager.h"
#include "livecallrig.h"
#include "minirig.h"
#include "platform/console.h"
#include "ui/chat/chatboxmodel.h"
#include "ui/livecall/zudicontrolcardmodel.h"
#include "ui/mini/miniwindowframe.h"
#include "quickitems.h"

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {
constexpr int blockMs = 20;
constexpr int rate = 48000;

// Two voices taking turns, four syllables a second: the meter's level moves
// all the time, and every three seconds a chunk goes to recognition.
class Speech
{
public:
    // A loudness of 0 sends silence.
    Speech(LiveCallRig &rig, double loudness) : m_rig(rig), m_loudness(loudness)
    {
        m_timer.setInterval(blockMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { deliver(); });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    int blocks() const { return m_blocks; }

private:
    void deliver()
    {
        const int frames = rate * blockMs / 1000;
        std::vector<float> remote(frames * 2);
        std::vector<float> local(frames * 2);
        for (int i = 0; i < frames; ++i) {
            const double t = (double(m_blocks) * frames + i) / rate;
            const double syllable = std::fabs(std::sin(2 * M_PI * 2 * t));
            const bool remoteTurn = std::fmod(t, 4.0) < 2.0;
            const float sample = float(m_loudness * syllable * std::sin(2 * M_PI * 220 * t));
            remote[2 * i] = remote[2 * i + 1] = remoteTurn ? sample : 0.0f;
            local[2 * i] = local[2 * i + 1] = remoteTurn ? 0.0f : sample;
        }
        m_rig.clock->advance(blockMs);
        m_rig.source->deliver(AudioSource::OutputType::SystemAudio, buffer(remote));
        m_rig.source->deliver(AudioSource::OutputType::Microphone, buffer(local));
        ++m_blocks;
    }
    static SampleBuffer buffer(const std::vector<float> &samples)
    {
        SampleBuffer b;
        b.data = samples.data();
        b.byteLength = int64_t(samples.size() * sizeof(float));
        return b;
    }

    LiveCallRig &m_rig;
    const double m_loudness;
    QTimer m_timer;
    int m_blocks = 0;
};

// Frames a window draws from the moment it is made.
class FrameCounter
{
public:
    explicit FrameCounter(QQuickWindow *window)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++m_frames; }, Qt::DirectConnection);
    }
    int frames() const { return m_frames; }

private:
    std::atomic<int> m_frames{0};
};

// The animations of a window that run at this moment, and its spinners that
// turn, named by where they are. A running animation keeps the window
// drawing at its full rate on a machine that draws with OpenGL, even one
// that moves a colour to the colour it already has.
QStringList runningAnimations(QQuickWindow *window)
{
    QStringList running;
    const QList<QObject *> objects = window->contentItem()->findChildren<QObject *>();
    for (QObject *object : objects) {
        const bool animation = object->inherits("QQuickAbstractAnimation");
        const bool spinner = object->inherits("QQuickBusyIndicator");
        if (!animation && !spinner)
            continue;
        if (!object->property("running").toBool())
            continue;
        if (spinner && !qobject_cast<QQuickItem *>(object)->isVisible())
            continue;
        QStringList path;
        for (QObject *o = object; o && o != window->contentItem(); o = o->parent())
            path.prepend(o->objectName().isEmpty()
                             ? QString::fromLatin1(o->metaObject()->className()).section(QLatin1String("_QML"), 0, 0)
                             : o->objectName());
        running << path.join(QLatin1Char('/'));
    }
    return running;
}

} // namespace

class CallDrawingTest : public QObject
{
    Q_OBJECT

    struct Call {
        LiveCallRig rig;
        LocalToolManager registry{rig.keychain};
        ChatController chat{rig.configuration};
        QQmlEngine engine;

        Call() { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

        std::unique_ptr<QQuickView> page()
        {
            auto view = std::make_unique<QQuickView>(&engine, nullptr);
            view->setInitialProperties({
                {"zudiController", QVariant::fromValue(rig.controller.get())},
                {"transcriptionViewModel", QVariant::fromValue(&rig.transcript)},
                {"localToolManager", QVariant::fromValue(&registry)},
                {"externalChatController", QVariant::fromValue(&chat)},
            });
            view->setResizeMode(QQuickView::SizeRootObjectToView);
            view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/livecall/ZudiControlAndTranscriptionView.qml")));
            if (!view->rootObject())
                qWarning() << view->errors();
            view->resize(1600, 1000);
            view->show();
            return view;
        }

        std::unique_ptr<QQuickWindow> miniWindow()
        {
            return drawMiniWindow(engine, rig.controller.get(), &rig.transcript, &chat);
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
    }

    // A call: each window draws what changes and no more. With speech the
    // level meter changes at most 15 times a second and the clock once; in
    // silence only the clock. A fade, a spinner or a redraw for every change
    // of the call's record would keep a window at its full rate (60 a second)
    // for as long as the call lasts.
    void call_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("miniTab");
        QTest::addColumn<double>("loudness");
        QTest::addColumn<double>("minPerSecond");
        QTest::addColumn<double>("maxPerSecond");
        // The page shows the meter and the clock: it does draw.
        QTest::newRow("call page, speech") << "page" << "" << 0.045 << 1.0 << 25.0;
        QTest::newRow("call page, silence") << "page" << "" << 0.0 << 0.5 << 3.0;
        // The mini window shows neither: only new text (and on the chat tab
        // the cursor of the field, which has the focus, blinks).
        QTest::newRow("mini window bar, speech") << "mini" << "" << 0.045 << 0.0 << 5.0;
        QTest::newRow("mini window, summary, speech") << "mini" << "Summary" << 0.045 << 0.0 << 5.0;
        QTest::newRow("mini window, chat, speech") << "mini" << "Chat" << 0.045 << 0.0 << 5.0;
        QTest::newRow("mini window, insights, speech") << "mini" << "Insights" << 0.045 << 0.0 << 5.0;
    }
    void call()
    {
        QFETCH(QString, window);
        QFETCH(QString, miniTab);
        QFETCH(double, loudness);
        QFETCH(double, minPerSecond);
        QFETCH(double, maxPerSecond);

        Call call;
        std::unique_ptr<QQuickWindow> shown;
        if (window == QLatin1String("page"))
            shown = call.page();
        else
            shown = call.miniWindow();
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        call.rig.controller->setIsLive(true);
        call.rig.settle();
        QVERIFY(call.rig.source->running);
        if (!miniTab.isEmpty()) {
            QQuickItem *tab = findItem(shown->contentItem(), QStringLiteral("miniTab:") + miniTab);
            QVERIFY(tab);
            QTest::mouseClick(shown.get(), Qt::LeftButton, {},
                              tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint());
            QTRY_VERIFY(shown->height() > 200);
        }

        Speech speech(call.rig, loudness);
        speech.start();
        // Once the window has settled into the call (the tab opened, the
        // first level shown), count.
        QTest::qWait(1000);
        FrameCounter counter(shown.get());
        QSet<QString> animated;
        QTimer look;
        look.setInterval(blockMs);
        connect(&look, &QTimer::timeout, this, [&] {
            const QStringList running = runningAnimations(shown.get());
            for (const QString &name : running)
                animated.insert(name);
        });
        look.start();
        QElapsedTimer elapsed;
        elapsed.start();
        const int blocks = speech.blocks();
        QTRY_VERIFY_WITH_TIMEOUT(speech.blocks() - blocks >= 200, 60000); // four seconds of speech
        const double seconds = elapsed.elapsed() / 1000.0;
        speech.stop();
        look.stop();

        // The speech did reach the call.
        QCOMPARE(call.rig.controller->zudiModel().audioLevel > 0, loudness > 0);
        const double perSecond = counter.frames() / seconds;
        qInfo("%s: %d frames in %.1f s (%.1f a second)", qPrintable(window), counter.frames(), seconds, perSecond);
        QVERIFY2(animated.isEmpty(),
                 qPrintable(QStringLiteral("animations ran: ") + QStringList(animated.values()).join(QLatin1String(", "))));
        QVERIFY2(perSecond >= minPerSecond, "the window drew nothing");
        QVERIFY2(perSecond <= maxPerSecond,
                 qPrintable(QStringLiteral("%1 frames a second, at most %2").arg(perSecond, 0, 'f', 1).arg(maxPerSecond)));
    }

    // The call's record changes with every level (ten times a second while
    // anyone speaks). The meter hears of it at most 15 times a second; the
    // card, the chat panel and the mini window's bar, which do not show the
    // level, hear nothing: every binding of theirs would be evaluated again,
    // and a colour fade restarted for a colour that did not change.
    void levelChangesReachOnlyTheMeter()
    {
        LiveCallRig rig;
        ChatController chat(rig.configuration);
        chat.setZudiController(rig.controller.get());
        rig.controller->setIsLive(true);
        rig.settle();
        ZudiControlCardModel card;
        card.setController(rig.controller.get());
        ChatBoxModel box;
        box.setChatController(&chat);
        box.setZudiController(rig.controller.get());
        MiniWindowFrame frame;
        frame.setZudiController(rig.controller.get());
        QSignalSpy cardChanged(&card, &ZudiControlCardModel::changed);
        QSignalSpy tilesChanged(&card, &ZudiControlCardModel::tilesChanged);
        QSignalSpy levelChanged(&card, &ZudiControlCardModel::audioLevelChanged);
        QSignalSpy boxChanged(&box, &ChatBoxModel::changed);
        QSignalSpy frameChanged(&frame, &MiniWindowFrame::callChanged);

        // A hundred levels, 200 a second: the meter's bars go between 5 and 15.
        QElapsedTimer elapsed;
        elapsed.start();
        ZudiModel record = rig.controller->zudiModel();
        for (int i = 0; i < 100; ++i) {
            record.audioLevel = i % 2 ? 0.005f : 0.015f;
            rig.controller->setZudiModel(record);
            QTest::qWait(5);
        }
        // The last level shows, once its interval is over.
        QTRY_COMPARE(card.audioLevel(), record.audioLevel);
        const double seconds = elapsed.elapsed() / 1000.0;

        QCOMPARE(cardChanged.size(), 0);
        QCOMPARE(tilesChanged.size(), 0);
        QCOMPARE(boxChanged.size(), 0);
        QCOMPARE(frameChanged.size(), 0);
        QVERIFY(levelChanged.size() >= 2);
        QVERIFY2(levelChanged.size() <= 2 + seconds * 16,
                 qPrintable(QStringLiteral("%1 levels in %2 s").arg(levelChanged.size()).arg(seconds)));

        // What the card, the panel and the bar do show still reaches them.
        record.isAudioPaused = true;
        record.isAgentModeEnabled = true;
        rig.controller->setZudiModel(record);
        QCOMPARE(cardChanged.size(), 1);
        QCOMPARE(card.liveStatusText(), QStringLiteral("Paused"));
        QCOMPARE(boxChanged.size(), 1);
        QVERIFY(box.isAgentModeOn());
        QCOMPARE(frameChanged.size(), 1);
        QVERIFY(frame.isAudioPaused());
        record.wsIsConnected = !record.wsIsConnected;
        rig.controller->setZudiModel(record);
        QCOMPARE(cardChanged.size(), 2);
        QCOMPARE(tilesChanged.size(), 2);
    }
};

QTEST_MAIN(CallDrawingTest)
#include "tst_calldrawing.moc"
