// Runs one long call the way the application does: speech from espeak-ng
// played into the sound server's outputs, captured, transcribed by the speech
// engine, sent to the backend double (tests/peers/socketio-session.js), whose
// transcript and analysis come back into the models; a periodic summary every
// minute as the live call screen asks for it. Prints the process's memory and
// the chunk counts every minute and at the end.
//
//   scripts/test-env build/tools/livecallrun/livecallrun [--minutes 10] [--model file.bin]
//
// Chunks: "cut" is the capture time over the 3 s chunk interval; "transcribed"
// the runs of the speech engine; "texts" the chunk texts that survived
// cleaning; "sent" the uploads; "received" what the double got; "backlog_s"
// the audio waiting for recognition, "skipped_s" the audio dropped because
// too much was waiting.
#include "capture/audiodevicemanager.h"
#include "capture/speechcontext.h"
#include "capture/speechmodelprovider.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/whispercontext.h"
#include "capture/zudicontroller.h"
#include "platform/console.h"
#include "platform/pulseaudiodevicelist.h"
#include "session/socketcontroller.h"
#include "session/summarymodel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>

namespace {
// The atomic fields are written by CountingEngine and read and reset by report. received,
// connections and disconnects are plain ints, changed only in the peer's output handler, which
// runs on the main thread.
struct Counters {
    // Runs of the engine over the whole call; never reset.
    std::atomic<int> transcribed{0};
    // Recognition time in the current minute.
    std::atomic<qint64> recognitionMsTotal{0};
    // Longest single recognition this minute; report swaps it back to zero.
    std::atomic<qint64> recognitionMsMax{0};
    std::atomic<int> recognitionsThisMinute{0};
    std::atomic<int> texts{0};
    std::atomic<int> sent{0};
    // Counted from the console line saying the session was not ready.
    std::atomic<int> refused{0};
    int received = 0;
    int connections = 0;
    int disconnects = 0;
};

// The file the run asks for, whatever model name the controller wants.
class FixedModel final : public SpeechModelProvider
{
public:
    // Every model name maps to the one file, and downloadModelIfNeeded calls done at once, so the
    // controller never downloads.
    explicit FixedModel(QString path) : m_path(std::move(path)) {}
    QString downloadStatus() const override { return QStringLiteral("Ready"); }
    double downloadProgress() const override { return 1.0; }
    QString lastError() const override { return QString(); }
    void downloadModelIfNeeded(const QString &, std::function<void()> done) override { done(); }
    QString getModelPath(const QString &) const override { return m_path; }

private:
    QString m_path;
};

// Wraps the real engine: each run is timed into the shared counters, and its text is kept for
// transcribedText.
class CountingEngine final : public SpeechContext
{
public:
    CountingEngine(std::shared_ptr<SpeechContext> engine, Counters *counters)
        : m_engine(std::move(engine)), m_counters(counters)
    {
    }

protected:
    bool fullTranscribe(const std::vector<float> &samples, const StopFlag *stop) override
    {
        QElapsedTimer timer;
        timer.start();
        // The stop flag is passed through, so ending the call can still interrupt the wrapped
        // engine.
        const std::optional<QString> text = m_engine->transcribe(samples, stop);
        const qint64 ms = timer.elapsed();
        // The total and the run count give report its per-minute mean.
        m_counters->recognitionMsTotal += ms;
        ++m_counters->recognitionsThisMinute;
        // Raises the maximum only while ms is larger. On failure, compare_exchange_weak reloads
        // max, so a larger value stored meanwhile ends the loop. For example, with max at 800 and
        // ms at 950, it stores 950; if another run stored 1200 first, the loop stops.
        qint64 max = m_counters->recognitionMsMax.load();
        while (ms > max && !m_counters->recognitionMsMax.compare_exchange_weak(max, ms)) {
        }
        ++m_counters->transcribed;
        // A failed run leaves an empty text and reports false.
        m_text = text.value_or(QString());
        return text.has_value();
    }
    QString transcribedText() override { return m_text; }

private:
    std::shared_ptr<SpeechContext> m_engine;
    Counters *m_counters;
    QString m_text;
};

// The first field of /proc/loadavg, the one-minute load average, or "?" if the file cannot be
// read.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').first();
}

// Parses the first word after the field name as kB. For example, "VmRSS:   123456 kB" gives
// 123456. A missing file or field gives -1.
long statusKilobytes(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Plays a file into a sink over and over until stopped.
class Looper : public QObject
{
public:
    // Restarts the player each time it finishes while running, which makes the file loop.
    Looper(QString sink, QString file) : m_sink(std::move(sink)), m_file(std::move(file))
    {
        QObject::connect(&m_player, &QProcess::finished, this, [this] {
            if (m_running)
                play();
        });
    }
    void start()
    {
        m_running = true;
        play();
    }
    // Clears m_running before the kill, so the finished signal that follows does not restart
    // playback.
    void stop()
    {
        m_running = false;
        m_player.kill();
        m_player.waitForFinished();
    }

private:
    // paplay plays the file into the named sink.
    void play() { m_player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), m_sink, m_file}); }

    QString m_sink;
    QString m_file;
    QProcess m_player;
    bool m_running = false;
};

// Writes the text as a WAV with the English voice at 150 words per minute; true only on exit code
// 0.
bool speak(const QString &file, const QString &text)
{
    return QProcess::execute(QStringLiteral("espeak-ng"), {"-v", "en", "-s", "150", "-w", file, text}) == 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("LumenquayBench"));
    QCoreApplication::setApplicationName(QStringLiteral("livecallrun"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("Length of the call."), QStringLiteral("minutes"),
                      QStringLiteral("10")});
    parser.addOption({QStringLiteral("model"), QStringLiteral("Speech model file."), QStringLiteral("file"),
                      QStringLiteral(LUMENQUAY_WHISPER_FIXTURES) + QStringLiteral("/models/rand-s64-beam-q8_0.bin")});
    parser.process(app);
    const double minutes = parser.value(QStringLiteral("minutes")).toDouble();
    const QString model = parser.value(QStringLiteral("model"));
    if (!QFile::exists(model)) {
        std::fprintf(stderr, "no speech model at %s\n", qPrintable(model));
        return 1;
    }

    Counters counters;
    // Counts from the app's console lines, in this else-if order. Cleaned transcriptions count as
    // texts. Sends count as sent, except the periodic summary request, whose line ends with its
    // text and "...". "Session not ready" lines count as refused. Call-end and transcription
    // status lines are echoed.
    Console::setSink([&counters](const QString &line) {
        if (line.startsWith(QStringLiteral("🧹 Cleaned transcription")))
            ++counters.texts;
        else if (line.startsWith(QStringLiteral("📝 Sending client transcription"))
                 && !line.endsWith(SummaryModel::periodicSummaryText + QStringLiteral("...")))
            ++counters.sent;
        else if (line == QStringLiteral("⚠️ Cannot send transcription - session not ready"))
            ++counters.refused;
        else if (line.startsWith(QStringLiteral("⏹️ Call ended")) || line.startsWith(QStringLiteral("⚠️ Transcription"))
                 || line.startsWith(QStringLiteral("✅ Transcription")))
            std::printf("%s\n", qPrintable(line));
    });

    QTemporaryDir dir;
    const QString system = dir.filePath(QStringLiteral("system.wav"));
    const QString microphone = dir.filePath(QStringLiteral("microphone.wav"));
    // One clip is looped into the speakers sink and the other into the microphone sink.
    if (!speak(system, QStringLiteral("Thanks for joining today. We reviewed the pricing of the enterprise plan, "
                                      "the onboarding timeline and the support levels for your team. Next week "
                                      "we will send the contract and schedule the kick-off."))
        || !speak(microphone, QStringLiteral("That sounds good. Can you include the training sessions and the data "
                                             "migration in the quote? We also need single sign-on."))) {
        std::fprintf(stderr, "espeak-ng failed\n");
        return 1;
    }

    // The backend double.
    QProcess peer;
    peer.setWorkingDirectory(QStringLiteral(LUMENQUAY_PEERS_DIR));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Port 0 lets the double pick a free port, which it prints as "LISTENING <port>".
    environment.insert(QStringLiteral("PORT"), QStringLiteral("0"));
    peer.setProcessEnvironment(environment);
    quint16 port = 0;
    QByteArray pending;
    // Output can arrive in pieces, so bytes collect in pending and only whole lines are consumed;
    // a trailing partial line waits for the next read.
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, &peer, [&] {
        pending += peer.readAllStandardOutput();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            // mid(10) skips "LISTENING ".
            if (line.startsWith("LISTENING "))
                port = quint16(line.mid(10).toUInt());
            if (!line.startsWith("EVENT "))
                continue;
            // mid(6) skips "EVENT ", leaving the JSON object.
            const QJsonObject event = QJsonDocument::fromJson(line.mid(6)).object();
            const QString kind = event.value(QStringLiteral("kind")).toString();
            // Counts only clientTranscription events whose first argument's speaker is not
            // "system".
            if (kind == QStringLiteral("received") && event.value(QStringLiteral("event")).toString() == QStringLiteral("clientTranscription")
                && event.value(QStringLiteral("args")).toArray().first().toObject().value(QStringLiteral("speaker")).toString() != QStringLiteral("system"))
                ++counters.received;
            else if (kind == QStringLiteral("connection"))
                ++counters.connections;
            else if (kind == QStringLiteral("disconnect"))
                ++counters.disconnects;
        }
    });
    peer.start(QStringLiteral("node"), {QStringLiteral("socketio-session.js")});
    QElapsedTimer waiting;
    waiting.start();
    // Pumps events for up to 15 s, so the handler above can read the port.
    while (port == 0 && waiting.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (port == 0) {
        std::fprintf(stderr, "the backend double did not start (is npm ci done in tests/peers?)\n");
        return 1;
    }
    peer.write(R"({"cmd":"echo","summary":"alternate","received":true})" "\n");

    AudioDeviceManager devices(std::make_unique<PulseAudioDeviceList>());
    TranscriptionViewModel transcript;
    SummaryModel summary;
    ZudiController::Environment env;
    env.models = std::make_shared<FixedModel>(model);
    // Each engine the controller creates is wrapped in CountingEngine; if loading fails, the
    // factory gives null.
    env.createSpeechContext = [&counters](const QString &path) -> std::shared_ptr<SpeechContext> {
        auto engine = WhisperContext::createContext(path);
        return engine ? std::make_shared<CountingEngine>(engine, &counters) : nullptr;
    };
    env.audioDevices = &devices;
    env.debugAudioDirectory = dir.path();
    // The backend URL uses the port the double reported.
    env.backendUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    ZudiController controller(QStringLiteral("bench-user"), &transcript, &summary, env);
    SocketController *socket = controller.socketController();
    // The token is always ready as "tok-valid"; the second callback does nothing.
    socket->setAccount(SocketController::Account{
        [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("tok-valid"))); }, [] {}});

    waiting.restart();
    // Waits up to 20 s for the model to load and for capture permission.
    while ((!controller.whisperContext() || !controller.hasRequiredPermissions()) && waiting.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!controller.whisperContext() || !controller.hasRequiredPermissions()) {
        std::fprintf(stderr, "no speech model loaded or no capture permission (run inside scripts/test-env)\n");
        return 1;
    }

    // Going live opens the session; audio is only played once it is ready.
    controller.setIsLive(true);
    waiting.restart();
    while (!socket->sessionReady() && waiting.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!socket->sessionReady()) {
        std::fprintf(stderr, "the session did not become ready\n");
        return 1;
    }

    Looper systemPlayer(QStringLiteral("lq_speakers"), system);
    Looper microphonePlayer(QStringLiteral("lq_mic_sink"), microphone);
    systemPlayer.start();
    microphonePlayer.start();

    // Measured once playback has started; the end is compared against this.
    const long rssStart = statusKilobytes("VmRSS:");
    QElapsedTimer call;
    call.start();
    std::printf("minute  rss_kB  hwm_kB  cut  transcribed  texts  sent  received  transcript_chars  history"
                "  recog_mean_ms  recog_max_ms  backlog_s  skipped_s  load\n");
    // exchange(0) reads and resets the per-minute recognition figures in one step, so a run
    // finishing in between counts toward the next minute. "cut" is minute * 20, since 3 s chunks
    // give 20 per minute. The mean is 0 when no run finished.
    const auto report = [&](double minute) {
        const int runs = counters.recognitionsThisMinute.exchange(0);
        const qint64 total = counters.recognitionMsTotal.exchange(0);
        const qint64 max = counters.recognitionMsMax.exchange(0);
        std::printf("%6.1f  %6ld  %6ld  %3lld  %11d  %5d  %4d  %8d  %16lld  %7lld  %13lld  %12lld  %9.1f  %9.1f  %s\n",
                    minute,
                    statusKilobytes("VmRSS:"), statusKilobytes("VmHWM:"), qlonglong(minute * 20),
                    counters.transcribed.load(), counters.texts.load(), counters.sent.load(), counters.received,
                    qlonglong(transcript.transcriptionText().size()), qlonglong(summary.summaryHistory().size()),
                    runs ? total / runs : 0LL, max, controller.transcriptionBacklogSeconds(),
                    controller.skippedAudioSeconds(), loadAverage().constData());
        // Flushes, so each row shows at once even when output is piped.
        std::fflush(stdout);
    };
    report(0);

    QTimer periodic;
    // Every 60 s, asks for the periodic summary; its send line is left out of "sent".
    QObject::connect(&periodic, &QTimer::timeout, &summary,
                     [&] { summary.sendTranscriptionSummary(SummaryModel::periodicSummaryText); });
    periodic.start(60000);
    int minute = 0;
    QTimer perMinute;
    // The minute is incremented before the report, so the first timed row is minute 1.
    QObject::connect(&perMinute, &QTimer::timeout, &perMinute, [&] { report(++minute); });
    perMinute.start(60000);

    // Quits after the requested length, truncated to whole milliseconds.
    QTimer::singleShot(int(minutes * 60000), &app, &QCoreApplication::quit);
    app.exec();
    perMinute.stop();
    periodic.stop();

    // The capture length, taken before the players stop.
    const qint64 captured = call.elapsed();
    systemPlayer.stop();
    microphonePlayer.stop();
    // Let the last chunk finish and reach the double before ending the call.
    waiting.restart();
    // Pumps events for 3 s, so the last chunk can finish and reach the double.
    while (waiting.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Snapshots taken before the call ends, so sends made by ending it are not counted.
    const int sentBeforeEnd = counters.sent.load();
    const int textsBeforeEnd = counters.texts.load();
    report(captured / 60000.0);
    // Ending the call: the end itself, then until the recognition in
    // progress has stopped.
    QElapsedTimer ending;
    ending.start();
    // endMs is setIsLive(false) alone; stoppedMs also includes waiting for background recognition.
    controller.setIsLive(false);
    const qint64 endMs = ending.elapsed();
    controller.waitForBackgroundWork();
    const qint64 stoppedMs = ending.elapsed();
    waiting.restart();
    // Two more seconds, so the double's disconnect events can still arrive.
    while (waiting.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const long rssEnd = statusKilobytes("VmRSS:");
    std::printf("\nmemory: %ld kB at the start of the call, %ld kB at its end (%+ld kB), peak %ld kB\n", rssStart,
                rssEnd, rssEnd - rssStart, statusKilobytes("VmHWM:"));
    std::printf("ending the call: %lld ms, recognition stopped after %lld ms\n", endMs, stoppedMs);
    // captured / 3000 is the number of 3 s chunks; for example, 600 000 ms gives 200.
    std::printf("chunks: about %lld cut, %d transcribed, %d texts, %d sent, %d received by the backend\n",
                captured / 3000, counters.transcribed.load(), textsBeforeEnd, sentBeforeEnd, counters.received);
    // Texts not sent is texts minus sent; uploads lost is sent minus what the double received.
    std::printf("dropped: %d texts not sent, %d sends refused, %d uploads lost on the way; connections %d, disconnects %d\n",
                textsBeforeEnd - sentBeforeEnd, counters.refused.load(), sentBeforeEnd - counters.received,
                counters.connections, counters.disconnects);

    // Closing its input lets the double exit; it is killed if it has not exited within 3 s.
    peer.closeWriteChannel();
    if (!peer.waitForFinished(3000))
        peer.kill();
    return 0;
}
