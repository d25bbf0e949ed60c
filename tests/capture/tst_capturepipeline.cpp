// The pure steps of capture and chunk transcription: conversion, routing,
// mixing, loudness, the debug sound file, text cleaning and device ordering.
#include <QtTest>

#include "capture/audioconverter.h"
#include "capture/audiodevice.h"
#include "capture/audiodevicemanager.h"
#include "capture/capturestreamoutput.h"
#include "capture/whispercontext.h"
#include "capture/zudicontroller.h"
#include "capturefakes.h"

#include <cmath>
#include <numbers>

namespace {
// Builds `frames` samples of a sine at `frequency` for sample rate `rate`. The `offset` shifts the
// phase by that many samples, so blocks made with offsets 0, 480, 960 and so on join into one
// unbroken tone.
std::vector<float> sine(double frequency, double rate, int64_t frames, float amplitude = 0.5f, int64_t offset = 0)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(i + offset) / rate));
    return out;
}

// Pairs the channels as L0 R0 L1 R1 and so on, giving twice as many samples as `left` holds.
// `right` must be at least as long as `left`.
std::vector<float> interleave(const std::vector<float> &left, const std::vector<float> &right)
{
    std::vector<float> out(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

// Reads the 16-bit little-endian sample at `index`, counted from the first byte after the 44-byte
// header that `debugAudioHeader` checks.
qint16 sampleAt(const QByteArray &wav, int index)
{
    return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * index);
}
} // namespace

// Each slot tests one pure step with no sound server. The `_data` slots give rows, and the slot of
// the same name runs once per row through `QFETCH`.
class CapturePipelineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- conversion ----
    void outputCapacity_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("capacity");
        // The expected capacities fit frames × 16000 / rate, rounded down, plus one. For example,
        // 1024 / 3 = 341.33 gives 341 + 1 = 342, 160 at 16 kHz gives 161, and one frame gives 0 +
        // 1 = 1.
        QTest::newRow("48 kHz, 1024 frames") << qint64(1024) << 48000.0 << qint64(342);
        QTest::newRow("48 kHz, 10 ms") << qint64(480) << 48000.0 << qint64(161);
        QTest::newRow("44.1 kHz, 441 frames") << qint64(441) << 44100.0 << qint64(161);
        QTest::newRow("16 kHz passes through") << qint64(160) << 16000.0 << qint64(161);
        QTest::newRow("one frame") << qint64(1) << 48000.0 << qint64(1);
    }
    void outputCapacity()
    {
        QFETCH(qint64, frames);
        QFETCH(double, rate);
        QFETCH(qint64, capacity);
        QCOMPARE(AudioConverter::outputCapacity(frames, rate, 16000.0), capacity);
    }

    // Block after block, each block gives at most its capacity, and the stream
    // as a whole comes out at 16 kHz (less the filter's delay).
    void conversionSizes_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("blockFrames");
        QTest::newRow("48 kHz stereo, 10 ms blocks") << 48000.0 << 2 << 480;
        QTest::newRow("48 kHz stereo, 1024-frame blocks") << 48000.0 << 2 << 1024;
        QTest::newRow("44.1 kHz mono, odd blocks") << 44100.0 << 1 << 441;
        QTest::newRow("48 kHz, 6 channels") << 48000.0 << 6 << 960;
    }
    void conversionSizes()
    {
        QFETCH(double, rate);
        QFETCH(int, channels);
        QFETCH(int, blockFrames);
        AudioConverter converter({rate, channels, true}, 16000.0);
        QVERIFY(converter.isValid());
        const int64_t seconds = 3;
        // Three seconds of input. At 48 kHz with 1024-frame blocks, the last block is cut to
        // 144000 − 140 × 1024 = 640 frames by the `std::min` below.
        const int64_t totalFrames = static_cast<int64_t>(rate) * seconds;
        int64_t produced = 0;
        for (int64_t start = 0; start < totalFrames; start += blockFrames) {
            const int64_t frames = std::min<int64_t>(blockFrames, totalFrames - start);
            // Passing `start` as the offset keeps the tone's phase continuous across blocks, so
            // the converter sees one signal rather than restarts.
            const std::vector<float> mono = sine(440, rate, frames, 0.5f, start);
            // Every channel gets the same mono sample, so any mix of the channels should still be
            // the same tone.
            std::vector<float> block(static_cast<size_t>(frames * channels));
            for (int64_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                    block[static_cast<size_t>(f * channels + c)] = mono[static_cast<size_t>(f)];
            const std::vector<float> out = converter.convert(block.data(), frames);
            // Each single call must stay within the bound that `outputCapacity` promises for that
            // block's frame count.
            QVERIFY(static_cast<int64_t>(out.size()) <= AudioConverter::outputCapacity(frames, rate, 16000.0));
            produced += static_cast<int64_t>(out.size());
        }
        // Three seconds at 16 kHz is 48000 samples at most. The lower bound leaves 1600 samples, a
        // tenth of a second, for the filter's delay.
        QVERIFY2(produced <= 16000 * seconds, qPrintable(QString::number(produced)));
        QVERIFY2(produced >= 16000 * seconds - 1600, qPrintable(QString::number(produced)));
    }

    // A 1 kHz tone keeps its frequency and loudness through the conversion.
    void conversionKeepsSignal()
    {
        // One second of 48 kHz stereo should give close to 16000 output samples, and at least
        // 15000 is required.
        AudioConverter converter({48000.0, 2, true}, 16000.0);
        const std::vector<float> tone = sine(1000, 48000, 48000, 0.5f);
        const std::vector<float> stereo = interleave(tone, tone);
        const std::vector<float> out = converter.convert(stereo.data(), 48000);
        QVERIFY(out.size() > 15000);
        // Past the filter's start-up, compare with the ideal 16 kHz tone at the best lag.
        const std::vector<float> ideal = sine(1000, 16000, 16000, 0.5f);
        double best = 0;
        // Each lag from 0 to 63 shifts the output against the ideal tone to absorb the filter's
        // delay. The normalised dot product is 1 for a perfect match, whatever the gain.
        for (int lag = 0; lag < 64; ++lag) {
            double dot = 0, a = 0, b = 0;
            // Samples 2000 to 13999 skip the start-up transient and stay clear of the end of a
            // short output.
            for (size_t i = 2000; i + lag < out.size() && i < 14000; ++i) {
                dot += out[i + lag] * ideal[i];
                a += out[i + lag] * out[i + lag];
                b += ideal[i] * ideal[i];
            }
            best = std::max(best, dot / std::sqrt(a * b));
        }
        QVERIFY2(best > 0.999, qPrintable(QString::number(best)));
        double energy = 0;
        for (size_t i = 2000; i < 14000; ++i)
            energy += out[i] * out[i];
        // The RMS of a sine of amplitude 0.5 is 0.5 / √2 ≈ 0.354, so the loudness must come within
        // 0.01 of that.
        QVERIFY(std::fabs(std::sqrt(energy / 12000) - 0.5 / std::sqrt(2.0)) < 0.01);
    }

    // The same stereo audio laid out channel after channel converts to the same
    // samples as the interleaved layout.
    void nonInterleavedInput()
    {
        const std::vector<float> left = sine(440, 48000, 4800, 0.6f);
        const std::vector<float> right = sine(1300, 48000, 4800, 0.2f);
        // Planar layout: all 4800 left samples, then all 4800 right samples.
        std::vector<float> planar = left;
        planar.insert(planar.end(), right.begin(), right.end());
        const std::vector<float> interleaved = interleave(left, right);

        AudioConverter a({48000.0, 2, true}, 16000.0);
        // The third field is false here, selecting the channel-after-channel layout for the same
        // 48 kHz stereo format.
        AudioConverter b({48000.0, 2, false}, 16000.0);
        const std::vector<float> fromInterleaved = a.convert(interleaved.data(), 4800);
        const std::vector<float> fromPlanar = b.convert(planar.data(), 4800);
        QCOMPARE(fromPlanar.size(), fromInterleaved.size());
        // Exact equality per sample: both layouts must reach identical arithmetic, not merely
        // close values.
        for (size_t i = 0; i < fromPlanar.size(); ++i)
            QCOMPARE(fromPlanar[i], fromInterleaved[i]);
    }

    // ---- routing ----
    void routing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("handler");
        // Stream types 0, 1 and 2 select the screen, system audio and microphone handlers. Other
        // values, and audio buffers with no data, reach no handler.
        QTest::newRow("screen") << 0 << true << "screen";
        QTest::newRow("system audio") << 1 << true << "audio";
        QTest::newRow("microphone") << 2 << true << "microphone";
        QTest::newRow("unknown type") << 3 << true << "";
        QTest::newRow("negative type") << -1 << true << "";
        QTest::newRow("system audio without data") << 1 << false << "";
        QTest::newRow("microphone without data") << 2 << false << "";
    }
    void routing()
    {
        QFETCH(int, type);
        QFETCH(bool, ready);
        QFETCH(QString, handler);
        QStringList calls;
        CaptureStreamOutput output;
        output.screenBufferHandler = [&](const SampleBuffer &) { calls << "screen"; };
        output.audioBufferHandler = [&](const SampleBuffer &) { calls << "audio"; };
        output.microphoneBufferHandler = [&](const SampleBuffer &) { calls << "microphone"; };
        // Four zeroed floats. `byteLength` stays 16 bytes even when `data` is null, so the null
        // pointer is the only difference between the ready and not-ready rows.
        const float data[4] = {};
        SampleBuffer buffer;
        buffer.data = ready ? data : nullptr;
        buffer.byteLength = sizeof data;
        output.stream(buffer, type);
        // An empty expected handler means no call at all. Otherwise exactly one handler must run,
        // once.
        QCOMPARE(calls, handler.isEmpty() ? QStringList() : QStringList{handler});
    }

    // ---- mixing and loudness ----
    void mixing_data()
    {
        QTest::addColumn<std::vector<float>>("microphone");
        QTest::addColumn<std::vector<float>>("system");
        QTest::addColumn<std::vector<float>>("mix");
        // With both inputs present, the mix is 0.7 × microphone + 0.3 × system, with the missing
        // side counted as zero. Here 0.7 + 0.3 = 1.0, −0.7 + 0.3 = −0.4, and past the microphone's
        // end 0.3 × 0.5 = 0.15.
        QTest::newRow("both, system longer")
            << std::vector<float>{1.0f, -1.0f} << std::vector<float>{1.0f, 1.0f, 0.5f}
            << std::vector<float>{1.0f, -0.4f, 0.15f};
        QTest::newRow("both, microphone longer") << std::vector<float>{0.5f, 0.5f} << std::vector<float>{1.0f}
                                                 << std::vector<float>{0.65f, 0.35f};
        // When one input is empty, the other passes through with no weight applied.
        QTest::newRow("microphone only, unweighted") << std::vector<float>{0.2f, -0.3f} << std::vector<float>{}
                                                     << std::vector<float>{0.2f, -0.3f};
        QTest::newRow("system only, unweighted") << std::vector<float>{} << std::vector<float>{0.9f}
                                                 << std::vector<float>{0.9f};
        // Two empty inputs give an empty mix.
        QTest::newRow("nothing") << std::vector<float>{} << std::vector<float>{} << std::vector<float>{};
    }
    void mixing()
    {
        QFETCH(std::vector<float>, microphone);
        QFETCH(std::vector<float>, system);
        QFETCH(std::vector<float>, mix);
        const std::vector<float> out = ZudiController::mixAudio(microphone, system);
        QCOMPARE(out.size(), mix.size());
        for (size_t i = 0; i < out.size(); ++i)
            QVERIFY2(std::fabs(out[i] - mix[i]) < 1e-6f, qPrintable(QString::number(i)));
    }

    void mixingLengths()
    {
        const std::vector<float> microphone(20000, 0.5f);
        const std::vector<float> system(30000, 0.25f);
        const std::vector<float> mix = ZudiController::mixAudio(microphone, system);
        // The mix takes the longer input's length.
        QCOMPARE(mix.size(), size_t(30000));
        QCOMPARE(mix[0], 0.7f * 0.5f + 0.3f * 0.25f);
        QCOMPARE(mix[19999], 0.7f * 0.5f + 0.3f * 0.25f);
        // Past the microphone's end the system sample keeps its 0.3 weight. The unweighted
        // pass-through applies only when a whole input is empty, not to the tail.
        QCOMPARE(mix[20000], 0.3f * 0.25f);
        QCOMPARE(mix[29999], 0.3f * 0.25f);
    }

    void normalising_data()
    {
        QTest::addColumn<float>("peak");
        QTest::addColumn<float>("gain");
        // The expected gains fit 0.5 / |peak|, capped at 2 and left at 1 when |peak| ≤ 0.001. For
        // example 0.8 gives 0.625, 0.1 gives 5 capped to 2, and 0.001 stays unchanged.
        QTest::newRow("quiet: gain 2") << 0.25f << 2.0f;
        QTest::newRow("very quiet: gain capped at 2") << 0.1f << 2.0f;
        QTest::newRow("full scale: gain 0.5") << 1.0f << 0.5f;
        QTest::newRow("negative peak counts") << -0.8f << 0.625f;
        QTest::newRow("over full scale") << 2.0f << 0.25f;
        QTest::newRow("at the floor: unchanged") << 0.001f << 1.0f;
        QTest::newRow("below the floor: unchanged") << 0.0005f << 1.0f;
        QTest::newRow("silence: unchanged") << 0.0f << 1.0f;
    }
    void normalising()
    {
        QFETCH(float, peak);
        QFETCH(float, gain);
        // `peak` is the sample of largest magnitude here, and the others are scaled by the same
        // gain.
        const std::vector<float> in{peak / 2, peak, -peak / 4, 0.0f};
        const std::vector<float> out = ZudiController::normalizeAudio(in);
        QCOMPARE(out.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i)
            QVERIFY2(std::fabs(out[i] - in[i] * gain) < 1e-6f, qPrintable(QString::number(out[i])));
        // Empty input gives empty output, not a division by a zero peak.
        QVERIFY(ZudiController::normalizeAudio({}).empty());
    }

    // ---- debug sound file ----
    void debugAudioHeader()
    {
        // Three silent samples add 6 bytes after the 44-byte header, two bytes per sample.
        const QByteArray wav = ZudiController::debugAudioBytes(std::vector<float>(3, 0.0f));
        QCOMPARE(wav.size(), 44 + 6);
        const QByteArray expected = QByteArray("RIFF") + QByteArray::fromHex("2a000000") + "WAVEfmt "
                                    + QByteArray::fromHex("10000000" "0100" "0100" "803e0000" "007d0000" "0200" "1000")
                                    + "data" + QByteArray::fromHex("06000000");
        QCOMPARE(wav.left(44).toHex(), expected.toHex());
        // Even with no samples, the full 44-byte header is written.
        QCOMPARE(ZudiController::debugAudioBytes({}).size(), 44);
    }

    void debugAudioSamples_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int>("written");
        // The expected values fit scaling by 32767, truncating toward zero and then clamping to
        // −32768…32767. So 0.5 gives 16383.5, stored as 16383, and −2.0 gives −65534, clamped to
        // −32768, while −1.0 gives only −32767.
        QTest::newRow("full scale") << 1.0f << 32767;
        QTest::newRow("negative full scale") << -1.0f << -32767;
        QTest::newRow("clamped high") << 2.0f << 32767;
        QTest::newRow("clamped low") << -2.0f << -32768;
        QTest::newRow("half, truncated toward zero") << 0.5f << 16383;
        QTest::newRow("negative half, truncated toward zero") << -0.5f << -16383;
        QTest::newRow("silence") << 0.0f << 0;
        QTest::newRow("below one step") << 0.00002f << 0;
    }
    void debugAudioSamples()
    {
        QFETCH(float, sample);
        QFETCH(int, written);
        // The tested sample sits second, behind a zero, so `sampleAt(wav, 1)` also checks the
        // offset of each sample.
        const QByteArray wav = ZudiController::debugAudioBytes({0.0f, sample});
        QCOMPARE(int(sampleAt(wav, 1)), written);
    }

    // ---- text cleaning ----
    void cleaning_data()
    {
        QTest::addColumn<QString>("recognised");
        QTest::addColumn<QString>("cleaned"); // empty: rejected
        // Accepted text comes back trimmed. Bracketed, parenthesised and asterisk asides are
        // removed, one-character words are dropped, and runs of whitespace become one space.
        QTest::newRow("plain speech") << " Let's review the quarterly numbers." << "Let's review the quarterly numbers.";
        QTest::newRow("blank audio marker") << "[BLANK_AUDIO]" << "";
        QTest::newRow("aside in parentheses at the start") << "(coughs) Let's get started" << "Let's get started";
        QTest::newRow("bracketed marker inside") << "So [inaudible] the budget is fine" << "So the budget is fine";
        QTest::newRow("asterisk marker") << "*clears throat* Good morning everyone" << "Good morning everyone";
        QTest::newRow("one-character words dropped") << "I think so" << "think so";
        QTest::newRow("sentence mentioning music")
            << "We should play some music at the launch" << "We should play some music at the launch";
        QTest::newRow("sentence mentioning noise")
            << "The noise on this line is terrible" << "The noise on this line is terrible";
        QTest::newRow("sentence mentioning unclear")
            << "It is still unclear who owns the renewal" << "It is still unclear who owns the renewal";
        // Marker words are rejected only when they make up the whole text, in any case and with
        // any punctuation. Inside a longer sentence they stay.
        QTest::newRow("music alone") << "Music" << "";
        QTest::newRow("music in capitals with punctuation") << " MUSIC! " << "";
        QTest::newRow("noise alone, any case") << "noise..." << "";
        QTest::newRow("two markers and nothing else") << "Silence. Noise." << "";
        QTest::newRow("closing phrase alone") << "Thank you for watching" << "";
        QTest::newRow("closing phrase with real speech")
            << "Thanks for watching! See you on Tuesday" << "Thanks for watching! See you on Tuesday";
        // Repetition counts words lower-cased. Four copies of one word are rejected, while three
        // copies, or two distinct words out of four, pass.
        QTest::newRow("four times one word") << "hello hello hello hello" << "";
        QTest::newRow("ratio counts words lower-cased") << "Yes yes YES yes" << "";
        QTest::newRow("three times a short word passes") << "ok ok ok" << "ok ok ok";
        QTest::newRow("half distinct passes") << "go team go team" << "go team go team";
        QTest::newRow("full stops only") << "..." << "";
        QTest::newRow("two-letter greeting alone") << "Hi" << "";
        QTest::newRow("greeting with exclamation mark") << "Hi!" << "Hi!";
        QTest::newRow("digits only") << "12 34 56" << "";
        QTest::newRow("single letters only") << "a b c d" << "";
        QTest::newRow("spaces collapse") << "budget   \n  approved" << "budget approved";
        // Combining accents survive cleaning unchanged.
        QTest::newRow("combining accents count once") << "Cafe\u0301 ole\u0301" << "Cafe\u0301 ole\u0301";
    }
    void cleaning()
    {
        QFETCH(QString, recognised);
        QFETCH(QString, cleaned);
        const std::optional<QString> result = ZudiController::cleanTranscription(recognised);
        // An empty expected value means the result must be empty. The accepted text, if any, goes
        // into the failure message.
        if (cleaned.isEmpty())
            QVERIFY2(!result, qPrintable(result.value_or(QString())));
        else
            QCOMPARE(result.value_or(QStringLiteral("<rejected>")), cleaned);
    }

    void cleaningLengthLimit()
    {
        QStringList words;
        // Words are `w000`, `w001`, and so on, four characters each. Joined, n words take 5n − 1
        // characters, so 201 words (1004 characters) end the loop.
        for (int i = 0; words.join(' ').size() < 1000; ++i)
            words << QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
        // Dropping the last word leaves 200 words, 999 characters. One `x` then pads the text to
        // exactly 1000.
        while (words.join(' ').size() > 1000)
            words.removeLast();
        QString exact = words.join(' ');
        exact += QString(1000 - exact.size(), QLatin1Char('x'));
        QCOMPARE(exact.size(), 1000);
        // 1000 characters are accepted unchanged, and one more character is rejected.
        QCOMPARE(ZudiController::cleanTranscription(exact).value_or(QString()), exact);
        QVERIFY(!ZudiController::cleanTranscription(exact + QStringLiteral("y")));
    }

    void cleaningLogsOnlyAccepted()
    {
        // `ConsoleCapture` collects what the two calls below print.
        ConsoleCapture console;
        QVERIFY(ZudiController::cleanTranscription(QStringLiteral(" I think so ")));
        QVERIFY(!ZudiController::cleanTranscription(QStringLiteral("[MUSIC]")));
        // Only the accepted text logs a line. It shows the input already trimmed and the cleaned
        // result, while the rejected marker prints nothing.
        QCOMPARE(console.lines(), QStringList{QStringLiteral("🧹 Cleaned transcription: 'I think so' -> 'think so'")});
    }

    void meaningfulCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("meaningful");
        // Punctuation and spaces are not meaningful. Letters, digits and symbols such as `$` are.
        QTest::newRow("punctuation and spaces") << " ... !? " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a letter") << ".a." << true;
        QTest::newRow("a digit") << "1" << true;
        QTest::newRow("a symbol is not punctuation") << "$" << true;
    }
    void meaningfulCharacters()
    {
        QFETCH(QString, text);
        QFETCH(bool, meaningful);
        QCOMPARE(ZudiController::containsMeaningfulCharacters(text), meaningful);
    }

    void rejectedPhraseTable()
    {
        const QStringList &phrases = ZudiController::rejectedPhrases();
        // The count and both ends are fixed, so any insertion, removal or reordering of the phrase
        // table shows up here.
        QCOMPARE(phrases.size(), 73);
        QCOMPARE(phrases.first(), QStringLiteral("[BLANK_AUDIO]"));
        QCOMPARE(phrases.last(), QStringLiteral("distorted"));
    }

    // ---- speech context ----
    void threadCount_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("threads");
        // The expected counts fit processors − 2, at least 1 and at most 8. So 4 gives 2, 10 gives
        // 8, and 12 gives 10, capped to 8.
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 1;
        QTest::newRow("3") << 3 << 1;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("10") << 10 << 8;
        QTest::newRow("12") << 12 << 8;
    }
    void threadCount()
    {
        QFETCH(int, processors);
        QFETCH(int, threads);
        QCOMPARE(WhisperContext::threadCount(processors), threads);
    }

    void contextCreationFailures()
    {
        ConsoleCapture console;
        QTemporaryDir dir;
        const QString missing = dir.filePath("ggml-small.en.bin");
        // The error is preset to a different value so the test sees that `createContext` assigns
        // it.
        WhisperContext::WhisperError error = WhisperContext::WhisperError::couldNotTranscribe;
        QVERIFY(!WhisperContext::createContext(missing, &error));
        QCOMPARE(error, WhisperContext::WhisperError::couldNotInitializeContext);
        // A missing file and an unreadable file both give `couldNotInitializeContext`, and only
        // the logged message tells them apart.
        QVERIFY(console.contains(QStringLiteral("❌ Whisper: Model file not found at ") + missing));

        const QString notAModel = dir.filePath("notes.bin");
        QFile file(notAModel);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file that exists but holds no model reaches the load step rather than the existence
        // check.
        file.write("not a model");
        file.close();
        error = WhisperContext::WhisperError::couldNotTranscribe;
        QVERIFY(!WhisperContext::createContext(notAModel, &error));
        QCOMPARE(error, WhisperContext::WhisperError::couldNotInitializeContext);
        QVERIFY(console.contains(QStringLiteral("❌ Whisper: Couldn't load model at ") + notAModel));
    }

    // ---- devices ----
    void displayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("displayName");
        // The manufacturer is put in front of the name unless the name already contains it,
        // compared without case. An empty manufacturer leaves the name alone.
        QTest::newRow("name contains manufacturer") << "Blue Yeti Microphone" << "Blue" << "Blue Yeti Microphone";
        QTest::newRow("contains it in another case") << "RODE NT-USB" << "Rode" << "RODE NT-USB";
        QTest::newRow("manufacturer added") << "USB Audio" << "Focusrite" << "Focusrite USB Audio";
        QTest::newRow("no manufacturer") << "Built-in Audio" << "" << "Built-in Audio";
    }
    void displayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, manufacturer);
        QFETCH(QString, displayName);
        AudioDevice device;
        device.name = name;
        device.manufacturer = manufacturer;
        QCOMPARE(device.displayName(), displayName);
    }

    void deviceOrdering_data()
    {
        QTest::addColumn<QStringList>("names"); // "*" marks the default
        QTest::addColumn<QStringList>("ordered");
        // The default device comes first. The rest are ordered by name, case-sensitively by code
        // point, so capitals precede lower case. Equal names keep their input order.
        QTest::newRow("default first though it sorts last")
            << QStringList{"Alpha", "Zulu*", "Mike"} << QStringList{"Zulu", "Alpha", "Mike"};
        QTest::newRow("case-sensitive, by code points")
            << QStringList{"beta", "Beta", "alpha", "Zeta"} << QStringList{"Beta", "Zeta", "alpha", "beta"};
        QTest::newRow("equal names keep discovery order")
            << QStringList{"Mic#1", "Mic#2", "Array"} << QStringList{"Array", "Mic#1", "Mic#2"};
        QTest::newRow("no default") << QStringList{"b", "a"} << QStringList{"a", "b"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void deviceOrdering()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, ordered);
        QList<AudioDevice> devices;
        for (const QString &entry : names) {
            AudioDevice device;
            QString name = entry;
            // A trailing `*` marks the default, and it is stripped before the name is used.
            device.isDefault = name.endsWith('*');
            name.remove('*');
            // "Mic#n": same display name, told apart by id.
            device.id = name;
            // `section('#', 0, 0)` keeps the text before `#`, so `Mic#1` and `Mic#2` both get the
            // name `Mic` while their ids differ.
            device.name = name.section('#', 0, 0);
            devices.append(device);
        }
        QStringList result;
        for (const AudioDevice &device : AudioDeviceManager::sortDevices(devices))
            result << device.id;
        QCOMPARE(result, ordered);
    }
};

// Runs the slots under a `QCoreApplication` with no GUI.
QTEST_GUILESS_MAIN(CapturePipelineTest)
#include "tst_capturepipeline.moc"
