// The launch sequence, the URL hand-off to the window and the single-window rule.
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include "account/posthogservice.h"
#include "theme/thememanager.h"
#include "account/updatemanager.h"
#include "app/appdelegate.h"
#include "consolecapture.h"
#include "platform/analyticsclient.h"
#include "platform/appnotifications.h"

// Each test builds its own AppDelegate and swaps in a window-list callback, so the delegate sees
// only the windows a test hands it.
class AppDelegateTest : public QObject
{
    Q_OBJECT

    static std::unique_ptr<QWindow> window(const QString &name = {})
    {
        // Windows start hidden and are owned through unique_ptr, so they are destroyed when the
        // test returns and the delegate's callback must not outlive them.
        auto w = std::make_unique<QWindow>();
        w->setObjectName(name);
        w->resize(400, 300);
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Redirects the writable standard locations to test folders, so the shared services
        // started below do not touch the user's real settings or caches.
        QStandardPaths::setTestModeEnabled(true);
    }

    void launchSequenceRunsInOrderAndQueuesTheRest()
    {
        QStringList order;
        AppDelegate delegate;
        delegate.setLaunchSteps({
            [&] { order << "initialize analytics"; },
            [&] { order << "App Launched"; },
            [&] { order << "theme manager"; },
            [&] { order << "update manager"; },
            [&] { order << "default model"; },
        });
        delegate.setWindowList([&] {
            order << "single window";
            return QList<QWindow *>{};
        });

        // The first four steps run before this call returns; the model step and the window-list
        // call are queued and have not run yet.
        delegate.applicationDidFinishLaunching();
        // The model task and the single-window rule wait for the sequence to return.
        QCOMPARE(order, (QStringList{"initialize analytics", "App Launched", "theme manager", "update manager"}));
        // QTRY_COMPARE spins the event loop, which lets the two queued tasks run: four entries
        // become six.
        QTRY_COMPARE(order.size(), 6);
        QCOMPARE(order.mid(4), (QStringList{"default model", "single window"}));
    }

    void launchSequenceWithoutModelHookStillKeepsOneWindow()
    {
        AppDelegate delegate;
        auto first = window(), second = window();
        first->show();
        second->show();
        // An empty step list still queues the single-window rule: of two shown windows, only the
        // first in the list stays visible.
        delegate.setLaunchSteps({});
        delegate.setWindowList([&] { return QList<QWindow *>{first.get(), second.get()}; });
        delegate.applicationDidFinishLaunching();
        QTRY_VERIFY(!second->isVisible());
        QVERIFY(first->isVisible());
    }

    void standardLaunchStepsStartTheSharedServices()
    {
        qputenv("POSTHOG_API_KEY", "phc_test");
        qputenv("POSTHOG_HOST", "http://127.0.0.1:9"); // nothing is sent before 20 events

        ConsoleCapture console;
        AppDelegate delegate;
        // No setLaunchSteps call here, so the delegate runs its standard steps against the shared
        // singletons.
        delegate.setWindowList([] { return QList<QWindow *>{}; });
        delegate.applicationDidFinishLaunching();

        QVERIFY(PostHogService::shared().isInitialized());
        QCOMPARE(console.lines(), QStringList{"📊 PostHog initialized for production environment"});
        // One queued event, the launch event, is below the batch size, so nothing reaches the
        // unreachable host.
        QCOMPARE(AnalyticsClient::shared().queuedCount(), 1); // "App Launched"
        QVERIFY(UpdateManager::shared().canCheckForUpdates());
        qunsetenv("POSTHOG_API_KEY");
        qunsetenv("POSTHOG_HOST");
    }

    void openURLsPostsEachInOrderToTheMainWindow()
    {
        AppDelegate delegate;
        // The window named "main" is chosen even though it is second in the list, and its
        // minimized state is cleared.
        auto other = window("mini"), main = window("main");
        other->show();
        main->showMinimized();
        delegate.setWindowList([&] { return QList<QWindow *>{other.get(), main.get()}; });
        QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::handleURL);

        delegate.openURLs({QUrl("lumenquay://x?a=1"), QUrl("lumenquay://y")});
        QCOMPARE(posted.size(), 2);
        QCOMPARE(posted.at(0).at(0).toUrl(), QUrl("lumenquay://x?a=1"));
        QCOMPARE(posted.at(1).at(0).toUrl(), QUrl("lumenquay://y"));
        QVERIFY(!(main->windowStates() & Qt::WindowMinimized));
    }

    void openURLsFallsBackToTheFirstWindowAndDropsWithoutAny()
    {
        AppDelegate delegate;
        QList<QWindow *> windows;
        delegate.setWindowList([&] { return windows; });
        QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::handleURL);

        // With no windows the URL is dropped and no signal is emitted.
        delegate.openURLs({QUrl("lumenquay://dropped")});
        QCOMPARE(posted.size(), 0);

        auto unnamed = window();
        windows = {unnamed.get()};
        // Without a "main" window the first window takes the URL and is shown.
        delegate.openURLs({QUrl("lumenquay://taken")});
        QCOMPARE(posted.size(), 1);
        QVERIFY(unnamed->isVisible());
    }

    void reopenAnswersTrueOnlyWithoutWindows()
    {
        AppDelegate delegate;
        QList<QWindow *> windows;
        delegate.setWindowList([&] { return windows; });
        // With no windows the delegate answers true; once a window exists it shows that window and
        // answers false.
        QVERIFY(delegate.applicationShouldHandleReopen());

        auto hidden = window();
        windows = {hidden.get()};
        QVERIFY(!delegate.applicationShouldHandleReopen());
        QVERIFY(hidden->isVisible());
    }
};

QTEST_MAIN(AppDelegateTest)
#include "tst_appdelegate.moc"
