// Capture against the real PulseAudio daemon of scripts/test-env: speech played
// into the default output and into the virtual microphone, a default-output
// switch mid-capture, the whole call pipeline, and the device list.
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

// Best normalised correlation of the reference against the capture, aligned
// by their onsets and refined over a few hundred samples either way.
double correlation(const std::vector<float> &captured, const std::vector<float> &reference)
{
    const qsizetype refStart = onset(reference, 0.02f);
    const qsizetype capStart = onset(captured, 0.02f);
    if (refStart < 0 || capStart < 0)
        return 0;
    double best = 0;
    for (qsizetype lag = -400; lag <= 400; ++lag) {
        const qsizetype offset = capStart - refStart + lag;
        double dot = 0, a = 0, b = 0;
        for (qsizetype i = refStart; i < qsizetype(reference.size()); ++i) {
            const qsizetype j = i + offset;
            if (j < 0 || j >= qsizetype(captured.size()))
                continue;
            dot += double(captured[size_t(j)]) * reference[size_t(i)];
            a += double(captured[size_t(j)]) * captured[size_t(j)];
            b += double(reference[size_t(i)]) * reference[size_t(i)];
        }
        if (a > 0 && b > 0)
            best = std::max(best, dot / std::sqrt(a * b));
    }
    return best;
}

// Amplitude of one frequency in a 16 kHz signal.
double toneAmplitude(const std::vector<float> &x, double frequency)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double phase = 2 * std::numbers::pi * frequency * double(i) / 16000.0;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
    }
    return 2 * std::sqrt(re * re + im * im) / double(x.size());
}

bool run(const QString &program, const QStringList &args)
{
    return QProcess::execute(program, args) == 0;
}

// Records the converted output of a PulseAudioSource, per stream.
struct Recorder {
    QMutex lock;
    std::vector<float> samples[3];
    qint64 firstMs[3] = {-1, -1, -1};
    qint64 lastMs[3] = {-1, -1, -1};
    qint64 countAfterFirst[3] = {};
    std::vector<std::pair<qint64, qint64>> progress[3]; // (ms, samples so far)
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
            const qint64 now = clock.elapsed();
            if (firstMs[t] < 0)
                firstMs[t] = now;
            else
                countAfterFirst[t] += qint64(out.size());
            lastMs[t] = now;
            samples[t].insert(samples[t].end(), out.begin(), out.end());
            progress[t].emplace_back(now, qint64(samples[t].size()));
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
    // Samples per second: the slope of the samples delivered over time, past
    // the first second (start-up bursts) so that block jitter averages out.
    double rate(OutputType type)
    {
        QMutexLocker guard(&lock);
        const auto &points = progress[int(type)];
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto &[ms, count] : points) {
            if (ms < points.front().first + 1000)
                continue;
            const double x = ms / 1000.0, y = double(count);
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        return n < 2 ? 0 : (n * sxy - sx * sy) / (n * sxx - sx * sx);
    }
};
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
        const double rate = recorder.rate(type);
        QVERIFY2(std::fabs(rate - 16000.0) <= 160.0, qPrintable(QString::number(rate)));
        QVERIFY2(std::fabs(recorder.rate(other) - 16000.0) <= 160.0, qPrintable(QString::number(recorder.rate(other))));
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
        for (const AudioDevice &device : devices)
            QVERIFY2(!device.id.endsWith(".monitor"), qPrintable(device.id));

        // A new input device is picked up through the server's events.
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-null-source", "source_name=lq_extra"});
        QVERIFY(pactl.waitForFinished());
        const QString module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(manager.availableInputDevices().cbegin(),
                                             manager.availableInputDevices().cend(),
                                             [](const AudioDevice &d) { return d.id == "lq_extra"; }),
                                 5000);
        QCOMPARE(manager.availableInputDevices().first().id, QStringLiteral("lq_mic"));
        QVERIFY(run("pactl", {"unload-module", module}));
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
