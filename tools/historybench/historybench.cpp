// historybench [--calls N] [--runs N]
//
// Generates a GET /calls reply of N calls (default 10 000) whose transcripts
// hold a few KB of conversation each, then measures what the call history
// does with it: decoding the reply, writing the cache, the sort keys, every
// sort order, the search as the user types a word found in the transcripts,
// and what the window's thread spends per keystroke (starting a derivation
// and the frames drawn while the table's rows change, with the row views the
// page uses). Memory is the resident size before and after.
#include "history/zudihistorylistmodel.h"
#include "history/zudihistoryresponse.h"
#include "ui/history/zudirowformat.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>

namespace {
qint64 residentKiB()
{
    // What was freed goes back to the system first, so that the figure is
    // what is held, not what the decoder once needed.
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A file of /proc has no size: read it whole.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

const char *const speakers[] = {"Dana", "You", "Priya", "Sam", "Lee"};
const char *const sentences[] = {
    "Thanks for making time today, we are reviewing the renewal before the end of the quarter.",
    "I have the usage report here: forty seats active and the analytics add-on is used every week.",
    "Procurement asked whether a two-year term would change the price.",
    "A two-year term takes twelve percent off, and we can lock the current seat price.",
    "Could you also include the new Berlin team? They start in March.",
    "Is the data processing addendum part of this renewal?",
    "Yes, I will add two sessions to the quote and send it by Friday.",
    "If legal approves the data processing terms, we can sign before the thirty-first.",
    "Let us schedule a check-in with finance about the invoicing schedule.",
    "The pilot in the Lisbon office went well; they want ten more seats.",
    "Support response times improved after the new escalation path.",
    "We should revisit the security questionnaire before the audit.",
};
const char *const statuses[] = {"completed", "completed", "completed", "in_progress", "failed"};

QByteArray reply(int count, QRandomGenerator &random)
{
    QJsonArray data;
    QDateTime at(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        at = at.addSecs(-qint64(3600 + random.bounded(20 * 3600)));
        QString transcript;
        const int bytes = 2048 + int(random.bounded(4096));
        while (transcript.size() < bytes) {
            transcript += QLatin1String(speakers[random.bounded(5)]) + QStringLiteral(": ")
                + QLatin1String(sentences[random.bounded(12)]) + QLatin1Char('\n');
        }
        // One call in fifty mentions onboarding: what the search looks for.
        if (i % 50 == 7)
            transcript += QStringLiteral("You: the onboarding sessions are booked.\n");
        const int seconds = 60 + int(random.bounded(3600));
        QJsonObject call{
            {"id", QStringLiteral("call-%1").arg(i, 5, 10, QLatin1Char('0'))},
            {"user_id", "user-42"},
            {"direction", random.bounded(2) ? "inbound" : "outbound"},
            {"status", statuses[random.bounded(5)]},
            {"created_at", at.toString(Qt::ISODateWithMs)},
            {"updated_at", at.addSecs(seconds).toString(Qt::ISODate)},
            {"transcription", QJsonObject{{"text", transcript}}},
            {"summary", QJsonObject{{"content", QLatin1String(sentences[random.bounded(12)])},
                                    {"action_items", QJsonArray{"Send the quote", "Review the terms"}}}},
            {"messages", QJsonArray{}},
            {"message_count", int(random.bounded(12))},
            {"duration_seconds", seconds},
        };
        data.append(call);
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"data", data}, {"timestamp", "2025-06-01T12:00:00Z"}})
        .toJson(QJsonDocument::Compact);
}

// CPU time of the calling thread: the work itself, whatever else the machine runs.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Lets the window draw for a while.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The bytes a list of calls holds in its texts and records (an estimate:
// UTF-16 texts with their headers, the records themselves).
qint64 heldBytes(const QList<UserZudiData> &calls)
{
    const auto text = [](const QString &s) { return qint64(s.capacity()) * 2 + 32; };
    const auto optionalText = [&](const std::optional<QString> &s) { return s ? text(*s) : 0; };
    qint64 bytes = calls.capacity() * qint64(sizeof(UserZudiData));
    for (const UserZudiData &call : calls) {
        bytes += text(call.id) + text(call.userId) + text(call.direction) + text(call.status) + text(call.createdAt)
            + text(call.updatedAt) + optionalText(call.lastSaved) + optionalText(call.durationString);
        if (call.transcription)
            bytes += optionalText(call.transcription->text) + optionalText(call.transcription->duration);
        if (call.summary) {
            bytes += optionalText(call.summary->content);
            for (const QString &item : call.summary->actionItems.value_or(QStringList()))
                bytes += text(item);
            for (const QString &point : call.summary->keyPoints.value_or(QStringList()))
                bytes += text(point);
        }
        for (const ZudiConversationMessage &message : call.messages)
            bytes += text(message.id) + text(message.content) + text(message.timestamp) + sizeof(message);
    }
    return bytes;
}

struct Stats {
    double median = 0, worst = 0;
};

template <typename F>
Stats measure(int runs, F &&work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

void print(const char *what, const Stats &stats)
{
    std::printf("%-46s median %8.2f ms   worst %8.2f ms\n", what, stats.median, stats.worst);
}
} // namespace

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int count = 10000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--calls"))
            count = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
    }

    QRandomGenerator random(42);
    const qint64 rssStart = residentKiB();
    QByteArray body = reply(count, random);
    std::printf("calls: %d, reply body: %.1f MB\n\n", count, body.size() / 1e6);

    QList<UserZudiData> calls;
    const Stats decode = measure(runs, [&] {
        ZudiDecodingError error;
        calls = *ZudiHistoryResponse::decode(body, &error)->data;
    });
    print("decode the reply (background)", decode);
    const Stats encode = measure(runs, [&] { UserZudiData::encodeList(calls); });
    print("encode the cached list (background)", encode);
    const QByteArray cached = UserZudiData::encodeList(calls);
    const Stats decodeCache = measure(runs, [&] {
        ZudiDecodingError error;
        UserZudiData::decodeList(cached, &error);
    });
    print("decode the cached list (background)", decodeCache);

    {
        // Letting go of a whole list, as replacing it with a fresh one does.
        ZudiDecodingError error;
        QList<UserZudiData> old = *ZudiHistoryResponse::decode(body, &error)->data;
        QElapsedTimer timer;
        timer.start();
        old = QList<UserZudiData>();
        std::printf("%-46s %8.2f ms\n", "free a decoded list", timer.nsecsElapsed() / 1e6);
    }
    body.clear();
    body.squeeze();
    const qint64 rssCalls = residentKiB();

    std::shared_ptr<const ZudiHistoryFilter::SortKeys> keys;
    print("sort keys of the list (background)", measure(runs, [&] { keys = ZudiHistoryFilter::sortKeys(calls); }));
    for (auto [order, name] : {std::pair{ZudiSortOrder::DateDescending, "sort: Date (Newest) (background)"},
                               std::pair{ZudiSortOrder::DateAscending, "sort: Date (Oldest) (background)"},
                               std::pair{ZudiSortOrder::Duration, "sort: Duration (background)"},
                               std::pair{ZudiSortOrder::Status, "sort: Status (background)"}}) {
        print(name, measure(runs, [&] { ZudiHistoryFilter::apply(calls, *keys, QString(), order); }));
    }

    // Typing "onboarding" one letter at a time: the search of each prefix
    // over every transcript.
    const QString word = QStringLiteral("onboarding");
    Stats worstPrefix;
    for (int length = 1; length <= word.size(); ++length) {
        const Stats s = measure(runs, [&] {
            ZudiHistoryFilter::apply(calls, *keys, word.left(length), ZudiSortOrder::DateDescending);
        });
        worstPrefix.median = std::max(worstPrefix.median, s.median);
        worstPrefix.worst = std::max(worstPrefix.worst, s.worst);
    }
    print("search per keystroke, worst prefix (background)", worstPrefix);

    // The window's thread, with the table as the page draws it: what each
    // keystroke costs it, and every frame drawn while the rows change.
    ZudiHistoryListModel model;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Lumenquay
        ListView {
            width: 1300; height: 700
            model: historyModel
            delegate: ZudiRowView { required property int index; width: ListView.view.width }
        })", QUrl());
    QQuickWindow window;
    window.resize(1300, 700);
    engine.rootContext()->setContextProperty(QStringLiteral("historyModel"), &model);
    auto *list = qobject_cast<QQuickItem *>(component.create(engine.rootContext()));
    if (!list) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    list->setParentItem(window.contentItem());
    window.show();

    // A frame on this thread: animation, polish (where rows are made), sync and render.
    QElapsedTimer frame;
    qint64 frameCpu = 0;
    QList<double> frames, frameCpus;
    QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        frame.start();
        frameCpu = threadCpuNs();
    }, Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::afterFrameEnd, &window, [&] {
        if (!frame.isValid())
            return;
        frames << frame.nsecsElapsed() / 1e6;
        frameCpus << (threadCpuNs() - frameCpu) / 1e6;
    }, Qt::DirectConnection);

    // The rows can come before the call that asked for them returns.
    int derived = 0;
    int derivedBefore = 0;
    QEventLoop loop;
    QObject::connect(&model, &ZudiHistoryListModel::rowsDerived, &loop, [&] {
        ++derived;
        loop.quit();
    });
    const auto waitForRows = [&] {
        if (derived == derivedBefore)
            loop.exec();
    };
    settle(200);
    const qint64 rssBeforeModel = residentKiB();
    QElapsedTimer publish;
    publish.start();
    model.setCalls(calls);
    const double publishMs = publish.nsecsElapsed() / 1e6;
    waitForRows();
    settle(200);
    const qint64 rssModel = residentKiB();
    settle(300);
    std::printf("%-46s %8.2f ms\n", "window thread: new list handed to the model", publishMs);

    frames.clear();
    frameCpus.clear();
    QList<double> dispatch, dispatchCpu, latency;
    for (int round = 0; round < runs; ++round) {
        // Each round types the word, then clears the field again.
        for (int length = 1; length <= word.size() + 1; ++length) {
            QElapsedTimer timer;
            timer.start();
            derivedBefore = derived;
            const qint64 cpu = threadCpuNs();
            model.setSearchText(length <= word.size() ? word.left(length) : QString());
            dispatchCpu << (threadCpuNs() - cpu) / 1e6;
            dispatch << timer.nsecsElapsed() / 1e6;
            waitForRows();
            latency << timer.nsecsElapsed() / 1e6;
            // The rows on screen before the next key.
            settle(50);
        }
    }
    std::sort(dispatch.begin(), dispatch.end());
    std::sort(latency.begin(), latency.end());
    std::sort(frames.begin(), frames.end());
    std::sort(dispatchCpu.begin(), dispatchCpu.end());
    std::sort(frameCpus.begin(), frameCpus.end());
    std::printf("%-46s median %8.3f ms   worst %8.3f ms   (CPU: median %.3f, worst %.3f)\n",
                "window thread: keystroke to model", dispatch.at(dispatch.size() / 2), dispatch.last(),
                dispatchCpu.at(dispatchCpu.size() / 2), dispatchCpu.last());
    if (!frames.isEmpty())
        std::printf("%-46s median %8.2f ms   worst %8.2f ms   (CPU: median %.2f, worst %.2f; %lld frames)\n",
                    "window thread: frames while typing", frames.at(frames.size() / 2), frames.last(),
                    frameCpus.at(frameCpus.size() / 2), frameCpus.last(), static_cast<long long>(frames.size()));
    std::printf("%-46s median %8.2f ms   worst %8.2f ms\n", "keystroke to rows on screen (latency)",
                latency.at(latency.size() / 2), latency.last());

    std::printf("\nresident: start %.1f MB; the decoded list +%.1f MB; the table's model and its rows on screen +%.1f MB\n",
                rssStart / 1024.0, (rssCalls - rssStart) / 1024.0, (rssModel - rssBeforeModel) / 1024.0);
    qint64 keyBytes = 0;
    for (const auto &status : keys->statuses)
        keyBytes += status.size() * qint64(sizeof(uint)) + 24;
    keyBytes += keys->instants.size() * qint64(sizeof(std::optional<qint64>)) + keys->durations.size() * 8;
    std::printf("the decoded list holds about %.1f MB of texts and records\n", heldBytes(calls) / 1e6);
    std::printf("model's own data: sort keys %.2f MB, rows %.2f MB (the calls are shared with the service)\n",
                keyBytes / 1e6, model.rows().size() * 4 / 1e6);
    return 0;
}
