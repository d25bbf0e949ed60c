/*
 * Fails tests when the app's own QML prints a warning. A message handler placed over QtTest's, and
 * a hook on each QML engine's warnings signal, pass every message through location(). A message
 * naming an app module file goes to report(). That fails the running test on the main thread, or
 * is stored in outside. runResult() prints the stored messages and turns a passing exit code into
 * a failure.
 */
#include "ownqmlwarnings.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutex>
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>

namespace {

// The handler the watch was put over: QtTest's during a run, which logs the
// message and honours QTest::ignoreMessage.
QtMessageHandler next = nullptr;

// Guards outside, because messages can come from any thread.
QMutex outsideLock;
QStringList outside;

void report(const QString &where, const QString &message)
{
    const QCoreApplication *app = QCoreApplication::instance();
    // QTest::qFail is used only on the main thread while a test function runs. Anything else is
    // kept for runResult().
    if (app && QThread::currentThread() == app->thread() && QTest::currentTestFunction()) {
        const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
        const QByteArray file = where.left(colon).toUtf8();
        const QByteArray text = ("The app's QML printed a warning: " + message).toUtf8();
        QTest::qFail(text.constData(), file.constData(), where.mid(colon + 1).toInt());
        return;
    }
    const QMutexLocker lock(&outsideLock);
    outside.append(message);
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Passes the message on first, so QtTest still logs it and ignoreMessage still applies.
    if (next)
        next(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    const QString where = OwnQmlWarnings::location(message);
    if (!where.isEmpty())
        report(where, message);
}

void watchMessages()
{
    const QtMessageHandler previous = qInstallMessageHandler(handle);
    // Without this check, installing twice would make next point at handle itself and recurse
    // forever.
    if (previous != handle)
        next = previous;
}

// Hands quick_test_main_with_setup's calls on to the suite's own setup object,
// watching each engine first.
class WatchingSetup : public QObject
{
    Q_OBJECT

public:
    explicit WatchingSetup(QObject *suite) : m_suite(suite) {}

public Q_SLOTS:
    void applicationAvailable() { forward("applicationAvailable()"); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        OwnQmlWarnings::watch(engine);
        forward("qmlEngineAvailable(QQmlEngine*)", Q_ARG(QQmlEngine *, engine));
    }
    void cleanupTestCase() { forward("cleanupTestCase()"); }

private:
    template <typename... Arguments>
    void forward(const char *signature, Arguments... arguments)
    {
        // Calls only the slots the suite's setup object declares; missing ones are silently
        // skipped.
        const int index = m_suite->metaObject()->indexOfMethod(signature);
        if (index >= 0)
            m_suite->metaObject()->method(index).invoke(m_suite, Qt::DirectConnection, arguments...);
    }

    QObject *m_suite;
};

} // namespace

QString OwnQmlWarnings::location(const QString &message)
{
    static const QRegularExpression file(QStringLiteral("qrc:/qt/qml/Lumenquay/[^\\s:\"']+\\.qml:\\d+"));
    return file.match(message).captured();
}

int OwnQmlWarnings::exec(QObject *suite, int argc, char **argv)
{
    // The handler goes in after qInit so that the message handler is wrapped from the start of the
    // run.
    QTest::qInit(suite, argc, argv);
    watchMessages();
    const int result = QTest::qRun();
    // QtTest puts back the handler it found; what the suite's objects print
    // as they go is still watched.
    QTest::qCleanup();
    // qCleanup restores the handler QtTest found, so the watch is installed again to cover the
    // suite's destruction.
    watchMessages();
    return result;
}

void OwnQmlWarnings::watch(QQmlEngine *engine)
{
    // The engine is the connection context, so the hook is removed together with the engine.
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            const QString text = warning.toString();
            const QString where = location(text);
            if (!where.isEmpty())
                report(where, text);
        }
    });
}

QObject *OwnQmlWarnings::quickTestSetup(QObject *suiteSetup)
{
    return new WatchingSetup(suiteSetup);
}

int OwnQmlWarnings::runResult(int result)
{
    const QMutexLocker lock(&outsideLock);
    for (const QString &message : std::as_const(outside))
        std::fprintf(stderr, "FAIL!  : The app's QML printed a warning while no test ran: %s\n", qPrintable(message));
    std::fflush(stderr);
    // A failing run keeps its own code; a code of 0 becomes 1 only when a warning was stored.
    return outside.isEmpty() || result != 0 ? result : 1;
}

#include "ownqmlwarnings.moc"
