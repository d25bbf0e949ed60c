// A suite that makes QML print warnings, run by tst_ownqmlwarnings to see
// which of them fail it. Not a test of its own.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

namespace {
// What an engine prints for this QML at this address.
void load(const QByteArray &qml, const QUrl &url)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(qml, url);
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
}

const QByteArray bindingLoop = "import QtQuick\nItem {\n    property int p: q + 1\n    property int q: p + 1\n}\n";
const QUrl ownFile(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/Probe.qml"));
} // namespace

class OwnQmlWarningsProbe : public QObject
{
    Q_OBJECT

public:
    // A warning while no test runs: as the suite's objects go.
    ~OwnQmlWarningsProbe() override
    {
        if (qEnvironmentVariableIsSet("LQ_PROBE_WARN_AFTER_THE_RUN"))
            load(bindingLoop, ownFile);
    }

private Q_SLOTS:
    void warn_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("binding loop in the app's QML") << bindingLoop << ownFile;
        QTest::newRow("TypeError in the app's QML")
            << QByteArray("import QtQuick\nItem {\n    property var p: null\n    property int q: p.length\n}\n") << ownFile;
        QTest::newRow("ReferenceError in the app's QML")
            << QByteArray("import QtQuick\nItem {\n    property int q: nowhere + 1\n}\n") << ownFile;
        QTest::newRow("binding loop in Qt's own QML")
            << bindingLoop << QUrl(QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Controls/Probe.qml"));
        QTest::newRow("binding loop in a test's QML")
            << bindingLoop << QUrl(QStringLiteral("file:///tmp/tst_probe.qml"));
    }
    void warn()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QUrl, url);
        load(qml, url);
    }
};

QTEST_MAIN(OwnQmlWarningsProbe)
#include "ownqmlwarningsprobe.moc"
