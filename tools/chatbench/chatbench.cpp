// Measures the chat box with a long conversation, drawn offscreen with the
// software renderer (as the tests draw):
//   - appending N messages at once and laying them out (to the next frame);
//   - appending them one by one, each followed by its frame (as they arrive
//     during a call, the list following the newest);
//   - the time of each frame while the list scrolls from top to bottom.
// Among the messages are a reply of 10 000 lines and a tool result of 1 MB.
//
//   chatbench [messages=1000] [width=700] [height=900]
#include "agent/chatcontroller.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

// Registers the statically linked QML plugin, so that the inline "import Lumenquay" in Bench can
// resolve.
Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {
// Even indices are user questions and odd ones are answers. Answers with i % 10 == 1 (1, 11, 21…)
// gain a four-line list. Answers with i % 25 == 3 carry a tool call and its result. Since i must
// also be odd, that is 3, 53, 103…, one in fifty. Only answers get a messageId and a processing
// time.
ChatMessage message(int i)
{
    const bool fromUser = i % 2 == 0;
    QString content = fromUser ? QStringLiteral("Question %1: what did the customer say about the renewal terms?").arg(i)
                               : QStringLiteral("Answer %1: they want a two-year term at a 12% discount.").arg(i);
    if (!fromUser && i % 10 == 1)
        content += QStringLiteral("\n- seats: forty\n- add-on: analytics\n- onboarding: Berlin, March\n- legal: pending");
    ChatMessage chat = ChatMessage::make(content, fromUser);
    if (!fromUser) {
        chat.messageId = QStringLiteral("msg-%1").arg(i);
        chat.processingTime = 1.5;
    }
    if (!fromUser && i % 25 == 3) {
        chat.toolCalls = QList<ToolZudi>{ToolZudi{QStringLiteral("tz-%1").arg(i), QStringLiteral("brave_web_search"),
                                                  QJsonObject{{"query", "Acme"}, {"count", 3}}}};
        // The result's second field repeats the call's id "tz-i", pairing the result with the call
        // above.
        chat.toolResults = QList<ToolResult>{ToolResult{QStringLiteral("r-%1").arg(i), QStringLiteral("tz-%1").arg(i),
                                                        QStringLiteral("1. Acme pricing\n2. Acme terms"), true}};
    }
    return chat;
}

// The long reply goes at a third of the list, then the 1 MiB result (1 << 20 = 1 048 576 chars)
// goes at two thirds of the longer list. With 1000 messages, it is inserted at 333 and then at
// 1001 * 2 / 3 = 667.
void addLongOutputs(QList<ChatMessage> &messages)
{
    QStringList lines;
    for (int i = 1; i <= 10000; ++i)
        lines << QStringLiteral("Line %1 of a very long reply").arg(i);
    ChatMessage longReply = ChatMessage::make(lines.join('\n'), false);
    longReply.messageId = QStringLiteral("msg-long");
    ChatMessage bigResult = ChatMessage::make(QStringLiteral("Here is the page."), false);
    bigResult.messageId = QStringLiteral("msg-big");
    bigResult.toolResults = QList<ToolResult>{
        ToolResult{QStringLiteral("r-big"), QStringLiteral("tz-big"), QString(1 << 20, QLatin1Char('x')), true}};
    messages.insert(messages.size() / 3, longReply);
    messages.insert(2 * messages.size() / 3, bigResult);
}

// Milliseconds with a fraction, from the nanosecond count.
double ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

struct Stats {
    double median, p95, max;
};
// Takes the list by value, so sorting leaves the caller's copy alone. The median is the upper
// middle for even counts. The p95 index is size * 95 / 100, clamped to the last: 100 values give
// index 95, 10 give 9, and 1 gives 0. No values give all zeros.
Stats stats(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return {0, 0, 0};
    return {values.at(values.size() / 2), values.at(std::min<qsizetype>(values.size() - 1, values.size() * 95 / 100)),
            values.last()};
}

// Members are destroyed in reverse order, so the box goes before the window it is drawn in, the
// controller it binds to and the engine that created it.
struct Bench {
    QQmlEngine engine;
    ChatController chat;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> box;
    // The ListView found by object name "chatMessages", driven by its contentY, originY and atYEnd
    // properties.
    QQuickItem *list = nullptr;

    Bench(int width, int height)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Set before create(), so that the binding "chatController: chat" finds the controller.
        engine.rootContext()->setContextProperty(QStringLiteral("chat"), &chat);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Lumenquay\nMainChatBoxView { chatController: chat }",
                          QUrl(QStringLiteral("qrc:/chatbench.qml")));
        // create() returns a QObject, and the cast gives null if creation failed or the root is
        // not an item; both stop the run with the component's errors.
        box.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!box)
            qFatal("%s", qPrintable(component.errorString()));
        window.resize(width, height);
        // Parenting to the content item puts the box in the window's scene; its size is set by
        // hand since nothing anchors it.
        box->setParentItem(window.contentItem());
        box->setSize(QSizeF(width, height));
        window.show();
        list = box->findChild<QQuickItem *>(QStringLiteral("chatMessages"));
        // A first frame, so that building the scene is not counted in any measurement.
        frame();
    }
    // Lays out, draws, and waits for the drawing to finish.
    void frame() { window.grabWindow(); }
};
} // namespace

int main(int argc, char **argv)
{
    // Offscreen and software are only defaults; values already in the environment are kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // toInt() gives 0 for text that is not a number, so a bad argument means no messages or a zero
    // size.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const int width = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 700;
    const int height = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 900;

    QList<ChatMessage> messages;
    for (int i = 0; i < count; ++i)
        messages.append(message(i));
    addLongOutputs(messages);

    {
        Bench bench(width, height);
        QElapsedTimer timer;
        timer.start();
        ChatMessageListModel *list = bench.chat.chatModel()->messages();
        for (const ChatMessage &m : std::as_const(messages))
            list->append(m);
        // The model insertion alone. The timer keeps running, so laidOut includes this time.
        const double appended = ms(timer);
        // Lets queued reactions run, such as the list moving to the newest message, before the
        // frame is drawn.
        QCoreApplication::processEvents(); // the list follows the newest
        bench.frame();
        const double laidOut = ms(timer);
        std::printf("append %lld messages at once: %.1f ms; laid out and drawn: %.1f ms\n",
                    static_cast<long long>(messages.size()), appended, laidOut);

        // Scroll from the top to the bottom, a wheel step at a time.
        QList<double> frames;
        // Starts 16 px above originY, the list's top, so the scroll begins at the first message.
        bench.list->setProperty("contentY", bench.list->property("originY").toDouble() - 16);
        bench.frame();
        // Each step moves 120 px and draws. For example, content 60 000 px tall in a 900 px view
        // ends after about 492 steps. The 100 000 cap bounds the loop if atYEnd never turns true.
        for (int step = 0; step < 100000; ++step) {
            if (bench.list->property("atYEnd").toBool())
                break;
            timer.restart();
            bench.list->setProperty("contentY", bench.list->property("contentY").toDouble() + 120);
            bench.frame();
            frames.append(ms(timer));
        }
        const Stats scrolled = stats(frames);
        std::printf("scroll top to bottom: %lld frames, median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    static_cast<long long>(frames.size()), scrolled.median, scrolled.p95, scrolled.max);
    }

    {
        // A fresh scene and empty model, so this run does not start from the first run's list.
        Bench bench(width, height);
        ChatMessageListModel *list = bench.chat.chatModel()->messages();
        QList<double> arrivals;
        QElapsedTimer total;
        total.start();
        QElapsedTimer timer;
        // Each sample covers the append, the queued reactions and one frame.
        for (const ChatMessage &m : std::as_const(messages)) {
            timer.restart();
            list->append(m);
            QCoreApplication::processEvents();
            bench.frame();
            arrivals.append(ms(timer));
        }
        const Stats arrived = stats(arrivals);
        std::printf("append one by one with a frame each: total %.0f ms, per message median %.2f ms, p95 %.2f ms, "
                    "max %.2f ms\n",
                    ms(total), arrived.median, arrived.p95, arrived.max);
    }
    return 0;
}
