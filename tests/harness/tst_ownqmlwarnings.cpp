// The check that the app's own QML prints nothing (support/ownqmlwarnings.h),
// on suites made to print: a binding loop, a TypeError or a ReferenceError
// located in a file of the module fails the test that was running, naming the
// file and line, in a QtTest suite and in a Qt Quick test alike; one printed
// while no test runs fails the run; Qt's own QML and a test's are left alone.
#include <QProcess>
#include <QtTest>

namespace {
struct Run {
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// QtTest's verdict line for a test, with the line after it ("Loc: ...").
QString verdict(const QString &output, const QString &test)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if ((line.startsWith(QLatin1String("PASS   : ")) || line.startsWith(QLatin1String("FAIL!  : ")))
            && line.mid(9).startsWith(test))
            return line + QLatin1Char('\n') + lines.value(i + 1).trimmed();
    }
    return QString();
}
} // namespace

class OwnQmlWarningsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testsFailOnTheirOwnQml_data()
    {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("test");
        // Empty for a test that passes.
        QTest::addColumn<QString>("location");
        const QString suite = QStringLiteral(LQ_PROBE);
        const QString quick = QStringLiteral(LQ_QUICK_PROBE);
        QTest::newRow("QtTest: binding loop") << suite << "OwnQmlWarningsProbe::warn(binding loop in the app's QML)"
                                              << "Probe.qml:2";
        QTest::newRow("QtTest: TypeError") << suite << "OwnQmlWarningsProbe::warn(TypeError in the app's QML)"
                                           << "Probe.qml:4";
        QTest::newRow("QtTest: ReferenceError") << suite << "OwnQmlWarningsProbe::warn(ReferenceError in the app's QML)"
                                                << "Probe.qml:3";
        QTest::newRow("QtTest: Qt's own QML") << suite << "OwnQmlWarningsProbe::warn(binding loop in Qt's own QML)"
                                              << "";
        QTest::newRow("QtTest: a test's QML") << suite << "OwnQmlWarningsProbe::warn(binding loop in a test's QML)"
                                              << "";
        QTest::newRow("Qt Quick: binding loop") << quick << "ownqmlwarnings_probe::Probe::test_bindingLoopInTheAppsQml()"
                                                << "Probe.qml:2";
        QTest::newRow("Qt Quick: TypeError") << quick << "ownqmlwarnings_probe::Probe::test_typeErrorInTheAppsQml()"
                                             << "Probe.qml:4";
        QTest::newRow("Qt Quick: a test's QML") << quick << "ownqmlwarnings_probe::Probe::test_bindingLoopInATestsQml()"
                                                << "";
    }
    void testsFailOnTheirOwnQml()
    {
        QFETCH(QString, probe);
        QFETCH(QString, test);
        QFETCH(QString, location);
        const Run probeRun = run(probe, {}, QProcessEnvironment::systemEnvironment());
        const QString line = verdict(probeRun.output, test);
        QVERIFY2(!line.isEmpty(), qPrintable(probeRun.output));
        if (location.isEmpty()) {
            QVERIFY2(line.startsWith(QLatin1String("PASS")), qPrintable(line));
            return;
        }
        QVERIFY2(line.startsWith(QLatin1String("FAIL!")), qPrintable(line));
        const QString file = QStringLiteral("qrc:/qt/qml/Lumenquay/ui/") + location;
        QVERIFY2(line.contains(QLatin1String("The app's QML printed a warning: ") + file), qPrintable(line));
        // Where QtTest points the failure: the QML file and line.
        const QString loc = QStringLiteral("Loc: [qrc:/qt/qml/Lumenquay/ui/%1(%2)]")
                                .arg(location.section(QLatin1Char(':'), 0, 0), location.section(QLatin1Char(':'), 1));
        QVERIFY2(line.contains(loc), qPrintable(line));
        // Every failing test counts towards the exit code.
        QVERIFY2(probeRun.exitCode > 0, qPrintable(probeRun.output));
    }

    // Printed as the suite's objects go, after the last test: the run fails.
    void theRunFailsOnAWarningOutsideAnyTest()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LQ_PROBE_WARN_AFTER_THE_RUN"), QStringLiteral("1"));
        const Run probeRun = run(QStringLiteral(LQ_PROBE), {QStringLiteral("warn:binding loop in Qt's own QML")}, environment);
        QVERIFY2(probeRun.output.contains(QLatin1String("Totals: 3 passed, 0 failed")), qPrintable(probeRun.output));
        QVERIFY2(probeRun.output.contains(QLatin1String("The app's QML printed a warning while no test ran: "
                                                        "qrc:/qt/qml/Lumenquay/ui/Probe.qml:2")),
                 qPrintable(probeRun.output));
        QCOMPARE(probeRun.exitCode, 1);
    }
};

QTEST_MAIN(OwnQmlWarningsTest)
#include "tst_ownqmlwarnings.moc"
