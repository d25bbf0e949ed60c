// What the console may show of addresses and reply bodies.
#include <QtTest>

#include "platform/redaction.h"

class RedactionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secretNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("secret");
        for (const char *name : {"access_token", "Access_Token", "ACCESS_TOKEN", "accessToken", "access-token", "refresh_token",
                                 "refreshToken", "id_token", "token", "code", "Code", "client_secret", "clientSecret",
                                 "api_key", "apiKey", "password"})
            QTest::newRow(name) << name << true;
        for (const char *name : {"expires_in", "expires_at", "state", "provider", "scope", "error", "codec", "id"})
            QTest::newRow(name) << name << false;
    }
    void secretNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, secret);
        QCOMPARE(Redaction::isSecretName(name), secret);
    }

    void urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("query") << "lumenquay://auth/callback?access_token=abc&expires_in=3600"
                               << "lumenquay://auth/callback?access_token=<redacted, 3 chars>&expires_in=3600";
        QTest::newRow("fragment") << "https://h.example/cb#access_token=abcd&token_type=bearer&state=s"
                                  << "https://h.example/cb#access_token=<redacted, 4 chars>&token_type=<redacted, 6 chars>&state=s";
        QTest::newRow("other spellings") << "x://h/p?Access_Token=a1&accessToken=b22&id_token=c&code=d4"
                                         << "x://h/p?Access_Token=<redacted, 2 chars>&accessToken=<redacted, 3 chars>"
                                            "&id_token=<redacted, 1 chars>&code=<redacted, 2 chars>";
        QTest::newRow("percent-encoded value") << "x://h/p?code=a%20b" << "x://h/p?code=<redacted, 3 chars>";
        QTest::newRow("user info") << "https://user:pass@h.example/p?q=1" << "https://h.example/p?q=1";
        QTest::newRow("nothing secret") << "https://h.example/p?a=1&b" << "https://h.example/p?a=1&b";
    }
    void urls()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QCOMPARE(Redaction::url(QUrl(url)), shown);
    }

    void bodyExcerpts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QByteArray() << "<0 bytes>";
        QTest::newRow("short") << QByteArray(R"({"error":"nope"})") << R"(<16 bytes>: {"error":"nope"})";
        QTest::newRow("lines joined") << QByteArray("a\nb\r\tc") << "<6 bytes>: a b  c";
        QTest::newRow("secret members") << QByteArray(R"({"access_token": "abcdef", "user": "ada"})")
                                        << R"(<41 bytes>: {"access_token": "<redacted, 6 chars>", "user": "ada"})";
        QTest::newRow("secret in an address") << QByteArray("see https://h/cb?code=12345&x=1")
                                              << "<31 bytes>: see https://h/cb?code=<redacted, 5 chars>&x=1";
        QTest::newRow("not text") << QByteArray("\xff\xfe\x00", 3) << "<3 bytes, not UTF-8 text>";
        // (Plain literals: moc miscounts braces inside raw strings.)
        const QByteArray longBody = QByteArray("{\"refresh_token\":\"") + QByteArray(400, 'k') + "\"}";
        QTest::newRow("cut inside a secret") << longBody
                                             << QStringLiteral("<420 bytes>: {\"refresh_token\":\"<redacted, 182 chars>…");
        QTest::newRow("cut inside a character") << QByteArray(199, 'a') + QByteArray("é").repeated(400)
                                                << "<999 bytes>: " + QString(199, 'a') + "é…";
    }
    void bodyExcerpts()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QCOMPARE(Redaction::bodyExcerpt(body), shown);
    }

    void hugeBodiesGiveShortLines()
    {
        const QByteArray huge(20 * 1024 * 1024, 'x');
        const QString line = Redaction::bodyExcerpt(huge);
        QCOMPARE(line, "<20971520 bytes>: " + QString(Redaction::excerptLength, 'x') + "…");
    }
};

QTEST_GUILESS_MAIN(RedactionTest)
#include "tst_redaction.moc"
