#pragma once

// The app's own QML prints nothing. A warning that names a file of the
// Lumenquay module (qrc:/qt/qml/Lumenquay/...: a binding loop, a TypeError, a
// ReferenceError, a value it cannot assign, ...) fails the test that was
// running, naming the file and line; one printed while no test runs fails the
// run. Warnings located in Qt's own QML or in a test's are left alone.
//
// tests/CMakeLists.txt includes this header ahead of every suite's own code,
// so that QTEST_MAIN, QTEST_GUILESS_MAIN and QUICK_TEST_MAIN_WITH_SETUP are
// the ones below: no suite that loads QML, directly or through the views it
// drives, goes without the check.

#include <QObject>
#include <QString>
#include <QtTest/qtest.h>

class QQmlEngine;

namespace OwnQmlWarnings {

// Where a message puts a file of the module: "qrc:/qt/qml/Lumenquay/ui/x.qml:204",
// or empty when it names none.
QString location(const QString &message);

// Runs a QtTest suite as QTest::qExec does, with every message watched from
// the moment QtTest takes them (it replaces the message handler when the run
// starts) until the suite's objects are gone.
int exec(QObject *suite, int argc, char **argv);
// For a Qt Quick test, whose run takes the messages over only inside its
// first TestCase: the engine's own warnings of each QML file.
void watch(QQmlEngine *engine);
// The Qt Quick test's setup object handed to quick_test_main_with_setup: it
// watches each engine, then calls the suite's own setup slots.
QObject *quickTestSetup(QObject *suiteSetup);
// The process's exit code: the run's own, or 1 when a warning came while no
// test ran (printed with its location).
int runResult(int result);

} // namespace OwnQmlWarnings

#undef QTEST_MAIN
#undef QTEST_GUILESS_MAIN

#define LQ_WATCHED_TEST_MAIN(TestObject, ...)                                                                \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        int lqResult_ = 0;                                                                                   \
        {                                                                                                    \
            __VA_ARGS__                                                                                      \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            lqResult_ = OwnQmlWarnings::exec(&tc, argc, argv);                                               \
        }                                                                                                    \
        return OwnQmlWarnings::runResult(lqResult_);                                                         \
    }

#define QTEST_MAIN(TestObject) LQ_WATCHED_TEST_MAIN(TestObject, QTEST_MAIN_SETUP())
#define QTEST_GUILESS_MAIN(TestObject) LQ_WATCHED_TEST_MAIN(TestObject, QTEST_QAPP_SETUP(QCoreApplication))

#ifdef LQ_QUICK_TEST
#include <QtQuickTest/quicktest.h>

#undef QUICK_TEST_MAIN_WITH_SETUP
#define QUICK_TEST_MAIN_WITH_SETUP(name, QuickTestSetupClass)                                                \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        int lqResult_ = 0;                                                                                   \
        {                                                                                                    \
            QuickTestSetupClass setup;                                                                       \
            QObject *watching = OwnQmlWarnings::quickTestSetup(&setup);                                      \
            lqResult_ = quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, watching);      \
            delete watching;                                                                                 \
        }                                                                                                    \
        return OwnQmlWarnings::runResult(lqResult_);                                                         \
    }
#endif
