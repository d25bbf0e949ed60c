// KeychainManager against the real Secret Service of the test environment.
#include <QtTest>

#include "account/keychainmanager.h"
#include "platform/libsecretstore.h"

// Drives KeychainManager through a LibsecretStore under its own service name, so every test works
// on a keyring service that only it writes to.
class KeychainManagerTest : public QObject
{
    Q_OBJECT

    // A service name of its own, so that the test never touches real items.
    KeychainManager keychain{std::make_unique<LibsecretStore>(), QStringLiteral("LumenquayTest")};

private Q_SLOTS:
    // Runs before every test function; wiping the service first keeps leftovers from an earlier or
    // failed run out of the getAPIKey and listStoredKeys results below.
    void init() { QVERIFY(keychain.deleteAllAPIKeys()); }

    void keyRule_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        // The key rows pin a 100-character ceiling and an empty-key refusal; dots, dashes,
        // underscores and non-Latin letters pass, while a space, slash or colon is refused.
        QTest::newRow("token key") << "com.lumenquay.accesstoken" << true;
        QTest::newRow("dash") << "brave-search" << true;
        QTest::newRow("underscore") << "notion_api_key" << true;
        QTest::newRow("100 chars") << QString(100, 'a') << true;
        QTest::newRow("101 chars") << QString(101, 'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("space") << "my key" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("other script") << QStringLiteral("ключ") << true;
        // 99 'a' plus "e" and a combining acute accent are 101 UTF-16 units and 101 code points,
        // yet the key is valid, so the length rule counts neither of those units.
        QTest::newRow("combining mark counts once") << (QString(99, 'a') + QStringLiteral("e\u0301")) << true;
        // Four visible characters, well under the limit, yet refused, so it is the character rule
        // rather than the length that turns away the emoji.
        QTest::newRow("emoji") << QStringLiteral("key🔑") << false;
    }
    void keyRule()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(KeychainManager::isValidKey(key), valid);
    }

    void valueRule_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        // Values are bounded at 3000 and must not be empty, with the same on/off boundary pattern
        // as the key rows.
        QTest::newRow("3000 chars") << QString(3000, 'v') << true;
        QTest::newRow("3001 chars") << QString(3001, 'v') << false;
        QTest::newRow("empty") << "" << false;
        // Each key emoji is a surrogate pair, so this value is 6000 UTF-16 units; it still passes,
        // which shows the 3000 limit is not measured in QChars.
        QTest::newRow("3000 emoji") << QString(QStringLiteral("🔑")).repeated(3000) << true;
    }
    void valueRule()
    {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QCOMPARE(KeychainManager::isValidValue(value), valid);
    }

    // Requires a reachable Secret Service in the test session; tst_keychainunavailable.cpp checks
    // the case where none is reachable.
    void availableWithTheSessionKeyring() { QVERIFY(keychain.isAvailable()); }

    void saveReadUpdateDelete()
    {
        // getAPIKey returns an empty optional for a key that was never stored; a second save under
        // the same key replaces the value, and non-ASCII text round-trips unchanged.
        QVERIFY(!keychain.getAPIKey("brave-search"));
        QVERIFY(keychain.saveAPIKey("first", "brave-search"));
        QCOMPARE(keychain.getAPIKey("brave-search").value_or(""), QStringLiteral("first"));
        QVERIFY(keychain.saveAPIKey(QStringLiteral("zweiter Schlüssel ✓"), "brave-search"));
        QCOMPARE(keychain.getAPIKey("brave-search").value_or(""), QStringLiteral("zweiter Schlüssel ✓"));
        QVERIFY(keychain.deleteAPIKey("brave-search"));
        QVERIFY(!keychain.getAPIKey("brave-search"));
        // Deleting a key that is not there still reports success, so callers can delete without
        // checking first.
        QVERIFY2(keychain.deleteAPIKey("never-stored"), "deleting a missing key answers true");
    }

    void refusedInputsWriteNothing()
    {
        // Each refused call returns false or an empty optional; the closing listStoredKeys shows
        // that only the valid 3000-character save under "long-value" was stored.
        QVERIFY(!keychain.saveAPIKey("", "empty-value"));
        QVERIFY(!keychain.saveAPIKey(QString(3001, 'x'), "long-value"));
        QVERIFY(!keychain.saveAPIKey("v", "bad key"));
        QVERIFY(!keychain.deleteAPIKey("bad/key"));
        QVERIFY(!keychain.getAPIKey("bad:key"));
        QVERIFY(keychain.saveAPIKey(QString(3000, 'x'), "long-value"));
        QCOMPARE(keychain.listStoredKeys(), QStringList{"long-value"});
    }

    void listAndDeleteAllStayInTheirService()
    {
        // A second manager under another service name shares the same store, so listing and
        // deleting all keys must be limited to their own service.
        KeychainManager other{std::make_unique<LibsecretStore>(), QStringLiteral("LumenquayTestOther")};
        QVERIFY(other.saveAPIKey("x", "kept"));
        QVERIFY(keychain.saveAPIKey("a", "com.lumenquay.accesstoken"));
        QVERIFY(keychain.saveAPIKey("b", "com.lumenquay.refreshtoken"));
        QStringList keys = keychain.listStoredKeys();
        // Sorted because the test does not depend on the order listStoredKeys returns.
        keys.sort();
        QCOMPARE(keys, (QStringList{"com.lumenquay.accesstoken", "com.lumenquay.refreshtoken"}));
        QVERIFY(keychain.deleteAllAPIKeys());
        QVERIFY(keychain.listStoredKeys().isEmpty());
        QCOMPARE(other.getAPIKey("kept").value_or(""), QStringLiteral("x"));
        // Cleans up by hand, because init only wipes the test's own service.
        QVERIFY(other.deleteAllAPIKeys());
    }
};

QTEST_GUILESS_MAIN(KeychainManagerTest)
#include "tst_keychainmanager.moc"
