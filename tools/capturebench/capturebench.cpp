// Measures the capture pipeline without the speech engine: the CPU it takes
// per second of captured audio, and the time from the block that completes a
// chunk to the chunk reaching the speech context. With --server, measures
// capture from the running sound server instead (see serverbench.h).
//
//   capturebench [seconds-of-audio]
//   capturebench --server [--microphone-sink SINK] [seconds]
#include "capture/audiodevicemanager.h"
#include "capture/speechcontext.h"
#include "capture/speechmodelprovider.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/zudicontroller.h"
#include "platform/audiodevicelist.h"
#include "platform/capturepermissions.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "serverbench.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>

namespace {
using Steady = std::chrono::steady_clock;

// Reads the CPU time used so far by all of the process's threads, in seconds; for example, 2 s
// plus 500000000 ns gives 2.5.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Audio time: moves 10 ms per delivered block.
class BlockClock final : public Clock
{
public:
    // The offset is atomic, so other threads can read the time while the main loop advances it.
    QDateTime now() const override { return m_start.addMSecs(m_ms.load()); }
    void advance(qint64 ms) { m_ms += ms; }

private:
    QDateTime m_start = QDateTime::currentDateTimeUtc();
    std::atomic<qint64> m_ms{0};
};

// lastDeliveryNs is written by the main loop before each block pair and read by the speech context
// on another thread. latenciesMs is shared the same way and guarded by lock.
struct Timeline {
    std::atomic<int64_t> lastDeliveryNs{0};
    QMutex lock;
    std::vector<double> latenciesMs;
};

class TimingContext final : public SpeechContext
{
public:
    explicit TimingContext(Timeline *timeline) : m_timeline(timeline) {}

protected:
    // Each call records one chunk: the time since the most recent delivery stamp, in milliseconds.
    bool fullTranscribe(const std::vector<float> &, const StopFlag *) override
    {
        const int64_t now = Steady::now().time_since_epoch().count();
        QMutexLocker lock(&m_timeline->lock);
        m_timeline->latenciesMs.push_back(double(now - m_timeline->lastDeliveryNs.load()) / 1e6);
        return false; // no text: the engine is not part of this measurement
    }
    QString transcribedText() override { return {}; }

private:
    Timeline *m_timeline;
};

class NoSource final : public AudioSource
{
public:
    // Starts without ever delivering, so the only audio the controller sees is what main feeds it.
    bool start(const QString &, BufferHandler, FailureHandler, QString *) override { return true; }
    void stop() override {}
};

class Allowed final : public CapturePermissions
{
public:
    bool probeSystemAudio(QString *) override { return true; }
    // Grants every permission, so the controller is never held back by a prompt.
    int microphoneStatus() override { return Authorized; }
    bool requestMicrophoneAccess() override { return true; }
    void openPrivacySettings() override {}
};

class NoDevices final : public AudioDeviceList
{
public:
    // An empty but present device list.
    std::optional<std::vector<Device>> inputDevices() override { return std::vector<Device>{}; }
    void setChangeHandler(std::function<void()>) override {}
};

class AnyModel final : public SpeechModelProvider
{
public:
    QString downloadStatus() const override { return QStringLiteral("Ready"); }
    double downloadProgress() const override { return 1.0; }
    QString lastError() const override { return {}; }
    // Reports the model ready and calls done at once, so the controller can create its speech
    // context without waiting.
    void downloadModelIfNeeded(const QString &, std::function<void()> done) override { done(); }
    QString getModelPath(const QString &) const override { return QStringLiteral("bench"); }
};

// Sorts a copy and takes index floor(p * n), clamped to n - 1. With 20 values, p = 0.5 gives index
// 10, p = 0.95 gives index 19, and p = 1.0 gives 20, clamped to 19, the maximum. An empty list
// gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(std::min<double>(values.size() - 1, std::floor(p * double(values.size()))))];
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Server mode: an optional --microphone-sink SINK, then seconds, which default to 20 and are
    // at least 2; text that is not a number reads as 0 and becomes 2.
    if (args.value(0) == QLatin1String("--server")) {
        args.removeFirst();
        QString microphoneSink;
        if (args.value(0) == QLatin1String("--microphone-sink")) {
            microphoneSink = args.value(1);
            args = args.mid(2);
        }
        return runServerBench(args.isEmpty() ? 20 : std::max(2, args.first().toInt()), microphoneSink);
    }
    // At least 4 seconds, 30 by default; a non-numeric argument gives atoi 0 and so 4.
    const int seconds = argc > 1 ? std::max(4, atoi(argv[1])) : 30;
    Console::setSink([](const QString &) {});

    QTemporaryDir debugDir;
    Timeline timeline;
    auto clock = std::make_shared<BlockClock>();
    AudioDeviceManager devices(std::make_unique<NoDevices>());
    TranscriptionViewModel transcript;
    ZudiController::Environment env;
    env.clock = clock;
    env.audioSource = std::make_shared<NoSource>();
    env.permissions = std::make_shared<Allowed>();
    env.models = std::make_shared<AnyModel>();
    env.createSpeechContext = [&timeline](const QString &) { return std::make_shared<TimingContext>(&timeline); };
    env.audioDevices = &devices;
    env.debugAudioDirectory = debugDir.path();
    ZudiController controller(QStringLiteral("bench"), &transcript, nullptr, env);
    // Runs the event loop until the controller has made its speech context, then empties its
    // buffers so that timing starts from nothing.
    while (!controller.whisperContext())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    controller.clearBuffers();

    // 10 ms blocks of 48 kHz stereo float: noisy speech-band content.
    constexpr int frames = 480;
    // Fixed seed, so every run feeds the same audio.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> microphone(frames * 2), system(frames * 2);
    SampleBuffer micBuffer, sysBuffer;
    micBuffer.data = microphone.data();
    sysBuffer.data = system.data();
    // 480 frames × 2 channels × 4 bytes = 3840 bytes per block.
    micBuffer.byteLength = sysBuffer.byteLength = int64_t(microphone.size() * sizeof(float));

    // 100 blocks of 10 ms per second of audio.
    const int blocks = seconds * 100;
    double handlerCpu = 0;
    const double cpuStart = processCpuSeconds();
    const auto wallStart = Steady::now();
    auto next = wallStart;
    for (int b = 0; b < blocks; ++b) {
        for (int f = 0; f < frames; ++f) {
            // t counts frames across blocks, so each sine stays continuous. The microphone gets
            // 220 Hz and the system audio 330 Hz, each with the same sample in both channels.
            const float t = float(b * frames + f) / 48000.0f;
            microphone[2 * f] = microphone[2 * f + 1] = 0.3f * std::sin(2 * 3.14159f * 220 * t) + noise(rng);
            system[2 * f] = system[2 * f + 1] = 0.3f * std::sin(2 * 3.14159f * 330 * t) + noise(rng);
        }
        // Real-time pace, as the sound server delivers.
        std::this_thread::sleep_until(next);
        // The deadline moves by fixed steps from wallStart, so a late wake-up does not push back
        // the blocks after it.
        next += std::chrono::milliseconds(10);
        clock->advance(10);
        // handlerCpu covers only the two handler calls; cpuTotal below also takes in the
        // background work the handlers start.
        const double before = processCpuSeconds();
        // Stamped just before the block pair is handed over; TimingContext measures from this
        // moment.
        timeline.lastDeliveryNs = Steady::now().time_since_epoch().count();
        controller.handleSystemAudioBuffer(sysBuffer);
        controller.handleMicrophoneBuffer(micBuffer);
        handlerCpu += processCpuSeconds() - before;
        QCoreApplication::processEvents();
    }
    // Waits for the last chunks to be processed before the results are read.
    controller.waitForBackgroundWork();
    const double cpuTotal = processCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Steady::now() - wallStart).count();

    QMutexLocker lock(&timeline.lock);
    std::printf("audio: %d s of 48 kHz stereo system audio + microphone, 10 ms blocks, real-time pace\n", seconds);
    std::printf("chunks cut: %zu\n", timeline.latenciesMs.size());
    std::printf("capture-to-chunk latency (block that completes a chunk -> speech context): median %.2f ms, "
                "p95 %.2f ms, max %.2f ms\n",
                percentile(timeline.latenciesMs, 0.5), percentile(timeline.latenciesMs, 0.95),
                percentile(timeline.latenciesMs, 1.0));
    // Per block pair, handlerCpu / blocks × 1e6 µs. As a share of one core, handlerCpu / seconds,
    // so 0.3 s over 30 s of audio is 1 %.
    std::printf("handler CPU (conversion, meter, buffers) per block pair: %.1f us; %.2f %% of one core\n",
                handlerCpu / blocks * 1e6, 100.0 * handlerCpu / seconds);
    // Whole-process CPU over the wall time actually taken, which includes the waits between
    // blocks.
    std::printf("process CPU, pipeline total (incl. mixing, normalising, debug file): %.3f s over %.1f s wall = %.2f %% of one core\n",
                cpuTotal, wall, 100.0 * cpuTotal / wall);
    return 0;
}
