/*
 * Measures capture from the running sound server with no synthetic input. A PulseAudioSource
 * captures while ClickPlayer streams write a 1 ms click every half second into the default output
 * and, if named, a microphone sink. Delivery records, on the server's thread, when each block
 * arrived, how many frames came so far and where clicks began. After the warm-up and the measured
 * seconds, measure pairs each detected click with the one written just before it, with and without
 * the queue delay the server reported. Players start and stop under the main loop's Locker, and
 * capture stops before any Delivery is read.
 */
#include "serverbench.h"

#include "platform/pulseaudiosource.h"
#include "platform/pulsemainloop.h"

#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
using Steady = std::chrono::steady_clock;
using OutputType = AudioSource::OutputType;

constexpr uint32_t kRate = 48000;
// One click every half second: far longer than any latency, so an arrival
// always belongs to the click just before it.
constexpr int64_t kClickPeriodFrames = kRate / 2;
// 48 frames is 1 ms at 48 kHz.
constexpr int64_t kClickFrames = 48;
constexpr float kClickLevel = 0.8f;
// Half the click level, so silence and small noise never count as a click.
constexpr float kDetectLevel = 0.4f;
// Arrivals and clicks in the first 1.5 s after capture starts are left out of every figure.
constexpr double kWarmUpSeconds = 1.5;
// The clicks play through a queue of this many frames, like a call app would.
constexpr uint32_t kPlaybackFrames = 4096;

int64_t nowNs()
{
    return Steady::now().time_since_epoch().count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Takes the upper middle for an even count: of 4 values, index 2.
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Index floor(p * n), clamped to n - 1, so p = 1.0 gives the maximum.
    return v[std::min(v.size() - 1, size_t(std::floor(p * double(v.size()))))];
}

// What one capture stream delivered. Touched on the sound server's thread
// only, and read once capture has stopped.
struct Delivery {
    std::vector<std::pair<int64_t, int64_t>> progress; // (ns, frames so far)
    std::vector<double> blockMs;
    std::vector<int64_t> clickArrivalsNs;
    int64_t frames = 0;
    // Starting above kClickPeriodFrames / 2 (12000) lets the very first loud sample count as a
    // click.
    int64_t quietFrames = kRate;

    // Only the first channel is checked, and the whole block shares one timestamp, the time it
    // arrived. A loud sample counts as a click start only after more than 12000 quiet frames, so
    // the 48 loud frames of one click count once.
    void add(const float *samples, int64_t frameCount, int channels)
    {
        const int64_t now = nowNs();
        for (int64_t f = 0; f < frameCount; ++f) {
            if (std::fabs(samples[f * channels]) > kDetectLevel) {
                // The start of a click after a quiet stretch.
                if (quietFrames > kClickPeriodFrames / 2)
                    clickArrivalsNs.push_back(now);
                quietFrames = 0;
            } else {
                ++quietFrames;
            }
        }
        frames += frameCount;
        progress.emplace_back(now, frames);
        // For example, a 480-frame block lasts 10 ms.
        blockMs.push_back(1000.0 * double(frameCount) / kRate);
    }

    // Frames per second past the warm-up, as the slope of frames over time.
    double rate(int64_t fromNs) const
    {
        // Least-squares slope of frames over seconds: (nΣxy − ΣxΣy) / (nΣx² − (Σx)²). Points (0 s,
        // 0) and (1 s, 48000) give 48000. Fewer than two points give 0.
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto &[ns, count] : progress) {
            if (ns < fromNs)
                continue;
            const double x = double(ns - fromNs) / 1e9, y = double(count);
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        return n < 2 ? 0 : (n * sxy - sx * sy) / (n * sxx - sx * sx);
    }

    // The largest interval between consecutive deliveries whose earlier one falls at or after
    // fromNs.
    double longestGapMs(int64_t fromNs) const
    {
        double gap = 0;
        for (size_t i = 1; i < progress.size(); ++i)
            if (progress[i - 1].first >= fromNs)
                gap = std::max(gap, double(progress[i].first - progress[i - 1].first) / 1e6);
        return gap;
    }
};

// Plays a click every half second into one output and writes down when each
// one was written and how long the server says it waits in the output's queue.
class ClickPlayer
{
public:
    // Keeps a UTF-8 copy of the sink name for the connect call.
    ClickPlayer(PulseMainLoop &loop, const QString &sink) : m_loop(loop), m_sink(sink.toUtf8()) {}
    ~ClickPlayer()
    {
        // Takes the loop's lock itself before stopping the stream.
        PulseMainLoop::Locker lock(m_loop);
        stop();
    }

    // Under the loop's lock.
    bool start(QString *error)
    {
        // Mono 32-bit float at 48 kHz, so a frame is 4 bytes and tlength is 4096 × 4 = 16384
        // bytes. The fields set to -1 keep the server's defaults.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
        m_stream = pa_stream_new(m_loop.context(), "capturebench clicks", &spec, nullptr);
        if (!m_stream) {
            *error = QStringLiteral("cannot create the playback stream");
            return false;
        }
        pa_stream_set_write_callback(m_stream, &ClickPlayer::writeCallback, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(kPlaybackFrames * pa_frame_size(&spec));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        // ADJUST_LATENCY asks the server to size the stream to tlength. The timing flags keep
        // pa_stream_get_latency answerable inside the write callback.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                                          | PA_STREAM_INTERPOLATE_TIMING);
        // Each state change signals the loop, which wakes the wait below.
        pa_stream_set_state_callback(
            m_stream, [](pa_stream *, void *loop) { static_cast<PulseMainLoop *>(loop)->signal(); }, &m_loop);
        if (pa_stream_connect_playback(m_stream, m_sink.constData(), &attr, flags, nullptr, nullptr) < 0) {
            *error = QString::fromUtf8(pa_strerror(pa_context_errno(m_loop.context())));
            return false;
        }
        // Waits until the stream is ready; any state that is no longer good ends the wait with an
        // error naming the sink.
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state)) {
                *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(m_sink),
                                                      QString::fromUtf8(pa_strerror(pa_context_errno(m_loop.context()))));
                return false;
            }
            m_loop.wait();
        }
    }

    // Under the loop's lock.
    void stop()
    {
        if (!m_stream)
            return;
        // Callbacks are cleared before the disconnect, so none reaches this object afterwards;
        // stop does nothing when no stream was started.
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    struct Click {
        int64_t writtenNs = 0;
        double queuedMs = -1; // how long it waits in the output's queue; negative when unknown
    };
    const std::vector<Click> &clicks() const { return m_clicks; }

private:
    // Fills exactly the bytes asked for with silence and click frames. The phase comes from the
    // running total m_written, so clicks fall every 24000 frames across callbacks. With m_written
    // at 23990, frame 10 has phase 0 and starts a click. A click that started in an earlier block
    // has a nonzero phase here and is not recorded again.
    static void writeCallback(pa_stream *s, size_t bytes, void *userdata)
    {
        auto *self = static_cast<ClickPlayer *>(userdata);
        // Mono float: 4 bytes per frame.
        const int64_t frames = int64_t(bytes / sizeof(float));
        std::vector<float> block(size_t(frames), 0.0f);
        int64_t clickAt = -1;
        for (int64_t f = 0; f < frames; ++f) {
            const int64_t phase = (self->m_written + f) % kClickPeriodFrames;
            if (phase < kClickFrames) {
                block[size_t(f)] = kClickLevel;
                if (phase == 0)
                    clickAt = f;
            }
        }
        pa_stream_write(s, block.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE);
        self->m_written += frames;
        if (clickAt < 0)
            return;
        Click click;
        click.writtenNs = nowNs();
        pa_usec_t latency = 0;
        int negative = 0;
        // Without timing from the server yet, the click is known but not measured.
        if (pa_stream_get_latency(s, &latency, &negative) == 0 && !negative) {
            // The reported latency covers the whole queue, including the audio after the click in
            // this block. With 1024 frames and the click at 24, ahead is 1000 frames, about 20.8
            // ms, so a 90 ms latency gives about 69.2 ms queued. The result is clamped at 0.
            const double ahead = double(frames - clickAt) / kRate * 1e6;
            click.queuedMs = std::max(0.0, double(latency) - ahead) / 1000.0;
        }
        self->m_clicks.push_back(click);
    }

    PulseMainLoop &m_loop;
    QByteArray m_sink;
    pa_stream *m_stream = nullptr;
    int64_t m_written = 0;
    std::vector<Click> m_clicks;
};

struct Latencies {
    std::vector<double> fromOutput; // the click reaches the output -> its block reaches the app
    std::vector<double> fromWrite;  // the click is written into the playback stream -> the app
};

// Pairs each arrival with the click written last before it.
Latencies measure(const std::vector<ClickPlayer::Click> &clicks, const std::vector<int64_t> &arrivals,
                  int64_t fromNs)
{
    Latencies out;
    for (const int64_t a : arrivals) {
        if (a < fromNs)
            continue;
        // upper_bound finds the first click written after the arrival, so the one before it is the
        // last written at or before it. This relies on clicks being in write order, which the
        // callback keeps by appending.
        auto it = std::upper_bound(clicks.begin(), clicks.end(), a,
                                   [](int64_t t, const ClickPlayer::Click &c) { return t < c.writtenNs; });
        if (it == clicks.begin())
            continue;
        const ClickPlayer::Click &click = *std::prev(it);
        const double ms = double(a - click.writtenNs) / 1e6;
        // Drops clicks written before the warm-up ended and pairings a full period (500 ms) or
        // more apart, which cannot be told apart from a later click.
        if (click.writtenNs < fromNs || ms >= 1000.0 * double(kClickPeriodFrames) / kRate)
            continue;
        out.fromWrite.push_back(ms);
        // The output-to-app figure exists only where the queue delay was known.
        if (click.queuedMs >= 0)
            out.fromOutput.push_back(ms - click.queuedMs);
    }
    return out;
}

// The request lives on the stack until waitFor returns. The callback fills the name and version
// and signals the loop; with no info, the name stays empty.
QString serverName(PulseMainLoop &loop)
{
    struct Request {
        PulseMainLoop *loop;
        QString name;
    } request{&loop, {}};
    pa_operation *op = pa_context_get_server_info(
        loop.context(),
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *r = static_cast<Request *>(userdata);
            if (info)
                r->name = QString::fromUtf8(info->server_name) + QStringLiteral(" ")
                          + QString::fromUtf8(info->server_version);
            r->loop->signal();
        },
        &request);
    loop.waitFor(op);
    return request.name;
}
} // namespace

int runServerBench(int seconds, const QString &microphoneSink)
{
    auto loop = PulseMainLoop::acquire();
    QString server, sink, monitor, error;
    {
        PulseMainLoop::Locker lock(*loop);
        // Gets the default output and the monitor that system audio is taken from; failure ends
        // the run with 1.
        if (!loop->defaultOutputMonitor(&sink, &monitor, &error)) {
            std::fprintf(stderr, "capturebench: %s\n", qPrintable(error));
            return 1;
        }
        server = serverName(*loop);
    }

    // One Delivery for each OutputType value, indexed by that value.
    Delivery delivered[3];
    PulseAudioSource source;
    const bool started = source.start(
        QString(),
        [&delivered](OutputType type, const SampleBuffer &buffer) {
            // Frames = bytes / (4 bytes per float × channels): 3840 bytes of stereo give 480.
            delivered[int(type)].add(static_cast<const float *>(buffer.data),
                                     buffer.byteLength / (4 * buffer.channels), buffer.channels);
        },
        [](const QString &reason) { std::fprintf(stderr, "capturebench: capture failed: %s\n", qPrintable(reason)); },
        &error);
    if (!started) {
        std::fprintf(stderr, "capturebench: %s\n", qPrintable(error));
        return 1;
    }
    // The warm-up is counted from here, after capture has started.
    const int64_t startNs = nowNs();

    // The microphone player is built even without a sink but started only when one is named; its
    // stop then returns at once.
    ClickPlayer systemClicks(*loop, sink), microphoneClicks(*loop, microphoneSink);
    {
        PulseMainLoop::Locker lock(*loop);
        if (!systemClicks.start(&error) || (!microphoneSink.isEmpty() && !microphoneClicks.start(&error))) {
            std::fprintf(stderr, "capturebench: cannot play clicks: %s\n", qPrintable(error));
            return 1;
        }
    }
    // Sleeps through warm-up and measurement while both capture and clicks run on the server's
    // thread.
    QThread::msleep(static_cast<unsigned long>(1000 * (kWarmUpSeconds + seconds)));
    {
        // Players stop before capture, and capture stops before Delivery is read, so nothing
        // writes to it during the report.
        PulseMainLoop::Locker lock(*loop);
        systemClicks.stop();
        microphoneClicks.stop();
    }
    source.stop();

    // Start of the measured window: 1.5 s after capture started.
    const int64_t from = startNs + int64_t(kWarmUpSeconds * 1e9);
    std::printf("server: %s; system audio from %s\n", qPrintable(server), qPrintable(monitor));
    std::printf("%d s measured after %.1f s warm-up; a click every %lld ms through a %.0f ms playback queue\n", seconds,
                kWarmUpSeconds, static_cast<long long>(1000 * kClickPeriodFrames / kRate), 1000.0 * kPlaybackFrames / kRate);
    struct Row {
        const char *name;
        OutputType type;
        const ClickPlayer *player;
    };
    // The microphone row has no player without a sink, so only its rate, block and gap figures
    // print.
    const Row rows[] = {{"system audio", OutputType::SystemAudio, &systemClicks},
                        {"microphone", OutputType::Microphone, microphoneSink.isEmpty() ? nullptr : &microphoneClicks}};
    for (const Row &row : rows) {
        const Delivery &d = delivered[int(row.type)];
        // Divided by 3 because 48 kHz converts to 16 kHz.
        std::printf("%s: %.1f frames/s (48 kHz stereo; %.1f samples/s at 16 kHz after conversion); "
                    "blocks median %.1f ms, max %.1f ms; longest gap %.1f ms\n",
                    row.name, d.rate(from), d.rate(from) / 3.0, median(d.blockMs), percentile(d.blockMs, 1.0),
                    d.longestGapMs(from));
        if (!row.player)
            continue;
        const Latencies lat = measure(row.player->clicks(), d.clickArrivalsNs, from);
        // The click count printed is the number of pairings from write to app.
        std::printf("%s: %zu clicks; output -> app: median %.1f ms, p95 %.1f ms, max %.1f ms; "
                    "written -> app: median %.1f ms, p95 %.1f ms\n",
                    row.name, lat.fromWrite.size(), median(lat.fromOutput), percentile(lat.fromOutput, 0.95),
                    percentile(lat.fromOutput, 1.0), median(lat.fromWrite), percentile(lat.fromWrite, 0.95));
    }
    return 0;
}
