// The session container: the objects of one signed-in session, wired once to
// the tool registry, the remote-server service and the configuration manager,
// and gone at sign-out so that the next sign-in starts clean.
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "../capture/capturefakes.h"
#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "agent/emptyremotetoolservice.h"
#include "agent/localtoolmanager.h"
#include "capture/audiodevicemanager.h"
#include "platform/libsecretstore.h"
#include "history/userzudidata.h"
#include "history/zudihistorycache.h"
#include "ui/main/zudicontrolcontainer.h"

namespace {
// A remote-server service that counts how often the registry reads its tools.
class CountingMCPService : public EmptyRemoteToolService
{
public:
    // Mutable so that the const override below can count each call.
    mutable int reads = 0;
    // Always hands back an empty list, so a registry wired to this service gets no remote tools.
    // This is why setUpRunsOncePerContainer expects no "mcp_" entry in the tool configuration.
    QList<std::shared_ptr<LocalTool>> remoteTools() const override
    {
        ++reads;
        return {};
    }
};

// Holds the shared dependencies that containers are built from. Member order matters. deviceList
// exists before devices takes ownership of it, and keychain before configuration, which is built
// from it. Containers made here capture this Rig in their factories, so each test declares them
// after the Rig so that they are destroyed first.
struct Rig {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
    // Raw pointer to the fake list; devices owns and frees it.
    FakeDeviceList *deviceList = new FakeDeviceList;
    AudioDeviceManager devices{std::unique_ptr<AudioDeviceList>(deviceList)};
    // Both temporary directories are removed together with the Rig, so cache and debug files never
    // outlive one test.
    QTemporaryDir debugDir;
    QTemporaryDir historyDir;
    KeychainManager keychain{std::make_unique<LibsecretStore>(), QStringLiteral("LumenquayContainerTest")};
    ConfigurationManager configuration{keychain};
    // QPointer entries turn null when a container deletes its service. signOutAndSignInStartClean
    // reads this to see that the first session's service is gone.
    QList<QPointer<CountingMCPService>> services;

    // Builds a container for userId. The id is set before componentComplete, and that first id is
    // the one the session keeps: sessionObjectsBelongTogether shows that a later setUserId and
    // createSession change neither the controller nor the id.
    std::unique_ptr<ZudiControlContainer> container(const QString &userId)
    {
        ZudiControlContainer::Factory factory;
        // Each controller gets a fresh FakeAudioSource but shares the Rig's clock, permissions and
        // models. That sharing lets a test move the controller's time through rig.clock->advance.
        factory.zudiController = [this](const QString &id, TranscriptionViewModel *transcript, SummaryModel *summary) {
            ZudiController::Environment env;
            env.clock = clock;
            env.audioSource = std::make_shared<FakeAudioSource>();
            env.permissions = permissions;
            env.models = models;
            // Every speech context is a RecordingSpeechContext, whatever name is asked for.
            env.createSpeechContext = [](const QString &) { return std::make_shared<RecordingSpeechContext>(); };
            env.audioDevices = &devices;
            env.debugAudioDirectory = debugDir.path();
            return std::make_unique<ZudiController>(id, transcript, summary, env);
        };
        // Records each service before handing over ownership, so two containers leave two entries.
        factory.mcpService = [this] {
            auto service = std::make_unique<CountingMCPService>();
            services.append(service.get());
            return service;
        };
        // One cache per user id, all under historyDir; historyCacheEndsWithTheSignIn shows that
        // two users get different file paths.
        factory.historyCache = [this](const QString &id) {
            return std::make_unique<ZudiHistoryCache>(id, historyDir.path());
        };
        auto made = std::make_unique<ZudiControlContainer>(factory, configuration);
        made->setUserId(userId);
        made->componentComplete();
        return made;
    }
};
} // namespace

class ZudiControlContainerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at test locations, and the empty console sink swallows the
    // program's log output.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
    }

    void sessionObjectsBelongTogether()
    {
        Rig rig;
        auto container = rig.container(QStringLiteral("user-42"));
        QVERIFY(container->hasSession());
        QCOMPARE(container->zudiController()->zudiModel().userId, QStringLiteral("user-42"));
        QCOMPARE(container->zudiController()->transcriptionViewModel(), container->transcriptionViewModel());
        QVERIFY(container->mcpService());
        QVERIFY(container->localToolManager());
        // The session's registry holds the eighteen service tools.
        QStringList builtIn;
        // Collects the built-in identifiers and sorts them so they compare equal to the registry's
        // key list.
        for (const auto &[identifier, integration] : LocalToolManager::toolIntegrationMap())
            builtIn.append(identifier);
        builtIn.sort();
        QCOMPARE(container->localToolManager()->tools().keys(), builtIn);
        // A later user id does not make a second session.
        ZudiController *controller = container->zudiController();
        // After a session exists, a new user id followed by another createSession leaves the
        // controller and the user id as they were.
        container->setUserId(QStringLiteral("someone-else"));
        container->createSession();
        QCOMPARE(container->zudiController(), controller);
        QCOMPARE(container->userId(), QStringLiteral("user-42"));
    }

    // Rows: a single appearance; two appearances before the queued set-up runs; one appearance,
    // then two more after it has run. Every row must end with exactly one servicesSetUp.
    void setUpRunsOncePerContainer_data()
    {
        QTest::addColumn<int>("appearancesBeforeSetUp");
        QTest::addColumn<int>("appearancesAfterSetUp");
        QTest::newRow("one appearance") << 1 << 0;
        QTest::newRow("second appearance before the set-up ran") << 2 << 0;
        QTest::newRow("appearing again later") << 1 << 2;
    }
    // handleAppear sets the flag at once but defers the set-up itself. Right after the calls, no
    // signal has fired and configuration has no registry. QTRY_COMPARE spins the event loop until
    // the set-up runs, and qWait(20) gives any second set-up the chance to show up.
    void setUpRunsOncePerContainer()
    {
        QFETCH(int, appearancesBeforeSetUp);
        QFETCH(int, appearancesAfterSetUp);
        Rig rig;
        auto container = rig.container(QStringLiteral("user-42"));
        QSignalSpy setUp(container.get(), &ZudiControlContainer::servicesSetUp);
        QSignalSpy toolConfigurations(&rig.configuration, &ConfigurationManager::toolConfigChanged);

        for (int i = 0; i < appearancesBeforeSetUp; ++i)
            container->handleAppear();
        QVERIFY2(container->hasSetupServices(), "the flag is set before the set-up runs");
        QCOMPARE(setUp.size(), 0);
        QCOMPARE(rig.configuration.localToolManager(), nullptr);
        QTRY_COMPARE(setUp.size(), 1);
        for (int i = 0; i < appearancesAfterSetUp; ++i)
            container->handleAppear();
        QTest::qWait(20);
        QCOMPARE(setUp.size(), 1);

        // After set-up, the registry is wired to the container's own service and handed to
        // configuration, and toolConfigChanged fired once. Its first argument names no "mcp_" tool
        // because CountingMCPService lists none.
        QCOMPARE(container->localToolManager()->mcpService(), container->mcpService());
        QCOMPARE(rig.configuration.localToolManager(), container->localToolManager());
        QCOMPARE(toolConfigurations.size(), 1);
        QVERIFY2(!toolConfigurations.at(0).at(0).toString().contains(QLatin1String("mcp_")),
                 "no remote server is connected");
    }

    // Deleting a container must delete every session object and clear the registry from
    // configuration. A second container then starts from a new user, an empty transcript and a
    // registry with no service until it appears.
    void signOutAndSignInStartClean()
    {
        Rig rig;
        auto first = rig.container(QStringLiteral("user-1"));
        first->handleAppear();
        QTRY_COMPARE(rig.configuration.localToolManager(), first->localToolManager());
        QPointer<LocalToolManager> oldRegistry = first->localToolManager();
        QPointer<RemoteToolService> oldService = first->mcpService();
        QPointer<ZudiController> oldController = first->zudiController();
        QPointer<TranscriptionViewModel> oldTranscript = first->transcriptionViewModel();

        // Destroying the container stands for sign-out; every QPointer taken above must now be
        // null.
        first.reset(); // sign-out
        QVERIFY(!oldRegistry);
        QVERIFY(!oldService);
        QVERIFY(!oldController);
        QVERIFY(!oldTranscript);
        QCOMPARE(rig.configuration.localToolManager(), nullptr);

        auto second = rig.container(QStringLiteral("user-2"));
        QCOMPARE(second->zudiController()->zudiModel().userId, QStringLiteral("user-2"));
        QVERIFY(second->transcriptionViewModel()->speakerSegments().isEmpty());
        // Until handleAppear runs the set-up, the new registry has no service.
        QCOMPARE(second->localToolManager()->mcpService(), nullptr);
        second->handleAppear();
        QTRY_COMPARE(rig.configuration.localToolManager(), second->localToolManager());
        QCOMPARE(second->localToolManager()->mcpService(), second->mcpService());
        // Each container made one service, and the first was deleted with its container.
        QCOMPARE(rig.services.size(), 2);
        QVERIFY(!rig.services.constFirst());
    }

    // The call-history cache is the session user's; signing out (the user id
    // leaving) deletes it at once, while quitting leaves a valid one in place.
    void historyCacheEndsWithTheSignIn()
    {
        Rig rig;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto container = rig.container(QStringLiteral("user-1"));
        ZudiHistoryCache *cache = container->historyCache();
        QVERIFY(cache);
        QVERIFY(cache->file()->write(cache->file()->nextSequence(), "[]", now.addSecs(300), now));
        QVERIFY(QFileInfo::exists(cache->file()->path()));
        QSignalSpy ended(cache, &ZudiHistoryCache::sessionEnded);

        // An empty user id ends the session synchronously: sessionEnded fires once, the file is
        // deleted and any later write is refused.
        container->setUserId(QString());
        QCOMPARE(ended.size(), 1);
        QVERIFY(!QFileInfo::exists(cache->file()->path()));
        QVERIFY(!cache->file()->write(cache->file()->nextSequence(), "[]", now.addSecs(300), now));

        auto next = rig.container(QStringLiteral("user-2"));
        QVERIFY(next->historyCache()->file()->path() != cache->file()->path());
        QVERIFY(next->historyCache()->file()->write(1, "[]", now.addSecs(300), now));
        const QString kept = next->historyCache()->file()->path();
        // Destroying a container that still has a user, unlike clearing the id, leaves the cache
        // file on disk.
        next.reset(); // quitting while signed in
        QVERIFY(QFileInfo::exists(kept));
    }

    // What the user left on the call page belongs to the call: it outlives
    // the page and goes when the next call starts. The end of a call makes
    // the call history stale.
    void callsClearTheDraftsAndStaleTheHistory()
    {
        Rig rig;
        auto container = rig.container(QStringLiteral("user-1"));
        LiveCallDrafts *drafts = container->callDrafts();
        QVERIFY(drafts);
        ZudiController *controller = container->zudiController();
        // Each setIsLive is followed by waitForBackgroundWork so that the start or end of the call
        // has been handled before the checks.
        controller->setIsLive(true);
        controller->waitForBackgroundWork();

        // Leaves one added comment, a second form open with unsent text, chat text and a kept chat
        // place of 3, so that the next call has each of these to clear.
        drafts->comments()->openForm();
        drafts->comments()->setNewComment(QStringLiteral("Ask about the two-year term"));
        QVERIFY(drafts->comments()->addComment());
        drafts->comments()->openForm();
        drafts->comments()->setNewComment(QStringLiteral("Half a no"));
        drafts->setChatText(QStringLiteral("What did Dana"));
        drafts->chatPlace()->keep(3);
        QVERIFY(!container->historyCache()->isStale());

        controller->setIsLive(false);
        controller->waitForBackgroundWork();
        QVERIFY(container->historyCache()->isStale());
        // Still there after the call, to be read.
        QCOMPARE(drafts->comments()->count(), 1);
        QCOMPARE(drafts->chatText(), QStringLiteral("What did Dana"));

        // Starting the next call clears everything: no comments, empty and closed form, empty
        // chat, and a chat place back to following the newest.
        controller->setIsLive(true);
        controller->waitForBackgroundWork();
        QCOMPARE(drafts->comments()->count(), 0);
        QVERIFY(drafts->comments()->newComment().isEmpty());
        QVERIFY(!drafts->comments()->isAddingComment());
        QVERIFY(drafts->chatText().isEmpty());
        QVERIFY(drafts->chatPlace()->followsNewest());
        // Ends the call so that no live call is left when the Rig goes.
        controller->setIsLive(false);
        controller->waitForBackgroundWork();
    }

    // The history waits for the call just ended by the id its session
    // received, or by its start when no session confirmed it; a call never
    // takes the id of the one before.
    void theEndedCallReachesTheHistory()
    {
        Rig rig;
        auto container = rig.container(QStringLiteral("user-1"));
        ZudiController *controller = container->zudiController();
        ZudiHistoryCache *cache = container->historyCache();
        // A list without the call counts a retry, which is never waited for here.
        cache->setListingRetries({std::chrono::hours(1)});
        // Builds a one-entry list whose entry has the given id and its creation time in ISO form
        // with milliseconds.
        const auto listed = [](const QString &id, const QDateTime &created) {
            UserZudiData call;
            call.id = id;
            call.createdAt = created.toString(Qt::ISODateWithMs);
            return QList<UserZudiData>{call};
        };

        controller->setIsLive(true);
        controller->waitForBackgroundWork();
        const QDateTime firstStart = rig.clock->now();
        ZudiModel session = controller->zudiModel();
        // Gives the first call a confirmed id, as if its session had received it.
        session.wsConnectionId = QStringLiteral("zudi-first");
        controller->applySessionState(session, SocketController::SessionField::ConnectionId);
        // Five minutes of call time, moved on the shared fake clock.
        rig.clock->advance(5 * 60 * 1000);
        controller->setIsLive(false);
        controller->waitForBackgroundWork();
        QVERIFY(cache->isStale());
        // Same start time but another id: noteList returns true (a retry) and the history stays
        // stale, because a call with a confirmed id is matched by that id only.
        QVERIFY(cache->noteList(cache->staleMark(), listed(QStringLiteral("zudi-other"), firstStart)));
        QVERIFY(cache->isStale());
        // The confirmed id matches, so noteList returns false and the history is fresh.
        QVERIFY(!cache->noteList(cache->staleMark(), listed(QStringLiteral("zudi-first"), firstStart)));
        QVERIFY(!cache->isStale());

        rig.clock->advance(10 * 60 * 1000);
        // The second call never receives an id, so it can be matched only by its start time.
        controller->setIsLive(true);
        controller->waitForBackgroundWork();
        const QDateTime secondStart = rig.clock->now();
        rig.clock->advance(60 * 1000);
        controller->setIsLive(false);
        controller->waitForBackgroundWork();
        QVERIFY(cache->isStale());
        // The first call's id must not satisfy the second call.
        QVERIFY(cache->noteList(cache->staleMark(), listed(QStringLiteral("zudi-first"), firstStart)));
        QVERIFY(cache->isStale());
        // A different id with the second call's start time matches, since no id was confirmed.
        QVERIFY(!cache->noteList(cache->staleMark(), listed(QStringLiteral("call-2"), secondStart)));
        QVERIFY(!cache->isStale());
    }

    // A container destroyed after appearing, but before its deferred set-up ran, must never hand a
    // registry to configuration, even once the event loop has run.
    void containerGoneBeforeItsSetUpRan()
    {
        Rig rig;
        auto container = rig.container(QStringLiteral("user-1"));
        container->handleAppear();
        container.reset();
        QTest::qWait(20);
        QCOMPARE(rig.configuration.localToolManager(), nullptr);
    }
};

QTEST_MAIN(ZudiControlContainerTest)
#include "tst_zudicontrolcontainer.moc"
