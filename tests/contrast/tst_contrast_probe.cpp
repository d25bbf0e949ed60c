// The contrast check measures what is drawn: a scene of known colours gives
// the ratios the colours have, a text's own opacity and what lies behind it
// count, a text hidden, disabled or clipped away is left out, and the items
// keep their bindings after being measured.
#include <QtTest>

#include "contraststage.h"

namespace {

const QByteArray scene = R"(
import QtQuick
import QtQuick.Controls
Rectangle {
    property color ink: "#222222"
    color: "white"
    Label { objectName: "readable"; x: 10; y: 10; text: "Readable"; color: parent.ink; font.pixelSize: 14 }
    Label { objectName: "faint"; x: 10; y: 40; text: "Faint"; color: "#bbbbbb"; font.pixelSize: 14 }
    Label { objectName: "faded"; x: 10; y: 70; text: "Faded"; color: "black"; opacity: 0.3; font.pixelSize: 14 }
    Label { objectName: "large"; x: 10; y: 100; text: "Large"; color: "#8a8a8a"; font.pixelSize: 26 }
    Label { objectName: "animated"; x: 10; y: 140; text: "Animated"; color: "#bbbbbb"; font.pixelSize: 14
            Behavior on color { ColorAnimation { duration: 150 } } }
    Rectangle {
        x: 200; y: 0; width: 200; height: 120; color: "#202020"
        Label { objectName: "onDark"; x: 10; y: 10; text: "White on dark"; color: "white"; font.pixelSize: 14 }
        Label { objectName: "darkOnDark"; x: 10; y: 40; text: "Dark on dark"; color: "#303030"; font.pixelSize: 14 }
    }
    Label { objectName: "disabled"; enabled: false; x: 10; y: 180; text: "Disabled"; color: "#eeeeee" }
    Label { objectName: "hidden"; visible: false; x: 10; y: 200; text: "Hidden"; color: "#eeeeee" }
    Item {
        x: 300; y: 200; width: 40; height: 10; clip: true
        Label { objectName: "clipped"; y: 30; text: "Clipped"; color: "#eeeeee" }
    }
    Label { objectName: "pictures"; x: 10; y: 220; text: "🟡 🟢"; color: "#eeeeee" }
}
)";

double expected(const QColor &text, const QColor &behind)
{
    return ContrastProbe::contrastRatio(ContrastProbe::over(text, behind), behind);
}

} // namespace

class ContrastProbeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void measuresWhatIsDrawn()
    {
        ContrastStage stage;
        QQuickItem *page = stage.show(scene, {}, QSize(440, 260), 0);
        QVERIFY(page);
        const QList<ContrastProbe::Sample> samples = ContrastProbe::measure(stage.window(), {page});
        QHash<QString, ContrastProbe::Sample> byName;
        for (const ContrastProbe::Sample &sample : samples)
            byName.insert(sample.item.section(QLatin1Char(' '), 0, 0), sample);
        QCOMPARE(QSet<QString>(byName.keyBegin(), byName.keyEnd()),
                 QSet<QString>({"readable", "faint", "faded", "large", "animated", "onDark", "darkOnDark"}));

        const QColor white(Qt::white), dark(0x20, 0x20, 0x20);
        const auto near = [](double a, double b) { return std::abs(a - b) < 0.05; };
        QVERIFY(near(byName["readable"].ratio, expected(QColor(0x22, 0x22, 0x22), white)));
        QVERIFY(near(byName["faint"].ratio, expected(QColor(0xbb, 0xbb, 0xbb), white)));
        QVERIFY(near(byName["faded"].ratio, expected(QColor::fromRgbF(0, 0, 0, 0.3f), white)));
        QVERIFY(near(byName["onDark"].ratio, expected(white, dark)));
        QVERIFY(near(byName["darkOnDark"].ratio, expected(QColor(0x30, 0x30, 0x30), dark)));
        QVERIFY(byName["readable"].passes() && byName["onDark"].passes());
        QVERIFY(!byName["faint"].passes() && !byName["faded"].passes() && !byName["darkOnDark"].passes());
        // Large text needs 3:1 only.
        QVERIFY(byName["large"].isLarge && byName["large"].required == 3.0 && byName["large"].passes());
        QCOMPARE(ContrastProbe::failures(samples, "scene").size(), 4);
        QVERIFY(ContrastProbe::failures(samples, "scene").first().startsWith("scene | text "));

        // Measured as drawn, then left as found: its colour still follows its binding.
        QQuickItem *readable = findItem(page, "readable");
        page->setProperty("ink", QColor(Qt::red));
        QCOMPARE(readable->property("color").value<QColor>(), QColor(Qt::red));
        QQuickItem *animated = findItem(page, "animated");
        QCOMPARE(animated->property("color").value<QColor>(), QColor(0xbb, 0xbb, 0xbb));
    }
};

QTEST_MAIN(ContrastProbeTest)
#include "tst_contrast_probe.moc"
