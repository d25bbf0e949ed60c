// The tables behind the integrations screen's rows, without a window.
#include "ui/integrations/integrationrows.h"

#include <QTest>

using namespace IntegrationRows;

// Q_DECLARE_METATYPE registers these types so that QTest::addColumn and QFETCH can carry them as
// row data.
Q_DECLARE_METATYPE(IntegrationRows::StatusLine)
Q_DECLARE_METATYPE(std::optional<QStringList>)
Q_DECLARE_METATYPE(std::optional<bool>)

class IntegrationRowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a server's connection flag, its optional tool list and its optional last
    // health status, with the status line expected for a server named Linear.
    void prebuiltStatusLine_data()
    {
        QTest::addColumn<bool>("isConnected");
        QTest::addColumn<std::optional<QStringList>>("tools");
        QTest::addColumn<std::optional<bool>>("status");
        QTest::addColumn<StatusLine>("expected");
        using L = std::optional<QStringList>;
        using S = std::optional<bool>;
        QTest::newRow("tools") << true << L(QStringList{"search", "create"}) << S(true) << StatusLine::toolList;
        // A list holding only "Connecting to Linear..." is read as Linear's own placeholder rather
        // than as a tool name.
        QTest::newRow("own placeholder") << true << L(QStringList{"Connecting to Linear..."}) << S(true) << StatusLine::placeholder;
        // The no-tools message also counts as a placeholder, not as a tool.
        QTest::newRow("no-tools placeholder") << true << L(QStringList{"Connected - No tools found"}) << S(true)
                                              << StatusLine::placeholder;
        // Only this server's own placeholder counts as one.
        QTest::newRow("another server's placeholder") << true << L(QStringList{"Connecting to Asana..."}) << S(true)
                                                      << StatusLine::toolList;
        // Placeholder matching is case-sensitive: a lower-case "connecting" is taken as a real
        // tool name.
        QTest::newRow("placeholder other case") << true << L(QStringList{"connecting to Linear..."}) << S(true)
                                                << StatusLine::toolList;
        // A present but empty list gives zeroTools even though the status here is false.
        QTest::newRow("empty list") << true << L(QStringList()) << S(false) << StatusLine::zeroTools;
        // A connected server with no list at all shows only the indicator.
        QTest::newRow("no list") << true << L() << S(true) << StatusLine::indicatorOnly;
        // With the server not connected and no list, only a status of false gives failed; true and
        // no status both give none.
        QTest::newRow("failed") << false << L() << S(false) << StatusLine::failed;
        QTest::newRow("was fine") << false << L() << S(true) << StatusLine::none;
        QTest::newRow("never tried") << false << L() << S() << StatusLine::none;
    }
    void prebuiltStatusLine()
    {
        QFETCH(bool, isConnected);
        QFETCH(std::optional<QStringList>, tools);
        QFETCH(std::optional<bool>, status);
        QFETCH(StatusLine, expected);
        // The fourth ServerState field is false in every row, so these cases never vary it.
        QCOMPARE(IntegrationRows::prebuiltStatusLine(QStringLiteral("Linear"),
                                                     ServerState{isConnected, tools, status, false}),
                 expected);
    }

    void connectLabel_data()
    {
        QTest::addColumn<bool>("isConnecting");
        QTest::addColumn<std::optional<bool>>("status");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        // Being mid-connect takes precedence over a failed last attempt, so the spinner shows even
        // with status false.
        QTest::newRow("connecting wins") << true << std::optional<bool>(false) << "spinner" << "Connecting...";
        // Only a false status swaps the icon for the warning triangle; the text stays Connect.
        QTest::newRow("last attempt failed") << false << std::optional<bool>(false) << "exclamationmark.triangle.fill"
                                             << "Connect";
        QTest::newRow("healthy before") << false << std::optional<bool>(true) << "plus.circle" << "Connect";
        QTest::newRow("never tried") << false << std::optional<bool>() << "plus.circle" << "Connect";
    }
    void connectLabel()
    {
        QFETCH(bool, isConnecting);
        QFETCH(std::optional<bool>, status);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        const ConnectLabel label = connectButtonLabel(isConnecting, status);
        QCOMPARE(label.icon, icon);
        QCOMPARE(label.text, text);
    }

    void customToolCount_data()
    {
        QTest::addColumn<bool>("isConnected");
        QTest::addColumn<std::optional<QStringList>>("tools");
        QTest::addColumn<QString>("expected");
        // For a custom server the placeholder is not filtered out, so one placeholder entry counts
        // as "1 tools"; the word stays plural even for one.
        QTest::newRow("placeholder counts") << true << std::optional<QStringList>(QStringList{"Connecting to Mine..."}) << "1 tools";
        QTest::newRow("empty") << true << std::optional<QStringList>(QStringList()) << "0 tools";
        // No tool list, or a server that is not connected, gives an empty string rather than a
        // count.
        QTest::newRow("no entry") << true << std::optional<QStringList>() << "";
        QTest::newRow("not connected") << false << std::optional<QStringList>(QStringList{"a", "b"}) << "";
    }
    void customToolCount()
    {
        QFETCH(bool, isConnected);
        QFETCH(std::optional<QStringList>, tools);
        QFETCH(QString, expected);
        // Status is fixed to true here, so only the connection flag and the tool list vary.
        QCOMPARE(customToolCountText(ServerState{isConnected, tools, true, false}), expected);
    }

    void chips_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("more");
        QTest::newRow("none") << 0 << 0 << "";
        QTest::newRow("five") << 5 << 5 << "";
        // Up to five chips are shown and the rest become a "+N more" label: for example, twelve
        // tools show five chips and "+7 more".
        QTest::newRow("six") << 6 << 5 << "+1 more";
        QTest::newRow("twelve") << 12 << 5 << "+7 more";
    }
    void chips()
    {
        QFETCH(int, count);
        QFETCH(int, shown);
        QFETCH(QString, more);
        QStringList tools;
        for (int i = 0; i < count; ++i)
            tools << QStringLiteral("tool_%1").arg(i);
        const ToolChips chips = toolChips(tools);
        // tools.mid(0, shown) is the expected leading chips in their original order; for a count
        // of 0 it is an empty list.
        QCOMPARE(chips.shown, tools.mid(0, shown));
        QCOMPARE(chips.more, more);
    }

    void localState_data()
    {
        QTest::addColumn<bool>("isEnabled");
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<LocalState>("expected");
        // A disabled integration is disconnected whether or not a key is stored.
        QTest::newRow("off without key") << false << false << LocalState::disconnected;
        QTest::newRow("off with key") << false << true << LocalState::disconnected;
        // Enabled without a key asks for setup; connected needs both the enabled flag and the key.
        QTest::newRow("on without key") << true << false << LocalState::setupRequired;
        QTest::newRow("on with key") << true << true << LocalState::connected;
    }
    void localState()
    {
        QFETCH(bool, isEnabled);
        QFETCH(bool, hasKey);
        QFETCH(LocalState, expected);
        QCOMPARE(IntegrationRows::localState(isEnabled, hasKey), expected);
    }

    // The address feedback as typed, and whether Add may be pressed with a
    // name given.
    void addressFeedback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("addEnabled");
        QTest::newRow("https") << "https://mcp.example.com/sse" << "" << "green" << true;
        // Plain http may still be added, but it is shown in orange with a warning.
        QTest::newRow("http warns") << "http://127.0.0.1:3000/sse"
                                    << "Warning: Using non-secure connection. Consider HTTPS for production." << "orange"
                                    << true;
        // Accepted here; the add itself refuses it (the service compares the
        // scheme as written).
        QTest::newRow("capitals") << "HTTPS://mcp.example.com/sse" << "" << "green" << true;
        // Any other scheme, a missing scheme or an empty field turns the feedback red and blocks
        // Add.
        QTest::newRow("ftp") << "ftp://files.example.com" << "URL scheme must be one of: https, http" << "red" << false;
        QTest::newRow("no scheme") << "mcp.example.com/sse" << "URL must include a scheme (https, http)" << "red"
                                   << false;
        QTest::newRow("empty") << "" << "URL cannot be empty" << "red" << false;
    }
    void addressFeedback()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        QFETCH(QString, color);
        QFETCH(bool, addEnabled);
        // urlFeedback judges the address alone; its message and colour then feed canAdd.
        const URLFeedback feedback = urlFeedback(url);
        // An absent message is compared as an empty string, so no message and an empty one look
        // alike here.
        QCOMPARE(feedback.message.value_or(QString()), message);
        QCOMPARE(colorName(feedback.color), color);
        // Every row uses the name Mine, so only the address decides whether Add is enabled.
        QCOMPARE(canAdd(QStringLiteral("Mine"), url, feedback.message, feedback.color), addEnabled);
    }

    void addNeedsNameAndAddress()
    {
        const URLFeedback good = urlFeedback(QStringLiteral("https://mcp.example.com/sse"));
        // An empty name blocks Add even when the address feedback is green.
        QVERIFY(!canAdd(QString(), QStringLiteral("https://mcp.example.com/sse"), good.message, good.color));
        // A name of blanks is a name: stored as typed.
        QVERIFY(canAdd(QStringLiteral("  "), QStringLiteral("https://mcp.example.com/sse"), good.message, good.color));
        // Nothing typed into the address yet: no message, still disabled.
        QVERIFY(!canAdd(QStringLiteral("Mine"), QString(), std::nullopt, FeedbackColor::red));
        // An empty description falls back to the default text, while a single blank is kept as
        // typed.
        QCOMPARE(descriptionOrDefault(QString()), "Custom MCP integration");
        QCOMPARE(descriptionOrDefault(QStringLiteral(" ")), " ");
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty") << "" << true;
        // A search of only blanks matches everything, just as the empty search does.
        QTest::newRow("blanks") << "   " << true;
        // Matching ignores case, so "LIN" finds Linear.
        QTest::newRow("name, other case") << "LIN" << true;
        QTest::newRow("description") << "issues" << true;
        // Each word must be found in some field, but different words may come from different
        // fields: "linear oauth" matches across name and description, while "linear slack" fails
        // on slack.
        QTest::newRow("words across fields") << "linear oauth" << true;
        QTest::newRow("one word missing") << "linear slack" << false;
        QTest::newRow("no match") << "notion" << false;
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(bool, matches);
        // Every row searches the same fixed name and description.
        const QStringList fields{QStringLiteral("Linear"),
                                 QStringLiteral("Search for and create issues, projects, and comments with OAuth "
                                                "authentication")};
        QCOMPARE(matchesSearch(search, fields), matches);
    }
};

// QTEST_GUILESS_MAIN runs these tests under a non-GUI application, so no window or display is
// needed.
QTEST_GUILESS_MAIN(IntegrationRowsTest)
#include "tst_integrationrows.moc"
