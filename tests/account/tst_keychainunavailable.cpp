// KeychainManager with no Secret Service within reach: every operation fails
// cleanly and says why.
#include <QtTest>

#include "account/keychainmanager.h"
#include "platform/libsecretstore.h"

class KeychainUnavailableTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyOperationFails()
    {
        KeychainManager keychain{std::make_unique<LibsecretStore>(), QStringLiteral("LumenquayTest")};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Secret Service is not available"));
        QVERIFY(!keychain.isAvailable());
        QVERIFY(!keychain.saveAPIKey("v", "k"));
        QVERIFY(!keychain.getAPIKey("k"));
        QVERIFY(!keychain.deleteAPIKey("k"));
        QVERIFY(keychain.listStoredKeys().isEmpty());
    }
};

int main(int argc, char **argv)
{
    // Before anything opens the session bus: an address where none listens.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumenquay-bus");
    QCoreApplication app(argc, argv);
    KeychainUnavailableTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychainunavailable.moc"
