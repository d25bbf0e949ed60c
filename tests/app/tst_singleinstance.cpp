// One running instance per user: a second `lumenquay` process hands its URLs
// to the first and exits.
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/singleinstance.h"

class SingleInstanceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir runtimeDir;

    // Runs the built app as a second process; spins the event loop meanwhile so
    // that this process, the running instance, can answer.
    int runSecondProcess(const QStringList &arguments)
    {
        // Each second process gets its own process object and a fresh environment copy.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sharing this process's runtime directory gives the child the same socket path as the
        // running instance.
        env.insert("XDG_RUNTIME_DIR", runtimeDir.path());
        // The offscreen platform lets the app run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // The spy exists before start so a quick exit is not missed.
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QStringLiteral(LUMENQUAY_APP_BINARY), arguments);
        // Failures are told apart by sign: -1 did not start, -2 was killed after 20 s, -3 crashed;
        // otherwise the exit code.
        if (!process.waitForStarted())
            return -1;
        // Waiting on the spy spins the event loop, which lets the instance in this process accept
        // and answer the child's connection.
        if (!finished.wait(20000)) {
            process.kill();
            process.waitForFinished();
            return -2;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(runtimeDir.isValid());
        // The runtime directory is made owner-only before use.
        QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Sets the directory for this process too, so socketPath() here and in the child agree.
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    }

    void secondProcessHandsOverItsUrlsInOrder()
    {
        SingleInstance running;
        QCOMPARE(running.start({}), SingleInstance::Role::Primary);
        QSignalSpy received(&running, &SingleInstance::urlsReceived);

        QCOMPARE(runSecondProcess({"lumenquay://x?a=1", "lumenquay://y"}), 0);
        // One hand-over is one signal carrying every URL, in command-line order.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).value<QList<QUrl>>(),
                 (QList<QUrl>{QUrl("lumenquay://x?a=1"), QUrl("lumenquay://y")}));
    }

    void secondProcessWithoutUrlsAsksToRaise()
    {
        SingleInstance running;
        QCOMPARE(running.start({}), SingleInstance::Role::Primary);
        QSignalSpy received(&running, &SingleInstance::urlsReceived);

        // A second process without URLs still sends one, empty, hand-over.
        QCOMPARE(runSecondProcess({}), 0);
        QCOMPARE(received.size(), 1);
        QVERIFY(received.at(0).at(0).value<QList<QUrl>>().isEmpty());
    }

    void socketIsTheUsersOnly()
    {
        SingleInstance running;
        QCOMPARE(running.start({}), SingleInstance::Role::Primary);
        const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // No group or other permission bit may be set on the socket file.
        QCOMPARE(QFile::permissions(SingleInstance::socketPath()) & others, QFileDevice::Permissions());
    }

    void leftoverSocketOfADeadInstanceIsTakenOver()
    {
        {
            // A plain file at the socket path stands for a dead instance's leftover; start() must
            // still become primary and listen.
            QFile stale(SingleInstance::socketPath());
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance running;
        QCOMPARE(running.start({}), SingleInstance::Role::Primary);
        QVERIFY(running.isListening());
    }

    void messagesOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QList<QUrl>>("urls");
        // A message is newline-separated URLs ending with an empty line; percent-encoding is kept
        // as sent.
        QTest::newRow("two urls") << QByteArray("lumenquay://a\nlumenquay://b?c=d%20e\n\n")
                                  << QList<QUrl>{QUrl("lumenquay://a"), QUrl("lumenquay://b?c=d%20e")};
        QTest::newRow("none") << QByteArray("\n") << QList<QUrl>{};
        // Lines that are not URLs are dropped without failing the rest of the message.
        QTest::newRow("junk lines are skipped") << QByteArray("not a url\nlumenquay://ok\n\n")
                                                << QList<QUrl>{QUrl("lumenquay://ok")};
    }
    void messagesOnTheWire()
    {
        QFETCH(QByteArray, message);
        QFETCH(QList<QUrl>, urls);
        SingleInstance running;
        QCOMPARE(running.start({}), SingleInstance::Role::Primary);
        QSignalSpy received(&running, &SingleInstance::urlsReceived);

        QLocalSocket client;
        client.connectToServer(SingleInstance::socketPath());
        QVERIFY(client.waitForConnected(2000));
        // In two pieces: the end of a message may arrive later than its start.
        client.write(message.left(3));
        client.flush();
        QTest::qWait(20);
        client.write(message.mid(3));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).value<QList<QUrl>>(), urls);
        // After the message the server replies "ok\n"; the test waits for the reply or a
        // disconnect.
        QTRY_VERIFY(client.bytesAvailable() > 0 || client.state() == QLocalSocket::UnconnectedState);
        QCOMPARE(client.readAll(), QByteArray("ok\n"));
    }

    void oversizedMessageIsRefused()
    {
        SingleInstance running;
        QCOMPARE(running.start({}), SingleInstance::Role::Primary);
        QSignalSpy received(&running, &SingleInstance::urlsReceived);
        QLocalSocket client;
        client.connectToServer(SingleInstance::socketPath());
        QVERIFY(client.waitForConnected(2000));
        // Ten bytes past the limit, with no newline, must make the server close the connection
        // without emitting anything.
        client.write(QByteArray(SingleInstance::maxMessageBytes + 10, 'a'));
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.size(), 0);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
