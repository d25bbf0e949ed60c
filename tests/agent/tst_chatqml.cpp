// The chat as the chat views and the mini window read it from QML.
#include <QQuickItem>
#include <QtQml>
#include <QtTest>

#include "agent/chatcontroller.h"

// Links the statically built QML plugin so that "import Lumenquay" in the inline component
// resolves.
Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

class ChatQmlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void viewsReadTheConversation()
    {
        QQmlEngine engine;
        // This resource path is where Qt's QML module resources are placed, so the engine can find
        // the module there.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The root binds one property to each value the views read. The Repeater's delegate
        // declares a required property for every role it uses, so a role missing from the messages
        // model makes delegate creation fail. The line property joins the roles into one string
        // for comparison, and deny passes a row's id to the chat model.
        component.setData(R"(
            import QtQuick
            import Lumenquay
            Item {
                property ChatController chat: ChatController {}
                property int count: chat.chatModel.messages.count
                property bool hasMessages: chat.hasMessages
                property bool loading: chat.chatModel.isLoading
                property string error: chat.chatModel.errorMessage
                property var questions: chat.chatModel.suggestedQuestions
                property int pendingCount: Object.keys(chat.chatModel.pendingToolApprovals).length
                property bool notice: chat.showingNoToolsNotification
                property Repeater rows: repeater
                Repeater {
                    id: repeater
                    model: chat.chatModel.messages
                    delegate: Item {
                        required property string content
                        required property string id
                        required property string messageId
                        required property bool isFromUser
                        required property bool isAgentSuggestion
                        required property bool isPendingToolApproval
                        required property bool hasToolCalls
                        required property var toolCalls
                        required property date timestamp
                        property string line: content + "|" + isFromUser + "|" + isAgentSuggestion + "|"
                                              + isPendingToolApproval + "|" + (hasToolCalls ? toolCalls[0].name : "-")
                    }
                }
                function deny(row) { chat.chatModel.denyToolExecution(rows.itemAt(row).id) }
            })", QUrl("qrc:/chat.qml"));
        // The unique_ptr owns the created root; an empty result means the QML failed, and
        // errorString says why.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));

        auto *chat = root->property("chat").value<ChatController *>();
        QVERIFY(chat);
        QCOMPARE(root->property("count").toInt(), 0);
        QCOMPARE(root->property("questions").toStringList(), ChatViewModel::defaultSuggestedQuestions());
        QCOMPARE(root->property("error").toString(), QString());

        // One history entry plus one suggestion gives two rows. The suggestion also adds exactly
        // one pending approval, which the QML counts through Object.keys.
        chat->chatModel()->handleChatHistory({QJsonObject{{"message", "Hello"}, {"type", "user"}}});
        chat->chatModel()->handleAgentSuggestions(
            QJsonObject{{"suggestions", QJsonArray{QJsonObject{{"name", "notion_search"}, {"reason", "Check notes"}}}}});
        QCOMPARE(root->property("count").toInt(), 2);
        QVERIFY(root->property("hasMessages").toBool());
        QCOMPARE(root->property("pendingCount").toInt(), 1);

        auto *rows = root->property("rows").value<QObject *>();
        // Repeater's itemAt is reached through the meta-object system. The lambda returns an empty
        // string when no delegate exists for the row.
        auto line = [rows](int row) {
            QQuickItem *delegate = nullptr;
            QMetaObject::invokeMethod(rows, "itemAt", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
            return delegate ? delegate->property("line").toString() : QString();
        };
        QCOMPARE(line(0), QStringLiteral("Hello|true|false|false|-"));
        // The suggestion row carries the suggestion heading followed by its reason. It is not from
        // the user, is marked as a suggestion pending approval, and carries the suggested tool as
        // its first tool call.
        QCOMPARE(line(1), QStringLiteral("💡 **Agent Suggestion**: Check notes|false|true|true|notion_search"));

        // The QML function takes an untyped argument, so the row is passed as a QVariant. Denying
        // removes the row and its pending approval together.
        QMetaObject::invokeMethod(root.get(), "deny", Q_ARG(QVariant, 1));
        QCOMPARE(root->property("count").toInt(), 1);
        QCOMPARE(root->property("pendingCount").toInt(), 0);

        chat->chatModel()->setErrorMessage(QStringLiteral("Message timeout - please try again"));
        QCOMPARE(root->property("error").toString(), QStringLiteral("Message timeout - please try again"));
    }
};

// QTEST_MAIN builds a full application object, which the QML engine and its Quick items run under.
QTEST_MAIN(ChatQmlTest)
#include "tst_chatqml.moc"
