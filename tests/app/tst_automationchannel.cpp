// The automation channel's clicks land on the item they name, also right
// after the click before rebuilt the rows around it and before the window
// laid them out (the sidebar rebuilds its rows on every selection).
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
};

QTEST_MAIN(AutomationChannelTest)
#include "tst_automationchannel.moc"
