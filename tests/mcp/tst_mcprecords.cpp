/*
 * Tests the plain records behind remote MCP servers: the built-in preset list, the JSON form a
 * server config is stored in, the strict list decoder, and the token store's key naming and origin
 * binding. Each slot builds its inputs directly, so no server or network is involved. The test
 * that stores tokens uses a keychain backed by an in-memory secret store. Data-driven slots pair a
 * _data table of rows with a body that fetches one row at a time.
 */
#include "account/keychainmanager.h"
#include "mcp/mcpremoteconfig.h"
#include "mcp/mcptokenstore.h"
#include "platform/endpoints.h"

#include "memorysecretstore.h"

#include <QJsonDocument>
#include <QTest>

class TestMCPRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presets()
    {
        // Held by reference, so the address check below can show that prebuiltIntegrations returns
        // the same list object on each call.
        const QList<MCPRemoteConfig> &presets = MCPRemoteConfig::prebuiltIntegrations();
        QStringList names;
        // Every preset must need auth, be non-custom, carry a non-null id and point at an https
        // address whose path is exactly /sse.
        for (const MCPRemoteConfig &preset : presets) {
            names.append(preset.name);
            QVERIFY(preset.requiresAuth);
            QVERIFY(!preset.isCustom);
            const QUrl url(preset.url);
            QCOMPARE(url.scheme(), QStringLiteral("https"));
            QCOMPARE(url.path(), QStringLiteral("/sse"));
            QVERIFY(!preset.id.isNull());
        }
        // The names are compared as one ordered list, and the description checks below index by
        // position, so the order of the presets is fixed.
        QCOMPARE(names, QStringList({"Linear", "Asana", "Intercom", "PayPal", "Sentry", "Square"}));
        QCOMPARE(presets.at(0).description,
                 QStringLiteral("Search for and create issues, projects, and comments with OAuth authentication"));
        QCOMPARE(presets.at(5).description, QStringLiteral("Search and manage transaction, merchant, and payment data"));
        // Made once per process.
        QCOMPARE(&MCPRemoteConfig::prebuiltIntegrations(), &presets);
        // Equal ids show the UUIDs are made once rather than regenerated on a later call.
        QCOMPARE(MCPRemoteConfig::prebuiltIntegrations().at(0).id, presets.at(0).id);
    }

    void presetAddressesFollowTheEnvironment()
    {
        // The environment override wins over the built-in address, even with an http scheme; once
        // it is unset, the https default comes back.
        qputenv("LUMENQUAY_MCP_SENTRY_URL", "http://127.0.0.1:4321/sse");
        QCOMPARE(Endpoints::mcpSentry(), QUrl("http://127.0.0.1:4321/sse"));
        qunsetenv("LUMENQUAY_MCP_SENTRY_URL");
        QCOMPARE(Endpoints::mcpSentry().scheme(), QStringLiteral("https"));
    }

    void storedForm()
    {
        // The time carries 750 ms so the round trip below can show that milliseconds are dropped
        // when saving.
        const MCPRemoteConfig config{QUuid("{6f1c0e2a-5b7d-4c3e-9a1b-2d3e4f5a6b7c}"), "My Server", "http://127.0.0.1:3000/sse",
                                     false, "Custom MCP integration", true,
                                     QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 750), Qt::UTC)};
        const QJsonObject json = config.toJson();
        // QJsonObject::keys comes back sorted, so this pins the exact set of seven members, with
        // nothing extra.
        QCOMPARE(json.keys(), QStringList({"dateAdded", "description", "id", "isCustom", "name", "requiresAuth", "url"}));
        // The id is written in upper case without braces, although the config was built from a
        // braced lower-case text.
        QCOMPARE(json.value("id").toString(), QStringLiteral("6F1C0E2A-5B7D-4C3E-9A1B-2D3E4F5A6B7C"));
        // Seconds precision with a Z suffix: 09:30:00.750 in UTC is written as 09:30:00Z.
        QCOMPARE(json.value("dateAdded").toString(), QStringLiteral("2025-03-01T09:30:00Z"));
        QVERIFY(json.value("requiresAuth").isBool());

        const std::optional<MCPRemoteConfig> back = MCPRemoteConfig::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->id, config.id);
        // Compared with the time less its milliseconds, because the stored form no longer has
        // them.
        QCOMPARE(back->dateAdded, QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC));
        QCOMPARE(back->name, config.name);
        QCOMPARE(back->isCustom, true);
    }

    void decodeList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count"); // -1: the whole document fails

        // One valid element; the rows below make their variants by text replacement on it.
        const QByteArray entry = R"({"id":"6f1c0e2a-5b7d-4c3e-9a1b-2d3e4f5a6b7c","name":"A","url":"https://a.example/sse",)"
                                 R"("requiresAuth":true,"description":"d","isCustom":true,"dateAdded":"2025-03-01T09:30:00Z"})";
        // Copies entry before replacing, because QByteArray::replace edits in place and entry must
        // stay intact for the later rows.
        auto with = [&entry](const QByteArray &from, const QByteArray &to) { return QByteArray(entry).replace(from, to); };
        QTest::newRow("empty array") << QByteArray("[]") << 0;
        QTest::newRow("one") << "[" + entry + "]" << 1;
        QTest::newRow("extra member") << "[" + with("\"name\"", "\"extra\":1,\"name\"") + "]" << 1;
        // An offset is accepted and normalised: 10:30:00+01:00 is the same instant as 09:30:00Z,
        // which decodeList checks for one-element rows.
        QTest::newRow("date with an offset") << "[" + with("09:30:00Z", "10:30:00+01:00") + "]" << 1;
        QTest::newRow("missing dateAdded") << "[" + with(R"(,"dateAdded":"2025-03-01T09:30:00Z")", "") + "]" << -1;
        // Fractional seconds are rejected on read, in line with the seconds-only form toJson
        // writes.
        QTest::newRow("fractional seconds") << "[" + with("09:30:00Z", "09:30:00.123Z") + "]" << -1;
        QTest::newRow("flag as text") << "[" + with("\"requiresAuth\":true", "\"requiresAuth\":\"true\"") + "]" << -1;
        QTest::newRow("id not a UUID") << "[" + with("6f1c0e2a-5b7d-4c3e-9a1b-2d3e4f5a6b7c", "not-a-uuid") + "]" << -1;
        // Only the bare hyphenated form is accepted; the braced form fails here even though QUuid
        // itself can parse it.
        QTest::newRow("id in braces") << "[" + with("6f1c0e2a-5b7d-4c3e-9a1b-2d3e4f5a6b7c", "{6f1c0e2a-5b7d-4c3e-9a1b-2d3e4f5a6b7c}") + "]" << -1;
        // Decoding is all or nothing: the second element lacks url, and the valid first element is
        // not returned on its own.
        QTest::newRow("one bad element spoils all") << "[" + entry + "," + with("\"url\":\"https://a.example/sse\",", "") + "]" << -1;
        QTest::newRow("not an array") << entry << -1;
        QTest::newRow("not JSON") << QByteArray("[{") << -1;
        QTest::newRow("element not an object") << QByteArray("[1]") << -1;
    }

    void decodeList()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        QString problem;
        const auto configs = MCPRemoteConfig::decodeList(json, &problem);
        // A count of -1 means no value is returned; any count of zero or more means a list came
        // back.
        QCOMPARE(configs.has_value(), count >= 0);
        if (configs) {
            QCOMPARE(configs->size(), count);
            if (count == 1)
                QCOMPARE(configs->first().dateAdded, QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));
        } else {
            // Every failure must also fill the problem text for the caller.
            QVERIFY(!problem.isEmpty());
        }
    }

    void tokenKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key"); // empty: derived
        QTest::newRow("preset") << "Linear" << "mcp_token_Linear";
        QTest::newRow("dots and dashes") << "my-server.v2_x" << "mcp_token_my-server.v2_x";
        // Names with characters outside the kept set get a derived key instead of the name
        // verbatim.
        QTest::newRow("blank") << "My Server" << QString();
        QTest::newRow("slash") << "a/b" << QString();
        QTest::newRow("emoji") << QStringLiteral("Rocket🚀") << QString();
        // The prefix mcp_token_ is 10 characters, so 90 letters give a 100-character key kept
        // verbatim, while 91 letters switch to a derived key.
        QTest::newRow("91 letters") << QString(91, 'a') << QString();
        QTest::newRow("90 letters") << QString(90, 'a') << QStringLiteral("mcp_token_") + QString(90, 'a');
    }

    void tokenKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        const QString made = MCPTokenStore::key(name);
        // Whatever the name, the key made must pass the keychain's own key check.
        QVERIFY(KeychainManager::isValidKey(made));
        QVERIFY(made.startsWith(QStringLiteral("mcp_token_")));
        // Derived keys are not pinned to a form; the test only requires that adding one letter to
        // the name changes the key.
        if (!key.isEmpty())
            QCOMPARE(made, key);
        else
            QVERIFY(made != MCPTokenStore::key(name + QLatin1Char('x')));
    }

    void tokensAreBoundToTheirOrigin()
    {
        KeychainManager keychain(std::make_unique<MemorySecretStore>(), QStringLiteral("LumenquayMcpTest"));
        MCPTokenStore tokens(keychain);
        MCPRemoteConfig server{QUuid::createUuid(), "My Server", "https://mcp.example.com/v1/sse", true, "", true,
                               QDateTime::currentDateTimeUtc()};
        QVERIFY(tokens.save(server, "tok-1"));
        // save binds the token to the server's origin, and token returns it only for a config
        // whose address has that same origin.
        QCOMPARE(tokens.token(server), std::optional<QString>("tok-1"));
        // The item holds no plain token under the bare name.
        QVERIFY(!keychain.getAPIKey("mcp_token_My Server"));

        MCPRemoteConfig samePlace = server;
        // Scheme and host case, the explicit default port, the path and the query all differ, yet
        // the origin is the same, so the token is still found.
        samePlace.url = "HTTPS://MCP.example.com:443/other/sse?x=1";
        QCOMPARE(tokens.token(samePlace), std::optional<QString>("tok-1"));

        // Another host, http instead of https, a non-default port and an unparseable address each
        // give a different or empty origin, so no token comes back.
        for (const QString url : {"https://evil.example.com/v1/sse", "http://mcp.example.com/v1/sse",
                                  "https://mcp.example.com:8443/v1/sse", "not a url"}) {
            MCPRemoteConfig elsewhere = server;
            elsewhere.url = url;
            QVERIFY2(!tokens.token(elsewhere), qPrintable(url));
        }
        // An item that is not a bound token gives nothing.
        QVERIFY(keychain.saveAPIKey("plain-token", MCPTokenStore::key("Linear")));
        MCPRemoteConfig linear = MCPRemoteConfig::prebuiltIntegrations().at(0);
        QVERIFY(!tokens.token(linear));

        // remove takes only the name, since the item's key is made from the name.
        QVERIFY(tokens.remove(server.name));
        QVERIFY(!tokens.token(server));
    }

    void tokenOriginForms_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        // The host is lower-cased and the https default port 443 is dropped.
        QTest::newRow("https default port") << "https://Mcp.Example.com:443/sse" << "https://mcp.example.com";
        // A non-default port is kept in the origin.
        QTest::newRow("http other port") << "http://127.0.0.1:3000/sse" << "http://127.0.0.1:3000";
        // An address without a host gives an empty origin.
        QTest::newRow("no host") << "/sse" << "";
    }

    void tokenOriginForms()
    {
        QFETCH(QString, url);
        QFETCH(QString, origin);
        QCOMPARE(MCPTokenStore::origin(url), origin);
    }
};

QTEST_GUILESS_MAIN(TestMCPRecords)
#include "tst_mcprecords.moc"
