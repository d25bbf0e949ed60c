// Capture against the real sound server of scripts/test-env, PulseAudio or
// PipeWire's PulseAudio server: speech played into the default output and into
// the virtual microphone, default-output switches and removal mid-capture, idle
// outputs the server has suspended, the block sizes the server delivers, the
// whole call pipeline, and the device list.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "capture/audioconverter.h"
#include "capture/audiodevicemanager.h"
#include "capture/whispercontext.h"
#include "capture/zudicontroller.h"
#include "capturefakes.h"
#include "platform/pulseaudiodevicelist.h"
#include "platform/pulseaudiosource.h"
#include "platform/pulsecapturepermissions.h"
#include "requirement.h"
#include "testpaths.h"

#include <cmath>
#include <numbers>

namespace {
using OutputType = AudioSource::OutputType;

// Samples of a 16-bit PCM WAV file, as floats.
std::vector<float> readWav(const QString &path, int *rate = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    qsizetype pos = 12;
    std::vector<float> out;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        if (id == "fmt " && rate)
            *rate = int(qFromLittleEndian<quint32>(bytes.constData() + pos + 12));
        if (id == "data") {
            const qsizetype n = std::min<qsizetype>(size, bytes.size() - pos - 8) / 2;
            for (qsizetype i = 0; i < n; ++i)
                out.push_back(qFromLittleEndian<qint16>(bytes.constData() + pos + 8 + 2 * i) / 32768.0f);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return out;
}

qsizetype onset(const std::vector<float> &x, float threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold)
            return qsizetype(i);
    return -1;
}

// How faithfully the capture holds the reference: the median, over the
// reference's voiced quarter-seconds, of each one's best normalised
// correlation with the capture near where the onsets place it. Each window
// searches on its own, so the odd cycle a busy PipeWire drops (1024 frames,
// 341 samples here) spoils one window, not the rest; a wrong stream, rate or
// conversion spoils them all.
double correlation(const std::vector<float> &captured, const std::vector<float> &reference)
{
    const qsizetype refStart = onset(reference, 0.02f);
    const qsizetype capStart = onset(captured, 0.02f);
    if (refStart < 0 || capStart < 0)
        return 0;
    constexpr qsizetype window = 4000;
    constexpr qsizetype reach = 1200;
    std::vector<double> scores;
    for (qsizetype w = refStart; w + window <= qsizetype(reference.size()); w += window) {
        double energy = 0;
        for (qsizetype i = w; i < w + window; ++i)
            energy += double(reference[size_t(i)]) * reference[size_t(i)];
        if (energy / window < 1e-4) // a pause between words
            continue;
        double best = 0;
        for (qsizetype lag = -reach; lag <= reach; ++lag) {
            const qsizetype from = w + capStart - refStart + lag;
            if (from < 0 || from + window > qsizetype(captured.size()))
                continue;
            double dot = 0, a = 0;
            for (qsizetype i = 0; i < window; ++i) {
                const double c = captured[size_t(from + i)];
                dot += c * reference[size_t(w + i)];
                a += c * c;
            }
            if (a > 0)
                best = std::max(best, dot / std::sqrt(a * energy));
        }
        scores.push_back(best);
    }
    if (scores.empty())
        return 0;
    std::nth_element(scores.begin(), scores.begin() + qsizetype(scores.size() / 2), scores.end());
    return scores[scores.size() / 2];
}

// Amplitude of one frequency in a 16 kHz signal: the median over tenths of a
// second (a whole number of periods of either tone), so that a dropped cycle,
// which jumps the phase, spoils one tenth only.
double toneAmplitude(const std::vector<float> &x, double frequency)
{
    constexpr size_t tenth = 1600;
    std::vector<double> amplitudes;
    for (size_t start = 0; start + tenth <= x.size(); start += tenth) {
        double re = 0, im = 0;
        for (size_t i = 0; i < tenth; ++i) {
            const double phase = 2 * std::numbers::pi * frequency * double(i) / 16000.0;
            re += x[start + i] * std::cos(phase);
            im += x[start + i] * std::sin(phase);
        }
        amplitudes.push_back(2 * std::sqrt(re * re + im * im) / double(tenth));
    }
    if (amplitudes.empty())
        return 0;
    std::nth_element(amplitudes.begin(), amplitudes.begin() + qsizetype(amplitudes.size() / 2), amplitudes.end());
    return amplitudes[amplitudes.size() / 2];
}

bool run(const QString &program, const QStringList &args)
{
    return QProcess::execute(program, args) == 0;
}

QString pactl(const QStringList &args)
{
    QProcess process;
    process.start("pactl", args);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// What the server itself lists, read through pactl: sinks or sources.
QJsonArray serverList(const QString &what)
{
    return QJsonDocument::fromJson(pactl({"-f", "json", "list", what}).toUtf8()).array();
}

QJsonObject serverSink(const QString &name)
{
    for (const QJsonValue &sink : serverList("sinks"))
        if (sink["name"].toString() == name)
            return sink.toObject();
    return {};
}

// Loads a PulseAudio module into the server for the length of a test.
class LoadedModule
{
public:
    LoadedModule(const QString &name, const QStringList &args) : m_index(pactl(QStringList{"load-module", name} + args)) {}
    ~LoadedModule() { unload(); }
    bool loaded() const { return !m_index.isEmpty(); }
    void unload()
    {
        if (loaded())
            run("pactl", {"unload-module", m_index});
        m_index.clear();
    }

private:
    QString m_index;
};

// Records the converted output of a PulseAudioSource, per stream.
struct Recorder {
    QMutex lock;
    std::vector<float> samples[3];
    qint64 firstMs[3] = {-1, -1, -1};
    qint64 lastMs[3] = {-1, -1, -1};
    qint64 countAfterFirst[3] = {};
    struct Point {
        qint64 ms;
        qint64 samples; // converted, so far
        qint64 frames;  // as the server delivered them, so far
    };
    std::vector<Point> progress[3];
    std::vector<qint64> blockFrames[3];
    qint64 frames[3] = {};
    QElapsedTimer clock;
    std::unique_ptr<AudioConverter> converters[3];
    QStringList failures;

    Recorder() { clock.start(); }

    AudioSource::BufferHandler handler()
    {
        return [this](OutputType type, const SampleBuffer &buffer) {
            const int t = int(type);
            auto &converter = converters[t];
            if (!converter)
                converter = std::make_unique<AudioConverter>(
                    AudioConverter::Format{buffer.sampleRate, buffer.channels, !buffer.nonInterleaved}, 16000.0);
            const auto out = converter->convert(static_cast<const float *>(buffer.data),
                                                buffer.byteLength / (4 * buffer.channels));
            QMutexLocker guard(&lock);
            blockFrames[t].push_back(buffer.byteLength / (4 * buffer.channels));
            frames[t] += blockFrames[t].back();
            const qint64 now = clock.elapsed();
            if (firstMs[t] < 0)
                firstMs[t] = now;
            else
                countAfterFirst[t] += qint64(out.size());
            lastMs[t] = now;
            samples[t].insert(samples[t].end(), out.begin(), out.end());
            progress[t].push_back({now, qint64(samples[t].size()), frames[t]});
        };
    }
    AudioSource::FailureHandler failureHandler()
    {
        return [this](const QString &reason) {
            QMutexLocker guard(&lock);
            failures << reason;
        };
    }
    std::vector<float> take(OutputType type)
    {
        QMutexLocker guard(&lock);
        return samples[int(type)];
    }
    std::vector<qint64> blocks(OutputType type)
    {
        QMutexLocker guard(&lock);
        return blockFrames[int(type)];
    }
    QStringList failed()
    {
        QMutexLocker guard(&lock);
        return failures;
    }
    // Converted samples per second: the slope of the samples over time, past
    // the first second (start-up bursts) so that block jitter averages out.
    double rate(OutputType type) { return slope(type, &Point::samples); }
    // Frames per second the server delivered.
    double serverRate(OutputType type) { return slope(type, &Point::frames); }
    double slope(OutputType type, qint64 Point::*count)
    {
        QMutexLocker guard(&lock);
        const auto &points = progress[int(type)];
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const Point &point : points) {
            if (point.ms < points.front().ms + 1000)
                continue;
            const double x = point.ms / 1000.0, y = double(point.*count);
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        return n < 2 ? 0 : (n * sxy - sx * sy) / (n * sxx - sx * sx);
    }
};
// Why a stream's rates are wrong; empty when they are right. The server keeps
// up with real time (over a couple of seconds, loosely: on a loaded machine a
// stalled block arrives late in a burst) and every 3 frames it delivers become
// one 16 kHz sample. That the frames are at the 48 kHz asked for shows in the
// correlation of the speech with its source.
QString rateFault(Recorder &recorder, OutputType type)
{
    const double server = recorder.serverRate(type);
    const double converted = recorder.rate(type);
    if (std::fabs(server - 48000.0) > 48000.0 * 0.15)
        return QStringLiteral("stream %1 delivered %2 frames/s").arg(int(type)).arg(server);
    if (std::fabs(3.0 * converted / server - 1.0) > 0.005)
        return QStringLiteral("stream %1: %2 samples/s from %3 frames/s").arg(int(type)).arg(converted).arg(server);
    return {};
}
} // namespace

class PulseCaptureTest : public QObject
{
    Q_OBJECT

    QString m_clips;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Never the user's own sound server: the test plays and switches sinks.
        LQ_REQUIRE(qEnvironmentVariableIsSet("LUMENQUAY_TEST_ENV"), "needs the PulseAudio daemon of scripts/test-env");
        m_clips = TestPaths::whisperFixtures();
        LQ_REQUIRE(!m_clips.isEmpty(), "the speech clips of the whisper fixtures are absent");
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("LumenquayTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_pulsecapture"));
        QVERIFY(run("pactl", {"set-default-sink", "lq_speakers"}));
    }

    void cleanup()
    {
        run("pactl", {"set-default-sink", "lq_speakers"});
        run("pactl", {"set-default-source", "lq_mic"});
    }

    void speechArrivesConverted_data()
    {
        QTest::addColumn<QString>("sink");
        QTest::addColumn<int>("stream");
        QTest::newRow("system audio: the default output") << "lq_speakers" << int(OutputType::SystemAudio);
        QTest::newRow("microphone: the virtual microphone") << "lq_mic_sink" << int(OutputType::Microphone);
    }
    void speechArrivesConverted()
    {
        QFETCH(QString, sink);
        QFETCH(int, stream);
        const QString clip = m_clips + "/audio/clip2-fox.wav";
        int clipRate = 0;
        const std::vector<float> reference = readWav(clip, &clipRate);
        QCOMPARE(clipRate, 16000);

        Recorder recorder;
        PulseAudioSource source;
        QString error;
        QVERIFY2(source.start(QString(), recorder.handler(), recorder.failureHandler(), &error), qPrintable(error));
        QCOMPARE(source.systemAudioDevice(), QStringLiteral("lq_speakers.monitor"));
        QTest::qWait(300);
        QVERIFY(run("paplay", {"-d", sink, clip}));
        QTest::qWait(500);
        source.stop();

        const OutputType type = OutputType(stream);
        const OutputType other =
            type == OutputType::SystemAudio ? OutputType::Microphone : OutputType::SystemAudio;
        QVERIFY2(rateFault(recorder, type).isEmpty(), qPrintable(rateFault(recorder, type)));
        QVERIFY2(rateFault(recorder, other).isEmpty(), qPrintable(rateFault(recorder, other)));
        const double match = correlation(recorder.take(type), reference);
        QVERIFY2(match > 0.9, qPrintable(QString::number(match)));
        // The other stream heard nothing of it.
        const std::vector<float> quiet = recorder.take(other);
        QVERIFY(onset(quiet, 0.02f) < 0);
        QVERIFY(recorder.failures.isEmpty());
    }

    void defaultOutputSwitchKeepsSystemAudio()
    {
        const QString clip = m_clips + "/audio/clip1-hello.wav";
        const std::vector<float> reference = readWav(clip);
        Recorder recorder;
        PulseAudioSource source;
        QString error;
        QVERIFY2(source.start(QString(), recorder.handler(), recorder.failureHandler(), &error), qPrintable(error));
        QTest::qWait(300);
        const size_t before = recorder.take(OutputType::SystemAudio).size();
        QVERIFY(run("pactl", {"set-default-sink", "lq_speakers2"}));
        QTRY_COMPARE(source.systemAudioDevice(), QStringLiteral("lq_speakers2.monitor"));
        QVERIFY(run("paplay", {"-d", "lq_speakers2", clip}));
        QTest::qWait(300);
        source.stop();
        const std::vector<float> system = recorder.take(OutputType::SystemAudio);
        QVERIFY(system.size() > before + 16000 * 3);
        const std::vector<float> after(system.begin() + qsizetype(before), system.end());
        const double match = correlation(after, reference);
        QVERIFY2(match > 0.9, qPrintable(QString::number(match)));
        QVERIFY2(recorder.failures.isEmpty(), qPrintable(recorder.failures.join(", ")));
    }

    // When the recorded output goes away, the server makes another output the
    // default and recording moves to its monitor: the call keeps its audio.
    void removedOutputHandsOverToTheNewDefault()
    {
        const QString clip = m_clips + "/audio/clip1-hello.wav";
        const std::vector<float> reference = readWav(clip);
        LoadedModule headset("module-null-sink", {"sink_name=lq_headset", "sink_properties=device.description=Headset"});
        QVERIFY(headset.loaded());
        QVERIFY(run("pactl", {"set-default-sink", "lq_headset"}));
        Recorder recorder;
        PulseAudioSource source;
        QString error;
        QVERIFY2(source.start(QString(), recorder.handler(), recorder.failureHandler(), &error), qPrintable(error));
        QCOMPARE(source.systemAudioDevice(), serverSink("lq_headset")["monitor_source"].toString());
        QTest::qWait(300);

        headset.unload();
        QTRY_VERIFY(pactl({"get-default-sink"}) != "lq_headset");
        const QString fallback = pactl({"get-default-sink"});
        QTRY_COMPARE(source.systemAudioDevice(), serverSink(fallback)["monitor_source"].toString());
        const size_t before = recorder.take(OutputType::SystemAudio).size();
        QVERIFY(run("paplay", {"-d", fallback, clip}));
        QTest::qWait(300);
        source.stop();
        const std::vector<float> system = recorder.take(OutputType::SystemAudio);
        const std::vector<float> after(system.begin() + qsizetype(before), system.end());
        const double match = correlation(after, reference);
        QVERIFY2(match > 0.9, qPrintable(QString::number(match)));
        QVERIFY2(recorder.failures.isEmpty(), qPrintable(recorder.failures.join(", ")));
    }

    // Servers suspend the outputs nobody uses (after a second here, a few on a
    // desktop). Recording wakes a suspended output and keeps it running through
    // a silence longer than the one after which a stream counts as gone, and a
    // switch onto another suspended output wakes that one.
    void suspendedOutputsWakeAndStayAwake()
    {
        auto state = [](const QString &sink) { return serverSink(sink)["state"].toString(); };
        QTRY_COMPARE_WITH_TIMEOUT(state("lq_speakers"), QStringLiteral("SUSPENDED"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(state("lq_speakers2"), QStringLiteral("SUSPENDED"), 10000);
        Recorder recorder;
        PulseAudioSource source;
        QString error;
        QVERIFY2(source.start(QString(), recorder.handler(), recorder.failureHandler(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(state("lq_speakers") != "SUSPENDED", 5000);

        QTest::qWait(PulseAudioSource::kSilenceTimeoutMs + 1500);
        QVERIFY2(recorder.failed().isEmpty(), qPrintable(recorder.failed().join(", ")));
        QVERIFY(state("lq_speakers") != "SUSPENDED");
        for (const OutputType type : {OutputType::SystemAudio, OutputType::Microphone})
            QVERIFY2(rateFault(recorder, type).isEmpty(), qPrintable(rateFault(recorder, type)));

        const QString clip = m_clips + "/audio/clip1-hello.wav";
        const size_t before = recorder.take(OutputType::SystemAudio).size();
        QVERIFY(run("pactl", {"set-default-sink", "lq_speakers2"}));
        QTRY_COMPARE(source.systemAudioDevice(), QStringLiteral("lq_speakers2.monitor"));
        QVERIFY(run("paplay", {"-d", "lq_speakers2", clip}));
        QTest::qWait(300);
        source.stop();
        const std::vector<float> system = recorder.take(OutputType::SystemAudio);
        const std::vector<float> after(system.begin() + qsizetype(before), system.end());
        const double match = correlation(after, readWav(clip));
        QVERIFY2(match > 0.9, qPrintable(QString::number(match)));
        QVERIFY2(recorder.failures.isEmpty(), qPrintable(recorder.failures.join(", ")));
    }

    // Both servers honour the short fragment asked for: once the streams run,
    // blocks are about kFragmentFrames long, so audio reaches the call promptly.
    // Left to itself, either server sends a record stream two-second blocks.
    void blocksFollowTheRequestedFragment()
    {
        Recorder recorder;
        PulseAudioSource source;
        QString error;
        QVERIFY2(source.start(QString(), recorder.handler(), recorder.failureHandler(), &error), qPrintable(error));
        // PulseAudio's null sink takes a new recording up only at the end of
        // the block it is in, which can be long.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.blocks(OutputType::SystemAudio).size() > 20
                                     && recorder.blocks(OutputType::Microphone).size() > 20,
                                 8000);
        const size_t settled[] = {0, recorder.blocks(OutputType::SystemAudio).size(),
                                  recorder.blocks(OutputType::Microphone).size()};
        QTest::qWait(1000);
        source.stop();
        const qint64 fragment = PulseAudioSource::kFragmentFrames;
        for (const OutputType type : {OutputType::SystemAudio, OutputType::Microphone}) {
            const std::vector<qint64> all = recorder.blocks(type);
            std::vector<qint64> blocks(all.begin() + qsizetype(settled[int(type)]), all.end());
            QVERIFY(blocks.size() > 20);
            std::sort(blocks.begin(), blocks.end());
            const qint64 median = blocks[blocks.size() / 2];
            QVERIFY2(median <= fragment * 3 / 2, qPrintable(QString("stream %1: %2 frames").arg(int(type)).arg(median)));
        }
        QVERIFY2(recorder.failures.isEmpty(), qPrintable(recorder.failures.join(", ")));
    }

    // The call pipeline end to end: a 440 Hz tone into the microphone and a
    // 1 kHz tone into the output make a chunk of 3 s, mixed 0.7/0.3 and
    // peak-normalised, that reaches the speech context.
    void callPipeline()
    {
        const QString micTone = m_dir.filePath("mic.wav");
        const QString systemTone = m_dir.filePath("system.wav");
        QVERIFY(run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", micTone, "synth", "8", "sine", "440", "vol", "0.5"}));
        QVERIFY(run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", systemTone, "synth", "8", "sine", "1000", "vol", "0.5"}));

        auto context = std::make_shared<RecordingSpeechContext>();
        auto models = std::make_shared<FakeModels>();
        AudioDeviceManager devices(std::make_unique<PulseAudioDeviceList>());
        TranscriptionViewModel transcript;
        ZudiController::Environment env;
        env.models = models;
        env.createSpeechContext = [context](const QString &) { return context; };
        env.audioDevices = &devices;
        env.debugAudioDirectory = m_dir.path();
        ZudiController controller(QStringLiteral("user-7"), &transcript, nullptr, env);
        QTRY_VERIFY(controller.whisperContext());
        QTRY_VERIFY(controller.hasRequiredPermissions());

        // An idle null sink wakes up for a new recording only at the end of its
        // current block: wait until both streams deliver, then start afresh.
        controller.setIsLive(true);
        QTRY_VERIFY_WITH_TIMEOUT(controller.bufferedSamples(false) > 0 && controller.bufferedSamples(true) > 0, 8000);
        QProcess mic, system;
        mic.start("paplay", {"-d", "lq_mic_sink", micTone});
        system.start("paplay", {"-d", "lq_speakers", systemTone});
        QTest::qWait(700);
        const qsizetype chunksBefore = context->received().size();
        controller.clearBuffers();
        // Both buffers fill at about 16000 samples per second.
        QTest::qWait(1500);
        const qsizetype microphoneSamples = controller.bufferedSamples(false);
        const qsizetype systemSamples = controller.bufferedSamples(true);
        QVERIFY2(microphoneSamples > 20000 && microphoneSamples < 28000, qPrintable(QString::number(microphoneSamples)));
        QVERIFY2(systemSamples > 20000 && systemSamples < 28000, qPrintable(QString::number(systemSamples)));
        QTRY_VERIFY_WITH_TIMEOUT(context->received().size() > chunksBefore, 6000);
        const std::vector<float> chunk = context->received().at(chunksBefore);
        controller.setIsLive(false);
        mic.kill();
        system.kill();
        mic.waitForFinished();
        system.waitForFinished();

        // Cut at 3 s: each buffer held about 48000 samples.
        QVERIFY2(chunk.size() >= 46000 && chunk.size() <= 52000, qPrintable(QString::number(chunk.size())));
        float peak = 0;
        for (float s : chunk)
            peak = std::max(peak, std::fabs(s));
        QVERIFY(std::fabs(peak - 0.5f) < 1e-4f);
        // Skip the first 0.2 s, where the converters' filters start up.
        const std::vector<float> body(chunk.begin() + 3200, chunk.end());
        const double ratio = toneAmplitude(body, 440) / toneAmplitude(body, 1000);
        QVERIFY2(std::fabs(ratio - 0.7 / 0.3) < 0.12, qPrintable(QString::number(ratio)));
        QVERIFY(controller.captureError().isEmpty());
        QTRY_COMPARE(transcript.transcriptionText(), QString()); // cleared at the end of the call
    }

    // The engine's own test model, when the engine is built, runs on a chunk.
    void realSpeechContext()
    {
        const QString model = m_clips + "/models/rand-s64-beam-f32.bin";
        LQ_REQUIRE(QFile::exists(model), "the whisper fixtures (models/rand-s64-beam-f32.bin) are absent");
        ConsoleCapture console;
        auto context = WhisperContext::createContext(model);
        QVERIFY2(context, "the speech engine cannot load the test model");
        const std::vector<float> clip = readWav(m_clips + "/audio/clip1-hello.wav");
        const auto text = context->transcribe(ZudiController::normalizeAudio(clip));
        QVERIFY(text.has_value());
    }

    void inputDevices()
    {
        AudioDeviceManager manager(std::make_unique<PulseAudioDeviceList>());
        QSignalSpy refreshed(&manager, &AudioDeviceManager::refreshFinished);
        QVERIFY(refreshed.wait(5000));
        const QList<AudioDevice> devices = manager.availableInputDevices();
        QVERIFY(!devices.isEmpty());
        QCOMPARE(devices.first().id, QStringLiteral("lq_mic"));
        QCOMPARE(devices.first().name, QStringLiteral("Virtual_Microphone"));
        QVERIFY(devices.first().isDefault);
        // Exactly the sources the server does not list as the monitor of an
        // output (pactl names the monitored output under "monitor_source").
        QStringList inputs, listed;
        for (const QJsonValue &source : serverList("sources"))
            if (source["monitor_source"].toString().isEmpty())
                inputs << source["name"].toString();
        for (const AudioDevice &device : devices)
            listed << device.id;
        inputs.sort();
        listed.sort();
        QCOMPARE(listed, inputs);

        // A new input device is picked up through the server's events. A
        // virtual source fed by an output is made the same way on both servers.
        LoadedModule extra("module-remap-source", {"master=lq_speakers2.monitor", "source_name=lq_extra"});
        QVERIFY(extra.loaded());
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(manager.availableInputDevices().cbegin(),
                                             manager.availableInputDevices().cend(),
                                             [](const AudioDevice &d) { return d.id == "lq_extra"; }),
                                 5000);
        QCOMPARE(manager.availableInputDevices().first().id, QStringLiteral("lq_mic"));

        // A change of the default input alone leaves the list as it was read.
        const qsizetype refreshes = refreshed.count();
        QVERIFY(run("pactl", {"set-default-source", "lq_extra"}));
        QTest::qWait(1000);
        QCOMPARE(refreshed.count(), refreshes);
        QCOMPARE(manager.availableInputDevices().first().id, QStringLiteral("lq_mic"));
        QVERIFY(run("pactl", {"set-default-source", "lq_mic"}));
        extra.unload();
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(manager.availableInputDevices().cbegin(),
                                              manager.availableInputDevices().cend(),
                                              [](const AudioDevice &d) { return d.id == "lq_extra"; }),
                                 5000);
    }

    void permissions()
    {
        PulseCapturePermissions permissions;
        QString error;
        QVERIFY2(permissions.probeSystemAudio(&error), qPrintable(error));
        QCOMPARE(permissions.microphoneStatus(), int(CapturePermissions::Authorized));
    }
};

QTEST_GUILESS_MAIN(PulseCaptureTest)
#include "tst_pulsecapture.moc"
