// The automation channel's clicks land on the item they name, also right
// after the click before rebuilt the rows around it and before the window
// laid them out (the sidebar rebuilds its rows on every selection), and a
// click on an item out of view is refused rather than lost; its
// count of what wakes the window thread names each timer and whether it
// keeps firing.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app/automationchannel.h"
#include "consolecapture.h"

namespace {
// A sidebar's rows under a heading, made anew whenever a row is selected.
const QByteArray rowsQml = R"(
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: sidebar
    property int selected: -1
    // One map per row with its selection, as the sidebar's rows are.
    readonly property var rows: [0, 1, 2, 3].map(n => ({row: n, isSelected: n === selected}))
    width: 200
    spacing: 12

    Item { implicitHeight: 30 }
    ColumnLayout {
        spacing: 4
        Repeater {
            model: sidebar.rows
            Rectangle {
                required property var modelData
                objectName: "row:" + modelData.row
                Layout.fillWidth: true
                implicitHeight: 40
                color: modelData.isSelected ? "black" : "white"
                MouseArea {
                    anchors.fill: parent
                    onClicked: sidebar.selected = parent.modelData.row
                }
            }
        }
    }
}
)";

// A tab's content in a scroll area shorter than it, over a window shorter
// than the page.
const QByteArray scrolledQml = R"(
import QtQuick
import QtQuick.Controls

Item {
    property int presses: 0
    width: 200
    height: 400
    ScrollView {
        id: scroll
        width: 200
        height: 120
        clip: true
        contentWidth: 200
        contentHeight: 500
        Rectangle {
            objectName: "belowTheView"
            y: 300
            width: 200
            height: 40
            MouseArea {
                anchors.fill: parent
                onClicked: presses++
            }
        }
    }
    Rectangle {
        objectName: "belowTheWindow"
        y: 350
        width: 200
        height: 40
        MouseArea {
            anchors.fill: parent
            onClicked: presses++
        }
    }
}
)";
} // namespace

class AutomationChannelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clicksLandOnTheNamedRow_data()
    {
        QTest::addColumn<QList<int>>("clicks"); // sent back to back, no event processed between them
        QTest::newRow("one after another") << QList<int>{1, 2};
        QTest::newRow("the first row, after the last") << QList<int>{3, 0};
        QTest::newRow("the same row again") << QList<int>{1, 1, 2};
    }

    void clicksLandOnTheNamedRow()
    {
        QFETCH(QList<int>, clicks);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(rowsQml, QUrl());
        std::unique_ptr<QQuickItem> sidebar(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(sidebar, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(200, 200);
        sidebar->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        AutomationChannel channel(&window);
        ConsoleCapture console;
        for (int row : clicks) {
            channel.run(QStringLiteral("click row:%1").arg(row));
            QVERIFY(console.contains(QStringLiteral("AUTOMATION clicked row:%1").arg(row)));
            QCOMPARE(sidebar->property("selected").toInt(), row);
        }
    }

    // A click that could not reach its item says so and presses nothing; a
    // user scrolls to it first, and so can the driver.
    void clickNeedsTheItemInView()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(scrolledQml, QUrl());
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(page, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(200, 300);
        page->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        AutomationChannel channel(&window);
        ConsoleCapture console;
        for (const QString name : {QStringLiteral("belowTheView"), QStringLiteral("belowTheWindow")}) {
            channel.run(QStringLiteral("click ") + name);
            QVERIFY(console.contains(QStringLiteral("AUTOMATION out of view ") + name));
        }
        QCOMPARE(page->property("presses").toInt(), 0);

        channel.run(QStringLiteral("reveal belowTheView"));
        channel.run(QStringLiteral("click belowTheView"));
        QVERIFY(console.contains(QStringLiteral("AUTOMATION clicked belowTheView")));
        QCOMPARE(page->property("presses").toInt(), 1);
    }

    // What woke the window thread while it counted, by receiver: a repeating
    // timer and a single shot told apart, each by its owner's name and its
    // interval; a queued call counted as such; nothing before or after the span.
    void wakeupsNameWhatWokeTheWindowThread()
    {
        QQuickWindow window;
        AutomationChannel channel(&window);
        ConsoleCapture console;

        QObject poller;
        poller.setObjectName(QStringLiteral("poller"));
        QTimer repeating(&poller);
        repeating.setInterval(40);
        QObject settle;
        settle.setObjectName(QStringLiteral("settle"));
        QTimer once(&settle);
        once.setSingleShot(true);
        once.setInterval(120);
        QObject target;
        target.setObjectName(QStringLiteral("target"));

        QTest::qWait(50); // the channel's own start
        channel.run(QStringLiteral("wakeups 600"));
        repeating.start();
        once.start();
        QMetaObject::invokeMethod(&target, [] {}, Qt::QueuedConnection);
        QString answer;
        QVERIFY(QTest::qWaitFor([&] {
            for (const QString &line : console.lines()) {
                if (line.startsWith(QLatin1String("AUTOMATION wakeups ")))
                    answer = line.mid(int(qstrlen("AUTOMATION wakeups ")));
            }
            return !answer.isEmpty();
        }, 5000));
        repeating.stop();

        QHash<QString, QJsonObject> byReceiver;
        const QJsonArray entries = QJsonDocument::fromJson(answer.toUtf8()).array();
        for (const QJsonValue &entry : entries)
            byReceiver.insert(entry["receiver"].toString() + QLatin1Char('/') + entry["event"].toString(), entry.toObject());

        const QJsonObject ticks = byReceiver.value(QStringLiteral("QTimer in QObject \"poller\"/Timer"));
        QVERIFY2(ticks["count"].toInt() >= 5, qPrintable(answer));
        QCOMPARE(ticks["intervalMs"].toInt(), 40);
        QCOMPARE(ticks["repeats"].toBool(), true);
        const QJsonObject shot = byReceiver.value(QStringLiteral("QTimer in QObject \"settle\"/Timer"));
        QCOMPARE(shot["count"].toInt(), 1);
        QCOMPARE(shot["intervalMs"].toInt(), 120);
        QCOMPARE(shot["repeats"].toBool(), false);
        QCOMPARE(byReceiver.value(QStringLiteral("QObject \"target\"/MetaCall"))["count"].toInt(), 1);
        // The channel's own end of the span is not among them.
        for (const QJsonValue &entry : entries)
            QVERIFY2(!entry["receiver"].toString().contains(QLatin1String("AutomationChannel")), qPrintable(answer));

        console.clear();
        channel.run(QStringLiteral("wakeups 0"));
        QVERIFY(console.contains(QStringLiteral("AUTOMATION bad span 0")));
    }
};

QTEST_MAIN(AutomationChannelTest)
#include "tst_automationchannel.moc"
