// The chat views' presenters: the display rules of bubbles, tool cards,
// result cards and notes; the chat box's conditions, banners, dots, toolbar,
// sending (a refused text stays and says why), copying and agent-mode
// analytics; the rows' approval cards; the notes; the reader's blocks.
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include "theme/designtokens.h"
#include "theme/statuscolors.h"
#include "theme/thememanager.h"
#include "analyticsrecorder.h"
#include "chatrig.h"
#include "platform/systemappearance.h"
#include "ui/chat/chatboxmodel.h"
#include "ui/chat/chatformat.h"
#include "ui/chat/chatmessagerows.h"
#include "ui/chat/chatpalette.h"
#include "ui/chat/commentsmodel.h"
#include "ui/chat/longtextmodel.h"
#include "ui/livecall/livecalldrafts.h"

using namespace std::chrono_literals;

namespace {
// Gives each Box's ThemeManager a desktop that never asks for dark, so a System theme resolves to
// light unless a test swaps in another appearance, as chatFollowsTheDesktop does.
class LightAppearance : public SystemAppearance
{
public:
    bool prefersDark() const override { return false; }
};

// Collects the message texts in list order so that a whole conversation, including the
// "Thinking..." placeholder while it stands, can be compared in one QCOMPARE.
QStringList contents(const ChatViewModel &chat)
{
    QStringList lines;
    for (const ChatMessage &message : chat.messages()->items())
        lines.append(message.content);
    return lines;
}

// Scales the existing alpha rather than setting it: an opaque accent with factor 0.3 ends at alpha
// 0.3, while a colour already at 0.8 with factor 0.3 ends at 0.24. The expected colours below are
// built this way.
QColor opacity(QColor color, double factor)
{
    color.setAlphaF(color.alphaF() * factor);
    return color;
}

// The chat box over a rig, with its own theme, colours and analytics.
struct Box {
    // Members are built in declaration order, so themes exists before colors reads it, and model,
    // declared last, is destroyed first, before the rig and themes it was built over.
    ChatRig rig;
    ThemeManager themes{new LightAppearance};
    StatusColors colors{themes};
    AnalyticsRecorder analytics;
    std::unique_ptr<ChatBoxModel> model;

    // Returns false without building a model when the rig fails, leaving model null; callers wrap
    // it in QVERIFY so that a failure stops the test.
    bool create(bool withBackend, ThemeManager::AppTheme theme = ThemeManager::AppTheme::Light)
    {
        // The theme is set and pending events are delivered before the model exists, so the
        // model's first colours come from the requested theme.
        themes.setCurrentTheme(theme);
        QCoreApplication::processEvents();
        if (!rig.create(withBackend))
            return false;
        // A fixed English (US) locale and the Berlin time zone keep every time text the model
        // shows the same on any machine.
        model = std::make_unique<ChatBoxModel>(analytics.service, *rig.configuration, themes, colors, rig.clock,
                                               QLocale(QLocale::English, QLocale::UnitedStates),
                                               QTimeZone(QByteArrayLiteral("Europe/Berlin")));
        model->setChatController(rig.chat.get());
        model->setZudiController(rig.zudi.get());
        // Discards the events recorded while the box was set up, so a test's take() sees only what
        // its own steps reported.
        analytics.take();
        return true;
    }
    // The view model behind the rig's chat controller; tests feed it history and responses
    // directly when no backend is wanted.
    ChatViewModel &chat() { return *rig.chat->chatModel(); }
    // A name missing from the toolbar gives an empty map, so value("enabled").toBool() on it reads
    // false.
    QVariantMap button(const QString &name) const { return model->toolbar().value(name).toMap(); }
};
} // namespace

// QTest runs the private slots in declaration order, with initTestCase first; each name_data slot
// supplies the rows for the slot of the same name.
class ChatViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points standard paths at test locations, and the empty sink keeps console
        // output out of the test log.
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
    }

    // ---- display rules ----

    void metaLine()
    {
        // 09:05:59 UTC shows as 10:05 in Berlin, one hour ahead at that instant; the 59 seconds
        // are dropped, not rounded up to 10:06.
        const QDateTime morning(QDate(2025, 1, 6), QTime(9, 5, 59), Qt::UTC);
        QCOMPARE(ChatFormat::timeText(morning, QTimeZone("Europe/Berlin")), QStringLiteral("10:05"));
        QCOMPARE(ChatFormat::timeText(morning, QTimeZone("America/New_York")), QStringLiteral("04:05"));
        // Fourteen hours later it is 23:05 UTC, which is 00:05 on the next day in Berlin, so the
        // text follows the zone across midnight.
        QCOMPARE(ChatFormat::timeText(morning.addSecs(14 * 3600), QTimeZone("Europe/Berlin")), QStringLiteral("00:05"));
        // One decimal with rounding: 3.14159 gives 3.1 and 12.96 gives 13.0, keeping the trailing
        // zero; no time at all gives an empty text.
        QCOMPARE(ChatFormat::processingTimeText(3.14159), QStringLiteral("(3.1s)"));
        QCOMPARE(ChatFormat::processingTimeText(0.0), QStringLiteral("(0.0s)"));
        QCOMPARE(ChatFormat::processingTimeText(12.96), QStringLiteral("(13.0s)"));
        QCOMPARE(ChatFormat::processingTimeText(std::nullopt), QString());
    }

    void suggestionIds_data()
    {
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<bool>("suggestion");
        // The prefix "agent_suggestion_" decides alone: an empty tail still counts, while a
        // missing underscore or another letter case does not.
        QTest::newRow("suggestion") << "agent_suggestion_6F9619FF" << true;
        QTest::newRow("the prefix alone") << "agent_suggestion_" << true;
        QTest::newRow("no underscore") << "agent_suggestion" << false;
        QTest::newRow("other case") << "Agent_Suggestion_6F9619FF" << false;
        QTest::newRow("reply") << "msg-7" << false;
    }
    void suggestionIds()
    {
        QFETCH(QString, messageId);
        QFETCH(bool, suggestion);
        QCOMPARE(ChatFormat::isAgentSuggestionId(messageId), suggestion);
        // For a message from the user the id is ignored: bubbleKind gives User even for a
        // suggestion id.
        QCOMPARE(ChatFormat::bubbleKind(false, messageId),
                 suggestion ? ChatFormat::BubbleKind::Suggestion : ChatFormat::BubbleKind::Assistant);
        QCOMPARE(ChatFormat::bubbleKind(true, messageId), ChatFormat::BubbleKind::User);
        // Every text and symbol of the approval card switches together on the same id test.
        const ChatFormat::ApprovalPresentation card = ChatFormat::approvalPresentation(messageId);
        QCOMPARE(card.isSuggestion, suggestion);
        QCOMPARE(card.headerTitle, suggestion ? "Agent Suggestion" : "Permission Required");
        QCOMPARE(card.explanation,
                 suggestion ? "The AI agent suggests using this tool:" : "The AI wants to use the following tools:");
        QCOMPARE(card.denyText, suggestion ? "Dismiss" : "Deny");
        QCOMPARE(card.approveText, suggestion ? "Execute" : "Approve");
        QCOMPARE(card.approveSymbol, suggestion ? "play.fill" : "checkmark");
        QCOMPARE(card.headerSymbol, suggestion ? "brain.head.profile.fill" : "exclamationmark.triangle.fill");
    }

    void toolNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        QTest::newRow("web search") << "brave_web_search" << "magnifyingglass" << "Web Search";
        QTest::newRow("local search") << "brave_local_search" << "location" << "Local Search";
        // Only the exact lower-case names get their own symbols; any other name falls back to the
        // wrench, with a label made from its underscore-separated words.
        QTest::newRow("capitalised web search is another tool") << "Brave_Web_Search" << "wrench" << "Brave Web Search";
        QTest::newRow("scrape") << "firecrawl_scrape" << "wrench" << "Firecrawl Scrape";
        QTest::newRow("no underscore") << "search" << "wrench" << "Search";
        // Each word is capitalised with the rest lowered, so "get_URL" becomes "Get Url".
        QTest::newRow("upper-case run is lowered") << "get_URL" << "wrench" << "Get Url";
        QTest::newRow("remote tool") << "mcp_linear_create_issue" << "wrench" << "Mcp Linear Create Issue";
    }
    void toolNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, symbol);
        QFETCH(QString, label);
        QCOMPARE(ChatFormat::toolPresentation(name), (ChatFormat::ToolPresentation{symbol, label}));
    }

    void argumentLines()
    {
        const QString longText(500, QLatin1Char('x'));
        // One parameter of each JSON kind, plus a string longer than valueLimit, so that every
        // formatting branch is checked in one call.
        const QJsonObject parameters{{"query", "Acme"},          {"count", 3},      {"Zeta", true},
                                     {"_under", QJsonValue()},   {"ratio", 2.5},    {"ids", QJsonArray{1, "two"}},
                                     {"filter", QJsonObject{{"a", 1}}}, {"body", longText}};
        // Lines come back sorted by name in code-point order, not in the object's insertion order.
        const QList<ChatFormat::ArgumentLine> lines = ChatFormat::argumentLines(parameters);
        QStringList names;
        for (const ChatFormat::ArgumentLine &line : lines)
            names << line.name;
        // Code-point order: upper case, then "_", then lower case.
        QCOMPARE(names, QStringList({"Zeta", "_under", "body", "count", "filter", "ids", "query", "ratio"}));
        QCOMPARE(lines.at(0).value, QStringLiteral("true"));
        // A JSON null shows as the word null, and strings show without quotes, as the "Acme" value
        // at index 6 does.
        QCOMPARE(lines.at(1).value, QStringLiteral("null"));
        // The 500 x's are cut to valueLimit characters followed by a single ellipsis character
        // (U+2026), so this row checks the cut only while valueLimit stays below 500.
        QCOMPARE(lines.at(2).value, QString(ChatFormat::valueLimit, QLatin1Char('x')) + QChar(0x2026));
        QCOMPARE(lines.at(3).value, QStringLiteral("3"));
        // Objects and arrays are shown as compact JSON, without spaces.
        QCOMPARE(lines.at(4).value, QStringLiteral(R"({"a":1})"));
        QCOMPARE(lines.at(5).value, QStringLiteral(R"([1,"two"])"));
        QCOMPARE(lines.at(6).value, QStringLiteral("Acme"));
        QCOMPARE(lines.at(7).value, QStringLiteral("2.5"));
        // An empty parameter object gives no lines at all.
        QVERIFY(ChatFormat::argumentLines({}).isEmpty());
    }

    void shortResult_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("shown");
        const QString hundred(100, QLatin1Char('a'));
        // 100 characters pass untouched, while 101 are cut to 100 followed by "...".
        QTest::newRow("exactly 100") << hundred << hundred;
        QTest::newRow("101") << hundred + "b" << hundred + "...";
        QTest::newRow("empty") << QString() << QString();
        QString emoji;
        for (int i = 0; i < 101; ++i)
            emoji += QStringLiteral("👍🏽");
        // Each thumbs-up with a skin tone takes 4 UTF-16 units. Of 101 such emoji, the expected
        // text keeps left(400), which is exactly 100 emoji, so the limit counts visible
        // characters, not code units.
        QTest::newRow("emoji with a skin tone") << emoji << emoji.left(100 * 4) + "...";
        QString accented;
        for (int i = 0; i < 101; ++i)
            accented += QStringLiteral("e\u0301");
        // "e" with a combining acute accent takes 2 units, so 100 visible characters are
        // left(200), and no accent is split from its letter.
        QTest::newRow("combining marks") << accented << accented.left(200) + "...";
    }
    void shortResult()
    {
        QFETCH(QString, result);
        QFETCH(QString, shown);
        QCOMPARE(ChatFormat::shortResult(result), shown);
    }

    // A bubble or an open card lays out a bounded part of a long text.
    void preview()
    {
        QStringList many;
        for (int i = 1; i <= 10000; ++i)
            many << QStringLiteral("Line %1").arg(i);
        // 10000 lines exceed previewLines, so only the first previewLines lines are kept and the
        // note gives both counts.
        const ChatFormat::TextPreview lines = ChatFormat::preview(many.join('\n'));
        QVERIFY(lines.isTruncated);
        QCOMPARE(lines.lineCount, 10000);
        QCOMPARE(lines.text, many.mid(0, ChatFormat::previewLines).join('\n'));
        QCOMPARE(lines.note, QStringLiteral("Showing the first 200 of 10000 lines."));

        // 1 << 20 gives 1048576 characters on a single line, so the character limit applies on its
        // own without the line limit.
        const QString megabyte(1 << 20, QLatin1Char('z'));
        const ChatFormat::TextPreview characters = ChatFormat::preview(megabyte);
        QCOMPARE(characters.text.size(), ChatFormat::previewCharacters);
        QCOMPARE(characters.note, QStringLiteral("Showing the first 4000 of 1048576 characters."));

        // Never half an emoji.
        const QString emoji = QString(ChatFormat::previewCharacters - 1, QLatin1Char('a')) + QStringLiteral("😀 tail");
        QCOMPARE(ChatFormat::preview(emoji).text.size(), ChatFormat::previewCharacters - 1);

        // A text inside both limits comes back unchanged, with no note.
        const ChatFormat::TextPreview whole = ChatFormat::preview(QStringLiteral("two\nlines"));
        QVERIFY(!whole.isTruncated);
        QCOMPARE(whole.text, QStringLiteral("two\nlines"));
        QVERIFY(whole.note.isEmpty());
    }

    void noteAges_data()
    {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<QString>("text");
        // Under 60 s reads "just now". Minutes and hours are floored: 3599 s is 59.98 minutes and
        // reads "59m ago", and 86399 s reads "23h ago".
        QTest::newRow("59 s") << 59 << "just now";
        QTest::newRow("60 s") << 60 << "1m ago";
        QTest::newRow("3599 s") << 3599 << "59m ago";
        QTest::newRow("3600 s") << 3600 << "1h ago";
        QTest::newRow("a second short of a day") << 86399 << "23h ago";
        QTest::newRow("a day") << 86400 << "1d ago";
        // A time in the future, here 300 s ahead, reads "just now" rather than a negative age.
        QTest::newRow("in the future") << -300 << "just now";
    }
    void noteAges()
    {
        QFETCH(int, ageSeconds);
        QFETCH(QString, text);
        const QDateTime now(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
        QCOMPARE(ChatFormat::relativeTime(now.addSecs(-ageSeconds), now), text);
    }

    void authorInitial()
    {
        QCOMPARE(ChatFormat::authorInitial(QStringLiteral("You")), QStringLiteral("Y"));
        // The first visible character is taken and upper-cased: "é" gives "É", and the emoji keeps
        // its skin-tone modifier as one initial.
        QCOMPARE(ChatFormat::authorInitial(QStringLiteral("élan")), QStringLiteral("É"));
        QCOMPARE(ChatFormat::authorInitial(QStringLiteral("👍🏽 team")), QStringLiteral("👍🏽"));
        QCOMPARE(ChatFormat::countedTitle(QStringLiteral("Tool Results"), 3), QStringLiteral("Tool Results (3)"));
    }

    // ---- colours ----

    // The user's bubble in the accent as a fill that carries its white text,
    // a suggestion's in a wash of the accent, the agent's on the assistant
    // surface; the accent and the texts as the palette draws them.
    void bubbleColours_data()
    {
        using P = ThemeManager::Palette;
        QTest::addColumn<ThemeManager::Palette>("palette");
        QTest::addColumn<bool>("isFromUser");
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<QString>("kind");
        QTest::newRow("Light, user") << P::LightPalette << true << "" << "user";
        QTest::newRow("Light, user with a suggestion id") << P::LightPalette << true << "agent_suggestion_1" << "user";
        QTest::newRow("Light, assistant") << P::LightPalette << false << "msg-1" << "assistant";
        QTest::newRow("Dark, suggestion") << P::DarkPalette << false << "agent_suggestion_1" << "suggestion";
        QTest::newRow("Dark, assistant") << P::DarkPalette << false << "msg-1" << "assistant";
        QTest::newRow("Sepia, user") << P::SepiaPalette << true << "" << "user";
        QTest::newRow("Sepia, suggestion") << P::SepiaPalette << false << "agent_suggestion_" << "suggestion";
    }
    void bubbleColours()
    {
        QFETCH(ThemeManager::Palette, palette);
        QFETCH(bool, isFromUser);
        QFETCH(QString, messageId);
        QFETCH(QString, kind);
        const ChatPalette colours = ChatPalette::forPalette(palette);
        const GlassPalette card = GlassPalette::forPalette(palette);
        // The chat accent and primary text must equal the card palette's link and primary text, so
        // chat and cards share the same colours in each palette.
        QCOMPARE(colours.accent, card.link);
        QCOMPARE(colours.primaryText, card.primaryText);
        const ChatPalette::Bubble bubble = colours.bubble(isFromUser, messageId);
        const QColor clear(Qt::transparent);
        if (kind == QLatin1String("user")) {
            // Colours are compared through rgba() so that values built in different ways still
            // match as 8-bit ARGB.
            QCOMPARE(bubble.fill.rgba(), DesignTokens::fillUnderWhite(colours.accent).rgba());
            QCOMPARE(bubble.border.rgba(), (messageId.isEmpty() ? clear : opacity(colours.accent, 0.3)).rgba());
            QCOMPARE(bubble.text, QColor(Qt::white));
            // White text on fillUnderWhite(accent) must reach the body-text contrast in every
            // palette listed.
            QVERIFY(DesignTokens::contrastRatio(bubble.fill, bubble.text) >= DesignTokens::bodyTextContrast);
        } else if (kind == QLatin1String("suggestion")) {
            QCOMPARE(bubble.fill.rgba(), opacity(colours.accent, 0.1).rgba());
            QCOMPARE(bubble.border.rgba(), opacity(colours.accent, 0.3).rgba());
            QCOMPARE(bubble.text, colours.primaryText);
        } else {
            QCOMPARE(bubble.fill.rgba(), colours.assistantSurface.rgba());
            QCOMPARE(bubble.border.rgba(), clear.rgba());
            QCOMPARE(bubble.text, colours.primaryText);
        }
    }

    // Under System the chat box and its rows draw in the desktop's light or
    // dark colours and follow a change of the desktop while they are shown.
    void chatFollowsTheDesktop()
    {
        Box box;
        // Starts on a light desktop; setPrefersDark later flips it while the box is shown.
        auto *desktop = new PresetSystemAppearance(false);
        box.themes.setSystemAppearance(desktop);
        QVERIFY(box.create(false, ThemeManager::AppTheme::System));
        box.chat().handleChatHistory({QJsonObject{{"message", "Hello"}, {"type", "assistant"}}});
        ChatMessageRows *rows = box.model->rows();
        QVERIFY(rows && rows->rowCount() == 1);
        const auto light = ChatPalette::forPalette(ThemeManager::Palette::LightPalette);
        const auto dark = ChatPalette::forPalette(ThemeManager::Palette::DarkPalette);
        // QTRY_COMPARE polls while events are delivered, because the palette may reach the model
        // only after queued work runs.
        QTRY_COMPARE(box.model->primaryText(), light.primaryText);
        // The spies are attached only after the light colours have settled, so they record only
        // the switch to dark.
        QSignalSpy boxChanged(box.model.get(), &ChatBoxModel::changed);
        QSignalSpy rowsChanged(rows, &QAbstractItemModel::dataChanged);

        desktop->setPrefersDark(true);
        QTRY_COMPARE(box.model->primaryText(), dark.primaryText);
        QVERIFY(!boxChanged.isEmpty());
        QVERIFY(!rowsChanged.isEmpty());
        // The row's own text colour must follow the theme too, not only the box's properties.
        QCOMPARE(rows->data(rows->index(0, 0), ChatMessageRows::BubbleTextColorRole).value<QColor>(), dark.primaryText);
    }

    // ---- the chat box ----

    // Without a call, or without its session, nothing takes input; "Copy"
    // needs only messages.
    void chatBoxWithoutASession_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("withMessages");
        QTest::newRow("no call, no messages") << false << false;
        QTest::newRow("no call, messages left") << false << true;
        QTest::newRow("call without a session") << true << false;
    }
    void chatBoxWithoutASession()
    {
        QFETCH(bool, live);
        QFETCH(bool, withMessages);
        Box box;
        // Without a backend, a live call still has no session, which is the third row's case.
        QVERIFY(box.create(false));
        if (live) {
            // The rig is settled after the switch so that the flags below read the state after the
            // call has started.
            box.rig.zudi->setIsLive(true);
            box.rig.settle();
        }
        if (withMessages)
            box.chat().handleChatHistory({QJsonObject{{"message", "Earlier"}, {"type", "user"}}});
        ChatBoxModel &model = *box.model;
        model.setInputText(QStringLiteral("Hello"));

        QCOMPARE(model.isLive(), live);
        // With no call or no session, input and send are both disabled, even with text typed.
        QVERIFY(model.isChatUnavailable() && model.isInputDisabled() && model.isSendDisabled());
        QCOMPARE(model.showsInactiveBanner(), !live);
        QVERIFY(!model.showsErrorBanner() && !model.showsNoToolsBanner());
        QCOMPARE(model.callDotActive(), live);
        // The call dot is green and active during a call, red otherwise; the connection dot stays
        // inactive and orange without a session.
        QCOMPARE(model.callDotColor(), live ? box.colors.statusGreen() : box.colors.statusRed());
        QVERIFY(!model.connectionDotActive());
        QCOMPARE(model.connectionDotColor(), box.colors.statusOrange());
        QCOMPARE(model.sendButtonSymbol(), live ? "paperplane.fill" : "phone.slash");
        QCOMPARE(model.emptyStateTitle(), live ? "Start a conversation" : "Zudi Required");
        QCOMPARE(model.emptyStateSymbol(), live ? "bubble.left.and.bubble.right" : "phone.slash");
        for (const QString &name : {"clear", "agent", "refresh"})
            QVERIFY2(!box.button(name).value("enabled").toBool(), qPrintable(name));
        // "Copy" depends only on whether messages exist, so history left from an earlier call can
        // still be copied.
        QCOMPARE(box.button("copy").value("enabled").toBool(), withMessages);

        // A send says why it did not go, and the text stays.
        QVERIFY(!model.send());
        QCOMPARE(model.inputText(), QStringLiteral("Hello"));
        // The reason differs by case: NoCall when nothing is live, NotConnected when a call runs
        // without its session.
        QCOMPARE(model.sendNotice(), live ? ChatViewModel::sendRefusalText(ChatViewModel::SendRefusal::NotConnected)
                                          : ChatViewModel::sendRefusalText(ChatViewModel::SendRefusal::NoCall));
        // A refused send adds nothing to the conversation; only the earlier history stays.
        QCOMPARE(contents(box.chat()), withMessages ? QStringList{"Earlier"} : QStringList{});
        // Typing again clears the reason.
        model.setInputText(QStringLiteral("Hello!"));
        QVERIFY(model.sendNotice().isEmpty());
    }

    // The text goes out trimmed, the field empties, "Thinking..." waits for
    // the backend's answer with the send button busy.
    void sendingThroughTheChatBox()
    {
        Box box;
        QVERIFY(box.create(true));
        QVERIFY(box.rig.startCall());
        ChatBoxModel &model = *box.model;
        QVERIFY(!model.isChatUnavailable());
        QVERIFY(model.connectionDotActive());
        QCOMPARE(model.connectionDotColor(), model.accent());
        // With a session but no text typed, send stays disabled.
        QVERIFY(model.isSendDisabled()); // nothing typed

        // The leading spaces and the trailing newline are cut before the text is sent.
        model.setInputText(QStringLiteral("  What did Dana say?\n"));
        QVERIFY(!model.isSendDisabled());
        QSignalSpy sent(box.rig.zudi->socketController(), &SocketController::chatMessageReceived);
        QVERIFY(model.send());
        QCOMPARE(model.inputText(), QString());
        // The placeholder is appended at once, right after the question, before the backend
        // answers.
        QCOMPARE(contents(box.chat()), QStringList({"What did Dana say?", "Thinking..."}));
        QVERIFY(model.isLoading() && model.isInputDisabled());
        QCOMPARE(model.sendButtonSymbol(), QStringLiteral("progress"));
        // The echo reply replaces the placeholder instead of being added after it, so the
        // conversation still holds two messages.
        QTRY_COMPARE(contents(box.chat()), QStringList({"What did Dana say?", "Echo: What did Dana say?"}));
        QVERIFY(!model.isLoading());
        QCOMPARE(model.sendButtonSymbol(), QStringLiteral("paperplane.fill"));
        QVERIFY(box.rig.zudi->zudiModel().hasActiveChat);
    }

    // The conversation's place: where the list comes to rest decides whether
    // it follows its newest message or keeps the message at its top.
    void placeWhereTheListRests_data()
    {
        QTest::addColumn<int>("topRow");
        QTest::addColumn<double>("newestBottom");
        QTest::addColumn<int>("keptRow");
        // The view ends at 700.
        QTest::newRow("the newest message's last line in view") << 3 << 690.0 << -1;
        // 700.4 still counts as the end of the list, while 701 does not, so the tolerance lies
        // between 0.4 and 1 pixel.
        QTest::newRow("at the list's very end, laid out at a fraction") << 3 << 700.4 << -1;
        QTest::newRow("its last line a pixel below the view") << 3 << 701.0 << 3;
        // An infinite bottom means the newest message was not laid out, so the row at the top is
        // kept.
        QTest::newRow("the newest message not laid out") << 1 << qInf() << 1;
        // When no row is found at the top (-1) and the list does not rest at its end, row 0 is
        // kept.
        QTest::newRow("no message found at the top") << -1 << 2400.0 << 0;
    }
    void placeWhereTheListRests()
    {
        QFETCH(int, topRow);
        QFETCH(double, newestBottom);
        QFETCH(int, keptRow);
        Box box;
        QVERIFY(box.create(true));
        QVERIFY(box.rig.startCall());
        ChatPlace &place = *box.model->place();
        // An empty conversation has no place to keep.
        place.viewRested(topRow, newestBottom, 700);
        QVERIFY(place.followsNewest());
        box.model->setInputText(QStringLiteral("Hello"));
        QVERIFY(box.model->send());
        QTRY_VERIFY(!box.model->isLoading());

        QSignalSpy placed(&place, &ChatPlace::placeChanged);
        place.viewRested(topRow, newestBottom, 700);
        QCOMPARE(place.keptRow(), keptRow);
        QCOMPARE(place.followsNewest(), keptRow < 0);
        // placeChanged fires only when a row becomes kept, not when the place goes on following.
        QCOMPARE(placed.count(), keptRow < 0 ? 0 : 1);
    }

    // The place lives in the call's drafts, so that the page made again
    // finds it; a message that comes or goes, also while no panel shows the
    // conversation, or the next call, brings the conversation back to its
    // newest message.
    void placeFollowsTheConversation()
    {
        Box box;
        QVERIFY(box.create(true));
        QVERIFY(box.rig.startCall());
        ChatBoxModel &model = *box.model;
        LiveCallDrafts drafts;
        drafts.setZudiController(box.rig.zudi.get());
        model.setDrafts(&drafts);
        ChatPlace &place = *drafts.chatPlace();
        // After setDrafts the box uses the drafts' place instead of its own, so a rebuilt page
        // reads the same place.
        QCOMPARE(model.place(), &place);
        place.keep(2);
        QVERIFY(!place.followsNewest());

        QSignalSpy counted(&place, &ChatPlace::messageCountChanged);
        model.setInputText(QStringLiteral("Hello"));
        QVERIFY(model.send()); // the question and "Thinking..."
        // The question and the placeholder each change the count, and each change brings the place
        // back to the newest message.
        QCOMPARE(counted.count(), 2);
        QVERIFY(place.followsNewest());
        QTRY_VERIFY(!model.isLoading());
        // The answer replaces the placeholder, so the count does not change again.
        QCOMPARE(counted.count(), 2); // the answer took the place of "Thinking..."

        place.viewRested(0, 900, 700);
        QCOMPARE(place.keptRow(), 0);
        // Clearing the history also brings the place back to the newest message.
        model.clearHistory();
        QTRY_COMPARE(model.messageCount(), 0);
        QVERIFY(place.followsNewest());

        model.setInputText(QStringLiteral("Again"));
        QVERIFY(model.send());
        QTRY_VERIFY(!model.isLoading());
        // The panel goes (a visit to another page), and a message comes
        // meanwhile (sent from the mini window).
        place.viewRested(1, 900, 700);
        QCOMPARE(place.keptRow(), 1);
        // The box model is destroyed, but the place lives in the drafts, and a message sent
        // straight through the chat still moves it to the newest.
        box.model.reset();
        QVERIFY(box.chat().sendMessage(QStringLiteral("And the terms?")));
        QVERIFY(place.followsNewest());
        QTRY_VERIFY(!box.chat().isLoading());

        place.viewRested(0, 900, 700);
        QVERIFY(!place.followsNewest());
        QSignalSpy placed(&place, &ChatPlace::placeChanged);
        // Ending and restarting the call counts as a new call, which drops the kept row; at least
        // one placeChanged is expected, not an exact count.
        box.rig.zudi->setIsLive(false);
        box.rig.zudi->setIsLive(true);
        QVERIFY(place.followsNewest());
        QVERIFY(placed.count() >= 1);
    }

    // Every reason a text cannot go out keeps it in the field and says why.
    void refusedSends_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notice");
        QTest::newRow("blank") << "ready" << " \n " << ChatViewModel::sendRefusalText(ChatViewModel::SendRefusal::EmptyMessage);
        QTest::newRow("waiting for a reply") << "waiting" << "More" << ChatBoxModel::waitingForReplyText;
        QTest::newRow("agent mode without tools") << "agent mode" << "More" << ChatBoxModel::agentModeWithoutToolsText;
    }
    void refusedSends()
    {
        QFETCH(QString, situation);
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        Box box;
        QVERIFY(box.create(true));
        QVERIFY(box.rig.startCall());
        if (situation == QLatin1String("waiting")) {
            // Scripts the next chatMessage reply as a rule applied once, so that the first send is
            // still waiting when the second is tried.
            QVERIFY(box.rig.peer.command({{"cmd", "reply"}, {"on", "chatMessage"}, {"once", true}}));
            box.model->setInputText(QStringLiteral("First"));
            QVERIFY(box.model->send());
        } else if (situation == QLatin1String("agent mode")) {
            // The backend turns agent mode on while no tool can run.
            QVERIFY(box.rig.peer.command({{"cmd", "emit"}, {"event", "agentModeStatus"},
                                          {"args", QJsonArray{QJsonObject{{"success", true}, {"enabled", true},
                                                                          {"suggestionIntervalMs", 30000}}}}}));
            QTRY_VERIFY(box.model->isAgentModeOn());
            QVERIFY(box.model->isInputDisabled());
            // "Agent" stays usable, so that agent mode can be turned off.
            QVERIFY(box.button("agent").value("enabled").toBool());
        }
        // The count is taken before the send so the test can show that a refused send adds no
        // message, not even a placeholder.
        const int before = box.chat().messages()->count();
        box.model->setInputText(typed);
        QVERIFY(!box.model->send());
        QCOMPARE(box.model->inputText(), typed);
        QCOMPARE(box.model->sendNotice(), notice);
        QCOMPARE(box.chat().messages()->count(), before);
    }

    void toolbarLooks()
    {
        Box box;
        QVERIFY(box.create(true, ThemeManager::AppTheme::Dark));
        const ChatPalette &palette = box.model->palette();
        auto compareLook = [&](const QString &name, const QColor &label, const QColor &fill, const QColor &outline) {
            const QVariantMap look = box.button(name);
            QCOMPARE(look.value("labelColor").value<QColor>().rgba(), label.rgba());
            QCOMPARE(look.value("fill").value<QColor>().rgba(), fill.rgba());
            QCOMPARE(look.value("outline").value<QColor>().rgba(), outline.rgba());
        };
        // Enabled look: secondary text on the surface at 0.8 with a faint outline at 0.1. Disabled
        // look: text at 0.4 and surface at 0.3 with no outline.
        const QColor normalLabel = palette.secondaryText, normalFill = opacity(palette.assistantSurface, 0.8),
                     normalOutline = opacity(palette.secondaryText, 0.1);
        const QColor offLabel = opacity(palette.secondaryText, 0.4), offFill = opacity(palette.assistantSurface, 0.3);
        // Before a call, "Refresh" has the disabled look.
        compareLook("refresh", offLabel, offFill, Qt::transparent);

        QVERIFY(box.rig.startCall());
        compareLook("refresh", normalLabel, normalFill, normalOutline);
        compareLook("agent", normalLabel, normalFill, normalOutline);
        QCOMPARE(box.button("agent").value("symbol").toString(), QStringLiteral("brain.head.profile"));
        // "Clear" has the disabled look while the conversation is empty.
        compareLook("clear", offLabel, offFill, Qt::transparent); // no messages yet

        // Agent mode on, with a remote tool to use.
        box.rig.registry->registerTool(std::make_shared<ScriptedTool>(QStringLiteral("mcp_linear_create_issue")));
        box.model->toggleAgentMode();
        QTRY_VERIFY(box.model->isAgentModeOn());
        // The checked "Agent" button is drawn like the user's bubble: white on
        // fillUnderWhite(accent), outlined in the accent.
        compareLook("agent", Qt::white, DesignTokens::fillUnderWhite(palette.accent), palette.accent);
        QVERIFY(box.button("agent").value("checked").toBool());
        QCOMPARE(box.button("agent").value("symbol").toString(), QStringLiteral("brain.head.profile.fill"));

        box.model->setInputText(QStringLiteral("Hi"));
        QVERIFY(box.model->send());
        QTRY_VERIFY(!box.model->isLoading());
        compareLook("clear", normalLabel, normalFill, normalOutline);
        // A short feedback time lets the QTRY below see "Copy" come back well within its default
        // wait.
        box.model->setCopyFeedbackDuration(300ms);
        box.model->copyConversation();
        const QColor green = box.colors.statusGreen();
        // While the feedback shows, "Copy" is drawn in status green with a green fill and outline.
        compareLook("copy", green, opacity(green, 0.2), opacity(green, 0.3));
        QCOMPARE(box.button("copy").value("title").toString(), QStringLiteral("Copied!"));
        QCOMPARE(box.button("copy").value("symbol").toString(), QStringLiteral("checkmark"));
        QTRY_COMPARE(box.button("copy").value("title").toString(), QStringLiteral("Copy"));

        // The session goes: "Agent" falls back to the disabled look.
        box.rig.zudi->setIsLive(false);
        box.rig.settle();
        // Once the session ends, "Agent" falls back to the disabled look even though agent mode
        // was on.
        compareLook("agent", offLabel, offFill, Qt::transparent);
    }

    // "Copy" puts the export on the clipboard and reports it; the agent-mode
    // event follows the flag, not the button, and not its first value.
    void copyAndAnalytics()
    {
        Box box;
        QVERIFY(box.create(true));
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // With no messages, copying leaves the clipboard as it was, shows no feedback and records
        // no event.
        box.model->copyConversation();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QVERIFY(!box.model->showCopyFeedback());

        QVERIFY(box.rig.startCall());
        box.model->setInputText(QStringLiteral("Hi"));
        QVERIFY(box.model->send());
        // Copying while "Thinking..." stands: the recorded message_count of 2 includes the
        // placeholder, but the Markdown leaves it out.
        box.model->copyConversation(); // the placeholder counts, but is not copied
        QCOMPARE(QGuiApplication::clipboard()->text(), box.model->conversationMarkdown());
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("# Chat Conversation\n\n**Zudi started:** ")));
        QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("Thinking")));
        QTRY_VERIFY(!box.model->isLoading());

        box.rig.registry->registerTool(std::make_shared<ScriptedTool>(QStringLiteral("mcp_linear_create_issue")));
        box.model->toggleAgentMode();
        QTRY_VERIFY(box.model->isAgentModeOn());
        box.model->toggleAgentMode();
        QTRY_VERIFY(!box.model->isAgentModeOn());

        const auto events = box.analytics.take();
        // The two toggles leave a single agent-mode event, recorded after the copy event, with
        // source chat_box_toggle.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).first, ChatBoxModel::chatCopiedEvent);
        QCOMPARE(events.at(0).second.value("message_count").toInt(), 2);
        QCOMPARE(events.at(0).second.value("source").toString(), QStringLiteral("chat_box_copy_button"));
        QCOMPARE(events.at(1).first, ChatBoxModel::agentModeEvent);
        QCOMPARE(events.at(1).second.value("source").toString(), QStringLiteral("chat_box_toggle"));

        // A chat box that appears with agent mode already on reports nothing.
        box.model->toggleAgentMode();
        QTRY_VERIFY(box.model->isAgentModeOn());
        box.analytics.take();
        // A second box is built over the same controllers while agent mode is already on; the
        // value it starts with must not be reported.
        ChatBoxModel second(box.analytics.service, *box.rig.configuration, box.themes, box.colors, box.rig.clock,
                            QLocale::c(), QTimeZone::utc());
        second.setChatController(box.rig.chat.get());
        second.setZudiController(box.rig.zudi.get());
        // Delivers any queued reports before the names are read, so that a late report would still
        // be caught.
        QCoreApplication::processEvents();
        const QStringList reported = box.analytics.takeNames();
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join(u',')));
    }

    void noToolsBanner()
    {
        Box box;
        QVERIFY(box.create(true));
        QVERIFY(box.rig.startCall());
        // A short notification time, in case the no-tools banner hides itself during the test.
        box.rig.chat->setNoToolsNotificationDuration(400ms);
        box.model->toggleAgentMode();
        // With no tool registered, toggling shows the banner and leaves agent mode off.
        QVERIFY(box.model->showsNoToolsBanner());
        QVERIFY(!box.model->isAgentModeOn());
        box.model->dismissNoTools();
        QVERIFY(!box.model->showsNoToolsBanner());
        box.chat().setErrorMessage(QStringLiteral("Message timeout - please try again"));
        QVERIFY(box.model->showsErrorBanner());
        QCOMPARE(box.model->errorText(), QStringLiteral("Message timeout - please try again"));
        box.model->dismissError();
        // Dismissing the error is polled, because the banner may clear only after queued events
        // run.
        QTRY_VERIFY(!box.model->showsErrorBanner());
    }

    // ---- the rows ----

    // A card shows for a message whose calls wait; its buttons take a press
    // only while its own calls wait and no other run is going.
    void approvalRows()
    {
        Box box;
        QVERIFY(box.create(false));
        ChatViewModel &chat = box.chat();
        // The search tool holds its run until the test finishes it, so the second card can be
        // checked while a run is going.
        box.rig.search->outcome = ScriptedTool::Outcome::Hold;
        chat.handleChatResponse(ChatRig::toolRequest());
        // A second response with the same messageId adds a second row rather than replacing the
        // first, giving two waiting cards.
        chat.handleChatResponse(ChatRig::toolRequest()); // the same messageId again
        ChatMessage user = ChatMessage::make(QStringLiteral("Mine"), true);
        user.processingTime = 2.0;
        chat.messages()->append(user);
        ChatMessage withoutId = ChatMessage::make(QStringLiteral("Odd"), false);
        withoutId.isPendingToolApproval = true;
        // A pending message with an empty tool list and no messageId, which must show no card.
        withoutId.toolCalls = QList<ToolZudi>{};
        chat.messages()->append(withoutId);

        ChatMessageRows &rows = *box.model->rows();
        auto role = [&](int row, ChatMessageRows::Role r) { return rows.data(rows.index(row, 0), r); };
        // Two tool rows, the user's message and the odd message make four rows.
        QCOMPARE(rows.rowCount(), 4);
        QVERIFY(role(0, ChatMessageRows::ShowsApprovalCardRole).toBool());
        QVERIFY(role(0, ChatMessageRows::DecisionsEnabledRole).toBool());
        QVERIFY(role(0, ChatMessageRows::ShowsWrenchRole).toBool());
        // "(1.8s)" comes from the processing time in the scripted tool request.
        QCOMPARE(role(0, ChatMessageRows::ProcessingTimeTextRole).toString(), QStringLiteral("(1.8s)"));
        QCOMPARE(role(0, ChatMessageRows::EntryIdRole).toString(), chat.messages()->at(0).id);
        const QVariantList cards = role(0, ChatMessageRows::ToolCardsRole).toList();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards.at(0).toMap().value("label").toString(), QStringLiteral("Web Search"));
        // The arguments are sorted by name, so "count" comes before "query".
        QCOMPARE(cards.at(0).toMap().value("arguments").toList().at(0).toMap().value("name").toString(),
                 QStringLiteral("count"));
        QCOMPARE(cards.at(1).toMap().value("label").toString(), QStringLiteral("Firecrawl Scrape"));
        QCOMPARE(role(0, ChatMessageRows::ApprovalRole).toMap().value("approveText").toString(), QStringLiteral("Approve"));
        // A user's message never shows a processing time; no messageId, no card.
        QVERIFY(role(2, ChatMessageRows::ProcessingTimeTextRole).toString().isEmpty());
        QVERIFY(!role(3, ChatMessageRows::ShowsApprovalCardRole).toBool());

        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        // Approving row 0 runs its calls; its card disappears once the search is held.
        box.model->approve(chat.messages()->at(0).id);
        QTRY_VERIFY(box.rig.search->held);
        QVERIFY(!role(0, ChatMessageRows::ShowsApprovalCardRole).toBool());
        // The other card waits, but takes no press while the run goes on.
        QVERIFY(role(1, ChatMessageRows::ShowsApprovalCardRole).toBool());
        // Row 1 still waits, but its buttons refuse presses while row 0's run is going.
        QVERIFY(!role(1, ChatMessageRows::DecisionsEnabledRole).toBool());
        QVERIFY(!changed.isEmpty());

        box.rig.search->held->addResult(box.rig.search->answer);
        box.rig.search->held->finish();
        QTRY_VERIFY(!chat.isRunningTools());
        QVERIFY(role(1, ChatMessageRows::DecisionsEnabledRole).toBool());
        // Both calls report, giving "Tool Results (2)": the search succeeds and the scrape fails
        // with its scripted timeout.
        QVERIFY(role(0, ChatMessageRows::ShowsToolResultsRole).toBool());
        QCOMPARE(role(0, ChatMessageRows::ToolResultsTitleRole).toString(), QStringLiteral("Tool Results (2)"));
        const QVariantList results = role(0, ChatMessageRows::ToolResultCardsRole).toList();
        QCOMPARE(results.at(0).toMap().value("statusText").toString(), QStringLiteral("Success"));
        QCOMPARE(results.at(0).toMap().value("statusSymbol").toString(), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(results.at(1).toMap().value("statusText").toString(), QStringLiteral("Failed"));
        QCOMPARE(results.at(1).toMap().value("shortText").toString(),
                 QStringLiteral("Tool execution failed: Network error: The request timed out."));
        // fullText returns the whole output looked up by result id, not the shortened card text.
        QCOMPARE(rows.fullText(0, results.at(0).toMap().value("id").toString()), box.rig.search->answer.output);
        // Only row 0 was approved, so the scrape ran once.
        QCOMPARE(box.rig.scrape->runs, 1);
    }

    // ---- notes ----

    void notes()
    {
        auto clock = std::make_shared<FakeClock>();
        CommentsModel notes(clock);
        QCOMPARE(notes.count(), 0);
        notes.openForm();
        QVERIFY(notes.isAddingComment());
        // Whitespace alone is refused, and the form stays open with the text as typed.
        notes.setNewComment(QStringLiteral("  \n\t "));
        QVERIFY(!notes.canAdd());
        QVERIFY(!notes.addComment());
        QVERIFY(notes.isAddingComment());
        QCOMPARE(notes.newComment(), QStringLiteral("  \n\t "));

        // The note is stored trimmed, and a successful add closes the form and empties the field.
        notes.setNewComment(QStringLiteral("  First line\nsecond line\n"));
        QVERIFY(notes.addComment());
        QVERIFY(!notes.isAddingComment());
        QVERIFY(notes.newComment().isEmpty());
        // Advancing the clock by 125000 makes the first note read "2m ago" while the one added
        // after it reads "just now".
        clock->advance(125000);
        notes.openForm();
        notes.setNewComment(QStringLiteral("Newer"));
        QVERIFY(notes.addComment());

        QCOMPARE(notes.count(), 2);
        QCOMPARE(notes.headerText(), QStringLiteral("Comments (2)"));
        auto role = [&](int row, CommentsModel::Role r) { return notes.data(notes.index(row), r).toString(); };
        // The newest note comes first in the list.
        QCOMPARE(role(0, CommentsModel::ContentRole), QStringLiteral("Newer"));
        QCOMPARE(role(1, CommentsModel::ContentRole), QStringLiteral("First line\nsecond line"));
        QCOMPARE(role(1, CommentsModel::AuthorRole), QStringLiteral("You"));
        QCOMPARE(role(1, CommentsModel::InitialRole), QStringLiteral("Y"));
        QCOMPARE(role(0, CommentsModel::RelativeTimeRole), QStringLiteral("just now"));
        QCOMPARE(role(1, CommentsModel::RelativeTimeRole), QStringLiteral("2m ago"));

        notes.openForm();
        notes.setNewComment(QStringLiteral("discarded"));
        // Cancelling throws the draft away and closes the form.
        notes.cancel();
        QVERIFY(!notes.isAddingComment() && notes.newComment().isEmpty());

        notes.deleteComment(role(0, CommentsModel::IdRole));
        QCOMPARE(notes.count(), 1);
        QCOMPARE(role(0, CommentsModel::ContentRole), QStringLiteral("First line\nsecond line"));
        // An unknown id deletes nothing.
        notes.deleteComment(QStringLiteral("not-an-id"));
        QCOMPARE(notes.count(), 1);
    }

    // ---- the reader ----

    void readerBlocks()
    {
        QStringList many;
        for (int i = 1; i <= 10000; ++i)
            many << QStringLiteral("Line %1").arg(i);
        LongTextModel reader;
        reader.setText(many.join('\n'));
        QCOMPARE(reader.lineCount(), 10000);
        // 10000 lines fill exactly 10000 / blockLines blocks, so this count holds only while
        // blockLines divides 10000.
        QCOMPARE(reader.blockCount(), 10000 / int(LongTextModel::blockLines));
        QCOMPARE(reader.block(0), many.mid(0, LongTextModel::blockLines).join('\n'));
        QString joined;
        for (int i = 0; i < reader.blockCount(); ++i)
            joined += (i ? QStringLiteral("\n") : QString()) + reader.block(i);
        // Joining the blocks with "\n" gives back the original text, so blocks break at line ends
        // and drop the newline between them.
        QCOMPARE(joined, many.join('\n'));

        // One line of a megabyte is cut into blocks, never inside a character.
        const QString line = QStringLiteral("😀").repeated(1 << 19);
        reader.setText(line);
        QVERIFY(reader.blockCount() > 500);
        QString whole;
        for (int i = 0; i < reader.blockCount(); ++i) {
            const QString block = reader.block(i);
            QVERIFY(block.size() <= LongTextModel::blockCharacters);
            // No block may end on a high surrogate; the blocks joined without any separator must
            // then equal the line.
            QVERIFY(!block.back().isHighSurrogate());
            whole += block;
        }
        QCOMPARE(whole, line);
    }
};

// The clipboard checks need a GUI application object, which QTEST_MAIN creates when the test links
// Qt GUI.
QTEST_MAIN(ChatViewsTest)
#include "tst_chatviews.moc"
