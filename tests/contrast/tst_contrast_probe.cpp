// The contrast check measures what is drawn: a scene of known colours gives
// the ratios the colours have, a text's own opacity and what lies behind it
// count, a text hidden, disabled or clipped away is left out, and the items
// keep their bindings after being measured. The parts of controls that show
// their bounds or state (a switch's track and knob, a check box's box and
// mark, a field's border or the box around it, a selected segment) give the
// ratio of where they begin against what is behind them.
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

// Controls of known colours on white: a switch whose off track is outlined too
// faintly and one outlined well, a knob as light as its track, a check box,
// fields with a faint border, a clear one, one whose bounds are the box around
// it and one with no bounds at all, segments of a picker, and what is not
// measured: a disabled switch, a read-only text area, an unselected segment.
const QByteArray controls = R"(
import QtQuick
import QtQuick.Controls
Rectangle {
    color: "white"
    component Track: Rectangle {
        implicitWidth: 40; implicitHeight: 20; radius: 10; color: "white"; border.width: 2
    }
    component Knob: Rectangle {
        x: 3; y: 3; width: 14; height: 14; radius: 7
    }
    Switch {
        objectName: "faintSwitch"; x: 10; y: 10; padding: 0
        indicator: Track { border.color: "#d9d9de"; Knob { color: "#595959" } }
        contentItem: Item {}
    }
    Switch {
        objectName: "clearSwitch"; x: 10; y: 40; padding: 0
        indicator: Track { border.color: "#767676"; Knob { color: "white"; border.width: 1; border.color: "#e6e6e6" } }
        contentItem: Item {}
    }
    Switch {
        objectName: "disabledSwitch"; enabled: false; x: 10; y: 70; padding: 0
        indicator: Track { border.color: "#f4f4f4"; Knob { color: "#f4f4f4" } }
        contentItem: Item {}
    }
    CheckBox {
        objectName: "checkBox"; x: 10; y: 100; padding: 0; checked: true
        indicator: Rectangle {
            implicitWidth: 18; implicitHeight: 18; color: "#1a73e8"
            Rectangle { x: 5; y: 5; width: 8; height: 8; color: "#8ab4f8" }
        }
        contentItem: Item {}
    }
    TextField {
        objectName: "faintField"; x: 100; y: 10; width: 160; height: 28
        background: Rectangle { color: "white"; border.width: 1; border.color: "#d9d9de" }
    }
    TextField {
        objectName: "clearField"; x: 100; y: 50; width: 160; height: 28; text: "typed"
        background: Rectangle { color: "white"; border.width: 1; border.color: "#767676" }
    }
    Rectangle {
        x: 100; y: 90; width: 180; height: 32; color: "#f0f0f0"; border.width: 1; border.color: "#8a8a8a"
        TextField {
            objectName: "boxedField"; x: 24; y: 2; width: 150; height: 28; background: null
        }
    }
    TextField {
        objectName: "barefield"; x: 100; y: 140; width: 160; height: 28; background: null
    }
    TextArea {
        objectName: "readOnlyArea"; x: 100; y: 180; width: 160; height: 28; readOnly: true; text: "Selectable"
        background: Rectangle { color: "white"; border.width: 1; border.color: "#fafafa" }
    }
    Row {
        x: 300; y: 10; spacing: 4
        Repeater {
            model: [{ name: "paleSegment", fill: "#cfe3ff" }, { name: "darkSegment", fill: "#0a5fc2" },
                    { name: "unselectedSegment", fill: "#fbfbfb" }]
            AbstractButton {
                required property var modelData
                objectName: modelData.name
                checked: modelData.name !== "unselectedSegment"
                width: 60; height: 28
                background: Rectangle { color: modelData.fill }
            }
        }
    }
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

    void measuresControlParts()
    {
        ContrastStage stage;
        QQuickItem *page = stage.show(controls, {}, QSize(520, 230), 0);
        QVERIFY(page);
        const QList<ContrastProbe::Sample> samples = ContrastProbe::measure(stage.window(), {page});
        QHash<QString, ContrastProbe::Sample> parts;
        for (const ContrastProbe::Sample &sample : samples) {
            if (sample.isControl())
                parts.insert(sample.item.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0) + QLatin1Char(':')
                                 + sample.item.section(QLatin1String(": "), 1),
                             sample);
        }
        QCOMPARE(QSet<QString>(parts.keyBegin(), parts.keyEnd()),
                 QSet<QString>({"faintSwitch:indicator", "faintSwitch:mark", "clearSwitch:indicator", "clearSwitch:mark",
                                "checkBox:indicator", "checkBox:mark", "faintField:bounds", "clearField:bounds",
                                "boxedField:bounds", "barefield:bounds", "paleSegment:selection",
                                "darkSegment:selection"}));

        const QColor white(Qt::white);
        const auto near = [](double a, double b) { return std::abs(a - b) < 0.05; };
        const auto ratio = [&parts](const char *key) { return parts[QLatin1String(key)].ratio; };
        // Bounds against what is around them.
        QVERIFY(near(ratio("faintSwitch:indicator"), expected(QColor(0xd9, 0xd9, 0xde), white)));
        QVERIFY(near(ratio("clearSwitch:indicator"), expected(QColor(0x76, 0x76, 0x76), white)));
        QVERIFY(near(ratio("checkBox:indicator"), expected(QColor(0x1a, 0x73, 0xe8), white)));
        QVERIFY(near(ratio("faintField:bounds"), expected(QColor(0xd9, 0xd9, 0xde), white)));
        QVERIFY(near(ratio("clearField:bounds"), expected(QColor(0x76, 0x76, 0x76), white)));
        QVERIFY(near(ratio("boxedField:bounds"), expected(QColor(0x8a, 0x8a, 0x8a), white)));
        QVERIFY(near(ratio("barefield:bounds"), 1.0));
        QVERIFY(near(ratio("paleSegment:selection"), expected(QColor(0xcf, 0xe3, 0xff), white)));
        QVERIFY(near(ratio("darkSegment:selection"), expected(QColor(0x0a, 0x5f, 0xc2), white)));
        // Marks against the indicator under them: a dark knob on a light
        // track, a knob as light as its track, a pale mark in a blue box.
        QVERIFY(near(ratio("faintSwitch:mark"), expected(QColor(0x59, 0x59, 0x59), white)));
        QVERIFY(near(ratio("clearSwitch:mark"), expected(QColor(0xe6, 0xe6, 0xe6), white)));
        QVERIFY(near(ratio("checkBox:mark"), expected(QColor(0x8a, 0xb4, 0xf8), QColor(0x1a, 0x73, 0xe8))));

        QStringList failing;
        for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
            QCOMPARE(part->required, 3.0);
            if (!part->passes())
                failing << part.key();
        }
        failing.sort();
        QCOMPARE(failing, QStringList({"barefield:bounds", "checkBox:mark", "clearSwitch:mark", "faintField:bounds",
                                       "faintSwitch:indicator", "paleSegment:selection"}));
        QVERIFY(ContrastProbe::failures(samples, "scene").join('\n').contains("scene | control bounds faintField: bounds"));
        QVERIFY(ContrastProbe::counts(samples).endsWith("12 control parts"));
    }
};

QTEST_MAIN(ContrastProbeTest)
#include "tst_contrast_probe.moc"
