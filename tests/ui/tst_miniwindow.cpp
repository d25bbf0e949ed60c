// The mini window's manager, placement and frame, and its analysis tabs:
// where the window goes and what it remembers, showing, hiding and closing
// with their lines and events, the bar's tabs and controls, and what the
// summary, actions and insights tabs show.
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include "analyticsrecorder.h"
#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "minirig.h"
#include "platform/appnotifications.h"
#include "ui/mini/miniactionsmodel.h"
#include "ui/mini/miniinsightsmodel.h"
#include "ui/mini/minisummarymodel.h"
#include "ui/mini/miniwindowframe.h"
#include "ui/mini/utilitywindowmanager.h"
#include "ui/mini/utilitywindowplacement.h"
#include "account/utilitywindowsettings.h"

using namespace UtilityWindowPlacement;
using Screens = QList<QRect>;

namespace {
// A 1440 x 900 screen under a 25-high top panel.
const QRect laptop(0, 25, 1440, 875);
// A second monitor to its right.
const QRect monitor(1440, 0, 1920, 1080);
// Tests the utility window in three parts. UtilityWindowPlacement works out where a window of a
// given size goes on a list of screen rectangles and whether it was kept, clamped, defaulted or
// given the fallback. UtilityWindowManager creates, shows, hides and closes one window through an
// injected screen source and window factory, logs each step, stores the position in QSettings and
// records a close event with AnalyticsRecorder. The frame and the summary, actions and insights
// models are driven through MiniCallRig and read through their properties. Each test starts with
// no stored position and no recorded events. bar is the collapsed window, windowWidth by
// barHeight.
const QSize bar(windowWidth, barHeight);

// Gives "point 1" to "point n"; n of 0 gives an empty list.
QStringList keyPoints(int n)
{
    QStringList points;
    for (int i = 1; i <= n; ++i)
        points << QStringLiteral("point %1").arg(i);
    return points;
}

// Builds an analysis object with every field the tabs read. Only the key points, actions,
// sentiment, confidence and speaker count vary; the score is fixed at 0.3.
QJsonObject analysis(const QStringList &points, const QJsonArray &actions, const QString &sentiment,
                     double confidence, int speakers)
{
    QJsonArray speakerList;
    for (int i = 0; i < speakers; ++i)
        speakerList.append(QJsonObject{{"name", QStringLiteral("Speaker %1").arg(i + 1)}, {"mainContributions", QJsonArray()}});
    return QJsonObject{{"overview", "A call"},
                       {"keyPoints", QJsonArray::fromStringList(points)},
                       {"speakers", speakerList},
                       {"actionItems", actions},
                       {"topics", QJsonArray()},
                       {"sentiment", QJsonObject{{"overall", sentiment}, {"score", 0.3}}},
                       {"duration", "5 min"},
                       {"confidence", confidence}};
}

// Each priority becomes one item, numbered "task 1" onward in the given order, so a row's
// description tells which input it came from.
QJsonArray actionItems(const QStringList &priorities)
{
    QJsonArray items;
    int i = 0;
    for (const QString &priority : priorities)
        items.append(QJsonObject{{"description", QStringLiteral("task %1").arg(++i)},
                                 {"assignee", "Lee"},
                                 {"priority", priority},
                                 {"deadline", "Friday"}});
    return items;
}

// True only when the whole rectangle lies inside one screen; a window spread across two screens
// fails even if each part is on a screen.
bool fullyOnScreen(const QPoint &position, const QSize &size, const Screens &screens)
{
    for (const QRect &screen : screens) {
        if (screen.contains(QRect(position, size)))
            return true;
    }
    return false;
}
} // namespace

class MiniWindowTest : public QObject
{
    Q_OBJECT

    AnalyticsRecorder *analytics = nullptr;

    // A manager over plain windows and the given screens.
    std::unique_ptr<UtilityWindowManager> manager(const Screens &screens, int *made = nullptr)
    {
        // Each manager gets the shared analytics service, so events from all tests land in the one
        // recorder.
        auto result = std::make_unique<UtilityWindowManager>(analytics->service);
        // The screen list is copied into the source, so it stays fixed for this manager.
        result->setScreenSource([screens] { return screens; });
        // The factory ignores its controllers, which is why tests pass nullptrs, and counts the
        // windows it makes when given a counter.
        result->setWindowFactory([made](ZudiController *, TranscriptionViewModel *, ChatController *) {
            if (made)
                ++*made;
            auto *window = new QWindow;
            // Sized as the collapsed bar, so placement works with bar.
            window->resize(windowWidth, barHeight);
            return window;
        });
        return result;
    }

    static std::optional<QPoint> stored()
    {
        // The position is stored as floating point and rounded here so it compares with QPoint.
        const std::optional<QPointF> position = UtilityWindowSettings::savedPosition();
        return position ? std::optional<QPoint>(position->toPoint()) : std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Created once and deleted in cleanupTestCase, so every manager built here shares it.
        analytics = new AnalyticsRecorder;
    }
    void cleanupTestCase() { delete analytics; }
    void init()
    {
        // Each test starts as a fresh install with no stored position.
        QSettings().remove(QLatin1String(UtilityWindowSettings::positionKey));
        // Drops events left over from the previous test.
        analytics->take();
    }

    // The window's default places are given from the bottom-left, y upwards:
    // on a 900-high screen with a 25-high panel the default origin
    // (maxX - 470, maxY - 100) is (970, 775), whose 60-high window has its
    // top-left corner at (970, 900 - 775 - 60).
    void bottomLeftConversion_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("rightInset");
        QTest::addColumn<int>("topInset");
        QTest::addColumn<int>("height");
        QTest::addColumn<QPoint>("topLeft");
        // Every row works out as x = available right edge minus rightInset, and top y = available
        // top plus topInset minus height. For the laptop: 1440 − 470 = 970 and 25 + 100 − 60 = 65.
        QTest::newRow("the default on a laptop") << laptop << 470 << 100 << 60 << QPoint(970, 65);
        // The same inset with an 80-high window: 25 + 100 − 80 = 45, so the bottom edge stays put
        // and the top moves up.
        QTest::newRow("a taller window grows downwards from the same bottom")
            << laptop << 470 << 100 << 80 << QPoint(970, 45);
        // The monitor starts at x 1440 and y 0: 1440 + 1920 − 470 = 2890, and 0 + 100 − 60 = 40.
        QTest::newRow("a monitor right of the primary") << monitor << 470 << 100 << 60 << QPoint(2890, 40);
        // 1440 − 320 = 1120 and 25 + 80 − 60 = 45.
        QTest::newRow("the settings' reset, 80 below the top") << laptop << 320 << 80 << 60 << QPoint(1120, 45);
    }
    void bottomLeftConversion()
    {
        QFETCH(QRect, available);
        QFETCH(int, rightInset);
        QFETCH(int, topInset);
        QFETCH(int, height);
        QFETCH(QPoint, topLeft);
        QCOMPARE(fromBottomLeft(available, rightInset, topInset, height), topLeft);
    }

    void placement_data()
    {
        QTest::addColumn<Screens>("screens");
        QTest::addColumn<std::optional<QPoint>>("position");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("placed");
        QTest::addColumn<int>("outcome");
        // Outcomes go into the table as ints, since the enum is compared through int below.
        const auto kept = int(Outcome::Kept);
        // With nothing stored the default is used but reported as Kept, which is why the first
        // show writes nothing.
        QTest::newRow("nothing stored: the default counts as stored")
            << Screens{laptop} << std::optional<QPoint>() << bar << QPoint(970, 65) << kept;
        QTest::newRow("stored and fully on screen")
            << Screens{laptop} << std::optional<QPoint>(QPoint(40, 300)) << bar << QPoint(40, 300) << kept;
        // x 1430 would leave all but 10 of the 450 width off screen; it is clamped to 1440 − 450 =
        // 990.
        QTest::newRow("10 in from the right edge: moved fully on")
            << Screens{laptop} << std::optional<QPoint>(QPoint(1430, 300)) << bar << QPoint(990, 300)
            << int(Outcome::Clamped);
        // y 0 is above the 25-high panel, so it is moved down to the available top.
        QTest::newRow("above the top panel")
            << Screens{laptop} << std::optional<QPoint>(QPoint(500, 0)) << bar << QPoint(500, 25)
            << int(Outcome::Clamped);
        QTest::newRow("on a monitor that is still there")
            << Screens{laptop, monitor} << std::optional<QPoint>(QPoint(2000, 500)) << bar << QPoint(2000, 500)
            << kept;
        // At x 1300, 140 of the width is on the laptop and 310 on the monitor, so it moves to the
        // monitor's left edge, 1440.
        QTest::newRow("across two monitors: onto the one holding more of it")
            << Screens{laptop, monitor} << std::optional<QPoint>(QPoint(1300, 500)) << bar << QPoint(1440, 500)
            << int(Outcome::Clamped);
        // A stored point on no remaining screen gets the default and the Default outcome instead
        // of a clamp.
        QTest::newRow("on a monitor since unplugged")
            << Screens{laptop} << std::optional<QPoint>(QPoint(2000, 500)) << bar << QPoint(970, 65)
            << int(Outcome::Default);
        // Bottom 900 minus height 520 puts the top at 380.
        QTest::newRow("an expanded window low on the screen")
            << Screens{laptop} << std::optional<QPoint>(QPoint(100, 700)) << QSize(450, 520) << QPoint(100, 380)
            << int(Outcome::Clamped);
        // A 520-high window on a 400-high screen cannot fit, so its top goes to the screen's top,
        // 0.
        QTest::newRow("a window taller than the screen: its top on screen")
            << Screens{QRect(0, 0, 800, 400)} << std::optional<QPoint>(QPoint(10, 50)) << QSize(450, 520)
            << QPoint(10, 0) << int(Outcome::Clamped);
        // With no screen at all, any stored point gives the fixed fallback (100, 100).
        QTest::newRow("no screen at all")
            << Screens{} << std::optional<QPoint>(QPoint(40, 300)) << bar << QPoint(100, 100)
            << int(Outcome::Fallback);
    }
    void placement()
    {
        QFETCH(Screens, screens);
        QFETCH(std::optional<QPoint>, position);
        QFETCH(QSize, size);
        QFETCH(QPoint, placed);
        QFETCH(int, outcome);
        const Placement result = place(position, size, screens);
        QCOMPARE(result.position, placed);
        QCOMPARE(int(result.outcome), outcome);
        // Full containment is checked only when there is a screen and the window is no taller than
        // the first one, the cases where fitting is possible.
        if (!screens.isEmpty() && size.height() <= screens.first().height())
            QVERIFY(fullyOnScreen(result.position, size, screens));
    }

    // "Reset Position" keeps the whole 450-wide window on the screen; 320 in
    // from the right edge would leave 130 of it off.
    void resetPositionKeepsTheWindowOnScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("reset");
        // x = 1440 − 450 − 20 = 970 keeps the whole bar on, and y is 25 + 80 − 60 = 45 as in the
        // 80-inset row above.
        QTest::newRow("laptop") << laptop << QPoint(970, 45);
        // 1440 + 1920 − 470 = 2890 and 0 + 80 − 60 = 20.
        QTest::newRow("a monitor right of the primary") << monitor << QPoint(2890, 20);
        // A 400-wide area cannot hold the 450-wide bar, so x goes to the area's left edge, 0.
        QTest::newRow("narrower than the window") << QRect(0, 0, 400, 300) << QPoint(0, 20);
    }
    void resetPositionKeepsTheWindowOnScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, reset);
        QCOMPARE(resetPosition(available, bar), reset);
        // The 320 inset would put the laptop's bar from 1120 to 1570, past the 1440 edge, which is
        // what resetPosition avoids.
        QVERIFY(!available.contains(QRect(fromBottomLeft(available, 320, 80, barHeight), bar)));
    }

    void firstShowOnAFreshInstall()
    {
        ConsoleCapture console;
        auto windows = manager({laptop});
        QSignalSpy visible(windows.get(), &UtilityWindowManager::isVisibleChanged);
        // The controllers are nullptr since the test factory ignores them.
        windows->showUtilityWindow(nullptr, nullptr, nullptr);

        QVERIFY(windows->isVisible());
        // One visibility change for one show.
        QCOMPARE(visible.count(), 1);
        QWindow *window = windows->utilityWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->position(), QPoint(970, 65));
        // The full log of a first show, in order, with the default reported as the saved position.
        QCOMPARE(console.lines(), (QStringList{
                                      "🪟 [UtilityWindow] Attempting to show utility window...",
                                      "🪟 [UtilityWindow] Creating new utility window...",
                                      "🪟 [UtilityWindow] Using saved position: (970, 65)",
                                      "✅ [UtilityWindow] Window created successfully",
                                      "✅ [UtilityWindow] Utility window shown successfully at position: (970, 65)",
                                  }));
        // The default counts as stored: the restore writes nothing.
        QVERIFY(!QSettings().contains(QLatin1String(UtilityWindowSettings::positionKey)));
        // Frameless, floating, and nobody's transient.
        QVERIFY(window->flags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
        // No transient parent, so the window is not tied to another window's stacking or lifetime.
        QCOMPARE(window->transientParent(), nullptr);
    }

    void toggleTwiceSavesTheOrigin()
    {
        int made = 0;
        auto windows = manager({laptop}, &made);
        windows->toggleUtilityWindow(nullptr, nullptr, nullptr);
        QVERIFY(windows->isVisible());
        windows->utilityWindow()->setPosition(200, 300);
        // Moving the window stores its new position by itself, polled since the move is reported
        // through the window system.
        QTRY_COMPARE(stored(), QPoint(200, 300)); // the move itself

        // The stored value is removed so the check after the hide proves the hide writes it again.
        QSettings().remove(QLatin1String(UtilityWindowSettings::positionKey));
        windows->toggleUtilityWindow(nullptr, nullptr, nullptr);
        QVERIFY(!windows->isVisible());
        QVERIFY(!windows->utilityWindow()->isVisible());
        QCOMPARE(stored(), QPoint(200, 300)); // the hide
        // Hiding an open window records exactly one close event.
        QCOMPARE(analytics->takeNames(), QStringList{"Utility Window Closed"});

        // Shown again: the same window, where it was.
        QWindow *first = windows->utilityWindow();
        windows->toggleUtilityWindow(nullptr, nullptr, nullptr);
        QCOMPARE(windows->utilityWindow(), first);
        // The factory ran once over both shows, so a hidden window is reused, not rebuilt.
        QCOMPARE(made, 1);
        QCOMPARE(first->position(), QPoint(200, 300));
    }

    // "Utility Window Closed" goes out once for each window that was open.
    void closedEventOnlyForAnOpenWindow()
    {
        auto windows = manager({laptop});
        // Hiding a window that was never shown records nothing.
        windows->hideUtilityWindow();
        QVERIFY(!windows->isVisible());
        QCOMPARE(analytics->takeNames(), QStringList());

        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        // The frame's close button: the notification, answered by a hide.
        Q_EMIT AppNotifications::instance().closeUtilityWindow();
        QVERIFY(!windows->isVisible());
        QVERIFY(!windows->utilityWindow()->isVisible());
        // A second notification while already hidden adds no second event.
        Q_EMIT AppNotifications::instance().closeUtilityWindow();
        QCOMPARE(analytics->takeNames(), QStringList{"Utility Window Closed"});

        // Closed by the desktop, behind the manager's back.
        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        // A close from outside the manager is still noticed: visibility follows and one event is
        // recorded.
        windows->utilityWindow()->close();
        QVERIFY(!windows->isVisible());
        QCOMPARE(analytics->takeNames(), QStringList{"Utility Window Closed"});
    }

    void showWhileShownReusesTheWindow()
    {
        ConsoleCapture console;
        int made = 0;
        Screens screens{laptop, monitor};
        auto windows = std::make_unique<UtilityWindowManager>(analytics->service);
        // Unlike manager(), the screens are captured by reference here, so the change below
        // reaches the manager.
        windows->setScreenSource([&screens] { return screens; });
        windows->setWindowFactory([&made](ZudiController *, TranscriptionViewModel *, ChatController *) {
            ++made;
            auto *window = new QWindow;
            window->resize(bar);
            return window;
        });
        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        windows->utilityWindow()->setPosition(2000, 500);
        // The monitor is unplugged while the window is on it.
        screens = {laptop};
        // Clearing the capture leaves only the second show's lines to compare.
        console.clear();
        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        // The second show creates nothing and re-places the existing window: the unplugged monitor
        // sends it to the default, logged as a move back on screen.
        QCOMPARE(made, 1);
        QCOMPARE(windows->utilityWindow()->position(), QPoint(970, 65));
        QCOMPARE(console.lines(), (QStringList{
                                      "🪟 [UtilityWindow] Attempting to show utility window...",
                                      "🪟 [UtilityWindow] Moved window back on screen to: (970, 65)",
                                      "✅ [UtilityWindow] Utility window shown successfully at position: (970, 65)",
                                  }));
    }

    void failedCreationTriesAgain()
    {
        ConsoleCapture console;
        bool fail = true;
        auto windows = std::make_unique<UtilityWindowManager>(analytics->service);
        windows->setScreenSource([] { return Screens{laptop}; });
        windows->setWindowFactory([&fail](ZudiController *, TranscriptionViewModel *, ChatController *) {
            // A nullptr from the factory is a failed creation; the manager keeps no window and
            // stays hidden.
            return fail ? nullptr : new QWindow;
        });
        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        QVERIFY(!windows->isVisible());
        QCOMPARE(windows->utilityWindow(), nullptr);
        // A failed creation logs two failure lines and no success line.
        QCOMPARE(console.lines(), (QStringList{
                                      "🪟 [UtilityWindow] Attempting to show utility window...",
                                      "🪟 [UtilityWindow] Creating new utility window...",
                                      "❌ [UtilityWindow] Failed to create NSWindow",
                                      "❌ [UtilityWindow] Failed to create utility window",
                                  }));
        fail = false;
        // The next show calls the factory again, so one failure does not block later shows.
        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        QVERIFY(windows->isVisible());
    }

    void restoreAcrossLaunches_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QPoint>("placed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QVariant>("afterwards");
        // Columns are the stored setting, the expected position, one expected log line and the
        // setting after the show.
        QTest::newRow("where it was left")
            << QVariant(QVariantMap{{"x", 120.0}, {"y", 400.0}}) << QPoint(120, 400)
            << "🪟 [UtilityWindow] Using saved position: (120, 400)" << QVariant(QVariantMap{{"x", 120.0}, {"y", 400.0}});
        // A point on no screen gets the default, and the default is written back over the stored
        // value.
        QTest::newRow("on a monitor since unplugged: the default, saved")
            << QVariant(QVariantMap{{"x", 2500.0}, {"y", 400.0}}) << QPoint(970, 65)
            << "🪟 [UtilityWindow] Reset position to default: (970, 65)"
            << QVariant(QVariantMap{{"x", 970.0}, {"y", 65.0}});
        // A clamped point is used for the window but not stored: the setting keeps 1300.
        QTest::newRow("half off the screen: moved fully on")
            << QVariant(QVariantMap{{"x", 1300.0}, {"y", 400.0}}) << QPoint(990, 400)
            << "🪟 [UtilityWindow] Moved window back on screen to: (990, 400)"
            << QVariant(QVariantMap{{"x", 1300.0}, {"y", 400.0}});
        // A value that is not a position is treated as nothing stored: the default is used, logged
        // as saved, and the bad value is left in place.
        QTest::newRow("a bad value: the default, the value kept")
            << QVariant(QStringLiteral("nowhere")) << QPoint(970, 65)
            << "🪟 [UtilityWindow] Using saved position: (970, 65)" << QVariant(QStringLiteral("nowhere"));
    }
    void restoreAcrossLaunches()
    {
        QFETCH(QVariant, stored);
        QFETCH(QPoint, placed);
        QFETCH(QString, line);
        QFETCH(QVariant, afterwards);
        QSettings().setValue(QLatin1String(UtilityWindowSettings::positionKey), stored);
        ConsoleCapture console;
        auto windows = manager({laptop});
        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        QCOMPARE(windows->utilityWindow()->position(), placed);
        // On failure the message shows every captured line, joined with line feeds.
        QVERIFY2(console.contains(line), qPrintable(console.lines().join(QLatin1Char(0x0a))));
        QCOMPARE(QSettings().value(QLatin1String(UtilityWindowSettings::positionKey)), afterwards);
    }

    void noScreenUsesTheFallback()
    {
        ConsoleCapture console;
        auto windows = manager({});
        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        QCOMPARE(windows->utilityWindow()->position(), QPoint(100, 100));
        QVERIFY(console.contains("🪟 [UtilityWindow] Using fallback position: (100, 100)"));
        // The fallback position is not stored either.
        QVERIFY(!QSettings().contains(QLatin1String(UtilityWindowSettings::positionKey)));
    }

    // Closing the main window closes the mini window first, so that the
    // application still ends with its last main window.
    void closesWithTheMainWindow()
    {
        // The application's setting is saved here and put back at the end of the test.
        const bool quits = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(true);
        QWindow main;
        main.show();
        auto windows = manager({laptop});
        windows->setMainWindow(&main);
        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        // The main window closes once the event loop runs.
        QTimer::singleShot(0, &main, &QWindow::close);
        // Kept alive by a window, the application would run into this.
        QTimer guard;
        guard.setSingleShot(true);
        // Exiting with 1 after five seconds marks the case where the mini window kept the
        // application running.
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        // exec returns 0 only if the application quit on its own when the main window closed,
        // which needs the mini window closed first.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!windows->isVisible());
        QVERIFY(!windows->utilityWindow()->isVisible());
        // Closing with the main window counts as one close of the mini window.
        QCOMPARE(analytics->takeNames(), QStringList{"Utility Window Closed"});
        QGuiApplication::setQuitOnLastWindowClosed(quits);
    }

    // The window belongs to the session's objects and goes with the manager.
    void windowGoesWithTheManager()
    {
        auto windows = manager({laptop});
        windows->showUtilityWindow(nullptr, nullptr, nullptr);
        QPointer<QWindow> window = windows->utilityWindow();
        // Destroying the manager destroys its window; the QPointer turns null when it goes.
        windows.reset();
        QVERIFY(window.isNull());
    }

    void tabSelection_data()
    {
        QTest::addColumn<bool>("startExpanded");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("events");
        // Columns are startExpanded, the tabs clicked in order, the tab selected at the end and
        // the tab of each recorded event.
        QTest::newRow("a tab of the collapsed bar expands it")
            << false << QStringList{"Chat"} << int(MiniWindowFrame::Tab::Chat) << QStringList{"Chat"};
        // Selecting the tab that is already selected still records an event.
        QTest::newRow("the selected tab again: only the event")
            << true << QStringList{"Summary", "Summary"} << int(MiniWindowFrame::Tab::Summary)
            << QStringList{"Summary", "Summary"};
        QTest::newRow("through the tabs") << true << QStringList{"Actions", "Insights"}
                                          << int(MiniWindowFrame::Tab::Insights) << QStringList{"Actions", "Insights"};
        // Tab names are matched by case: "chat" is no tab, so nothing changes, no event is
        // recorded and Summary stays the default.
        QTest::newRow("not a tab") << false << QStringList{"chat"} << int(MiniWindowFrame::Tab::Summary)
                                   << QStringList{};
    }
    void tabSelection()
    {
        QFETCH(bool, startExpanded);
        QFETCH(QStringList, clicks);
        QFETCH(int, selected);
        QFETCH(QStringList, events);
        MiniWindowFrame frame(analytics->service, *StatusColors::create(nullptr, nullptr));
        // One toggle from the collapsed start expands the frame.
        if (startExpanded)
            frame.toggleExpanded();
        for (const QString &click : clicks)
            frame.selectTab(click);
        QCOMPARE(int(frame.selectedTab()), selected);
        // A tab never collapses the bar.
        QCOMPARE(frame.isExpanded(), startExpanded || !events.isEmpty());
        QStringList sent;
        for (const auto &event : analytics->take()) {
            QCOMPARE(event.first, QStringLiteral("Mini Window Tab Selected"));
            // Each event carries the tab's name under "tab".
            sent << event.second.value("tab").toString();
        }
        QCOMPARE(sent, events);
    }

    void expandAndClose()
    {
        ConsoleCapture console;
        MiniWindowFrame frame(analytics->service, *StatusColors::create(nullptr, nullptr));
        // Selecting a tab of the collapsed bar expands it, so the two toggles below collapse and
        // then expand it again.
        frame.selectTab("Insights");
        frame.toggleExpanded();
        frame.toggleExpanded();
        // Expanding again shows the last tab.
        QVERIFY(frame.isExpanded());
        QCOMPARE(frame.selectedTab(), MiniWindowFrame::Tab::Insights);
        QSignalSpy closed(&AppNotifications::instance(), &AppNotifications::closeUtilityWindow);
        frame.setChatInput("half typed");
        // Closing only emits the close notification once and leaves the typed input in place.
        frame.closeWindow();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(frame.chatInput(), QStringLiteral("half typed"));
        // The logged state is the one before each tap: true for the first tap, which collapses,
        // and false for the second, which expands.
        QCOMPARE(console.lines(), (QStringList{
                                      "🔄 [UtilityWindow] Expand button tapped - isExpanded: true",
                                      "🔄 [UtilityWindow] Expand button tapped - isExpanded: false",
                                      "❌ [UtilityWindow] Close button tapped",
                                  }));
    }

    void barFollowsTheCall()
    {
        MiniCallRig rig;
        MiniWindowFrame frame(analytics->service, *StatusColors::create(nullptr, nullptr));
        frame.setZudiController(rig.controller.get());
        QCOMPARE(frame.statusText(), QStringLiteral("Offline"));
        QVERIFY(!frame.isLive());

        // Turning Zudi on takes effect only once the rig settles.
        frame.toggleZudi();
        rig.settle();
        QVERIFY(frame.isLive());
        QCOMPARE(frame.statusText(), QStringLiteral("Recording..."));
        // The pause symbol shows the action the button takes: pause while recording, play while
        // paused.
        QCOMPARE(frame.pauseSymbol(), QStringLiteral("pause.fill"));

        frame.togglePause();
        QVERIFY(frame.isAudioPaused());
        QCOMPARE(frame.pauseSymbol(), QStringLiteral("play.fill"));
        frame.togglePause();
        QCOMPARE(frame.pauseSymbol(), QStringLiteral("pause.fill"));

        frame.toggleZudi();
        rig.settle();
        QVERIFY(!frame.isLive());
        QCOMPARE(frame.statusText(), QStringLiteral("Offline"));
    }

    void summaryTab_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("more");
        QTest::newRow("none") << 0 << QStringList() << QString();
        QTest::newRow("4") << 4 << keyPoints(4) << QString();
        QTest::newRow("5") << 5 << keyPoints(4) << "+ 1 more insights";
        // At most four key points show; the line counts the rest, 11 − 4 = 7.
        QTest::newRow("11") << 11 << keyPoints(4) << "+ 7 more insights";
    }
    void summaryTab()
    {
        QFETCH(int, points);
        QFETCH(QStringList, shown);
        QFETCH(QString, more);
        MiniCallRig rig;
        MiniSummaryModel summary;
        summary.setController(rig.controller.get());
        rig.analyse(analysis(keyPoints(points), {}, "neutral", 0.5, 1));
        QVERIFY(summary.hasSummary());
        QCOMPARE(summary.shownKeyPoints(), shown);
        QCOMPARE(summary.moreLine(), more);
    }

    void actionsTab_data()
    {
        QTest::addColumn<QStringList>("priorities");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("emoji");
        QTest::addColumn<QList<StatusColors::Tone>>("tones");
        QTest::addColumn<QString>("more");
        using T = StatusColors::Tone;
        QTest::newRow("each priority") << QStringList{"high", "medium", "low"} << QStringList{"High", "Medium", "Low"}
                                       << QStringList{"🔴", "🟡", "🟢"} << QList<T>{T::Red, T::Orange, T::Green}
                                       << QString();
        // Six items give four rows in the order given, not sorted by priority, and the line counts
        // the two left out.
        QTest::newRow("6 items: four rows")
            << QStringList{"low", "low", "high", "medium", "high", "high"}
            << QStringList{"Low", "Low", "High", "Medium"} << QStringList{"🟢", "🟢", "🔴", "🟡"}
            << QList<T>{T::Green, T::Green, T::Red, T::Orange} << "+ 2 more actions";
    }
    void actionsTab()
    {
        QFETCH(QStringList, priorities);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, emoji);
        QFETCH(QList<StatusColors::Tone>, tones);
        QFETCH(QString, more);
        MiniCallRig rig;
        StatusColors &colors = *StatusColors::create(nullptr, nullptr);
        // Row colours come from the StatusColors passed in, so the expected colour is read from
        // the same object.
        MiniActionsModel actions(*Theme::create(nullptr, nullptr), colors);
        actions.setController(rig.controller.get());
        rig.analyse(analysis({}, actionItems(priorities), "neutral", 0.5, 1));
        const QVariantList rows = actions.rows();
        QCOMPARE(rows.size(), labels.size());
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantMap row = rows.at(i).toMap();
            QCOMPARE(row.value("description").toString(), QStringLiteral("task %1").arg(i + 1));
            QCOMPARE(row.value("priorityLabel").toString(), labels.at(i));
            QCOMPARE(row.value("priorityEmoji").toString(), emoji.at(i));
            // Each priority maps to a label, an emoji and a tone: high to Red, medium to Orange,
            // low to Green.
            QCOMPARE(row.value("priorityColor").value<QColor>(), colors.tone(tones.at(i)));
        }
        QCOMPARE(actions.moreLine(), more);
    }

    void insightsTab_data()
    {
        QTest::addColumn<QString>("sentiment");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<int>("speakers");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("confidenceText");
        // Confidence shows as a percentage with one decimal: 0.875 becomes 87.5%, and 0.0 still
        // shows as 0.0%.
        QTest::newRow("negative") << "negative" << 0.875 << 3 << "😞" << "Negative" << "87.5%";
        QTest::newRow("positive, sure") << "positive" << 1.0 << 2 << "😊" << "Positive" << "100.0%";
        QTest::newRow("neutral, unsure, nobody") << "neutral" << 0.0 << 0 << "😐" << "Neutral" << "0.0%";
    }
    void insightsTab()
    {
        QFETCH(QString, sentiment);
        QFETCH(double, confidence);
        QFETCH(int, speakers);
        QFETCH(QString, emoji);
        QFETCH(QString, label);
        QFETCH(QString, confidenceText);
        MiniCallRig rig;
        MiniInsightsModel insights;
        insights.setController(rig.controller.get());
        rig.analyse(analysis({}, {}, sentiment, confidence, speakers));
        QCOMPARE(insights.sentimentEmoji(), emoji);
        QCOMPARE(insights.sentimentLabel(), label);
        QCOMPARE(insights.confidenceText(), confidenceText);
        // The speaker count is the number of entries in the analysis's speaker list, shown as a
        // plain number.
        QCOMPARE(insights.speakerCountText(), QString::number(speakers));
    }

    // Without an analysis (or without its items), each tab's empty state
    // says whether a call is live; an analysis held after the call stays.
    void emptyStates()
    {
        MiniCallRig rig;
        MiniSummaryModel summary;
        MiniActionsModel actions;
        MiniInsightsModel insights;
        summary.setController(rig.controller.get());
        actions.setController(rig.controller.get());
        insights.setController(rig.controller.get());
        auto states = [&] {
            return QStringList{summary.emptySymbol(), summary.emptyText(), actions.emptySymbol(),
                               actions.emptyText(), insights.emptySymbol(), insights.emptyText()};
        };
        const QStringList idle{"doc.text", "No active call", "checkmark.circle", "No active call",
                               "chart.line.uptrend.xyaxis", "No active call"};
        // With no call and no analysis every tab shows its idle symbol and "No active call".
        QCOMPARE(states(), idle);
        rig.goLive();
        // Once live but before any analysis, each tab shows its own waiting state.
        QCOMPARE(states(), (QStringList{"brain", "Analyzing conversation...", "checklist", "No action items yet",
                                        "chart.bar", "Analyzing insights..."}));

        rig.analyse(analysis(keyPoints(2), {}, "positive", 0.9, 2));
        QVERIFY(summary.hasSummary());
        QVERIFY(insights.hasSummary());
        // The analysis has no action items, so the actions tab keeps its empty state.
        QVERIFY(!actions.hasActionItems()); // an analysis without items
        rig.controller->setIsLive(false);
        // After the call ends the held analysis still shows, while the actions tab's empty text
        // goes back to the idle one.
        rig.settle();
        QVERIFY(summary.hasSummary());
        QCOMPARE(summary.shownKeyPoints(), keyPoints(2));
        QCOMPARE(actions.emptyText(), QStringLiteral("No active call"));

        // The analysis model goes (the socket held it weakly).
        rig.summary.reset();
        rig.settle();
        QVERIFY(!summary.hasSummary());
        QVERIFY(!insights.hasSummary());
        QCOMPARE(states(), idle);
    }
};

QTEST_MAIN(MiniWindowTest)
#include "tst_miniwindow.moc"
