// The speech engine against the reference implementation's outputs: the mel,
// the logits after the prompt, whole greedy transcriptions and the
// application's beam-search parameters.
#include "context.h"
#include "kernels.h"
#include "requirement.h"
#include "testpaths.h"
#include "whisper.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QtTest>

#include <cmath>
#include <zlib.h>

namespace {

QString fixture(const QString &relative) { return TestPaths::whisperFixtures() + QLatin1Char('/') + relative; }

QVector<float> readWav(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    int p = 12;
    while (p + 8 <= b.size()) {
        const quint32 size = qFromLittleEndian<quint32>(b.constData() + p + 4);
        if (b.mid(p, 4) == "data") {
            QVector<float> out(int(size / 2));
            for (int i = 0; i < out.size(); ++i)
                out[i] = float(qFromLittleEndian<qint16>(b.constData() + p + 8 + 2 * i)) / 32768.0f;
            return out;
        }
        p += 8 + int(size) + int(size & 1);
    }
    return {};
}

QVector<float> readF32(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    QVector<float> out(b.size() / 4);
    std::memcpy(out.data(), b.constData(), size_t(out.size()) * 4);
    return out;
}

QJsonObject readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    if (path.endsWith(QLatin1String(".gz"))) {
        z_stream z{};
        inflateInit2(&z, 16 + MAX_WBITS);
        QByteArray out;
        z.next_in = reinterpret_cast<Bytef *>(data.data());
        z.avail_in = uInt(data.size());
        char buf[1 << 16];
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(buf, int(sizeof buf - z.avail_out));
        }
        inflateEnd(&z);
        data = out;
    }
    return QJsonDocument::fromJson(data).object();
}

QList<int> toIntList(const QJsonArray &a)
{
    QList<int> out;
    for (const QJsonValue &v : a)
        out << v.toInt();
    return out;
}

// The speech context's parameter set.
whisper_full_params appParams(int threads)
{
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_BEAM_SEARCH);
    p.n_threads = threads;
    p.offset_ms = 0;
    p.translate = false;
    p.no_context = true;
    p.no_timestamps = true;
    p.single_segment = true;
    p.print_special = false;
    p.print_progress = false;
    p.print_realtime = false; // the library's own console line is not under test here
    p.print_timestamps = true;
    p.language = "en";
    return p;
}

whisper_full_params greedyParams(int threads)
{
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = threads;
    p.temperature_inc = 0.0f;
    return p;
}

QList<int> allTokens(whisper_context *ctx)
{
    QList<int> out;
    for (int s = 0; s < whisper_full_n_segments(ctx); ++s)
        for (int t = 0; t < whisper_full_n_tokens(ctx, s); ++t)
            out << whisper_full_get_token_id(ctx, s, t);
    return out;
}

QByteArray allText(whisper_context *ctx)
{
    QByteArray out;
    for (int s = 0; s < whisper_full_n_segments(ctx); ++s)
        out += whisper_full_get_segment_text(ctx, s);
    return out;
}

// Counts the abort callback's calls and asks to stop at call `stopAt` (from 0).
struct AbortProbe {
    int calls = 0;
    int stopAt = -1;
};
bool probeAbort(void *data)
{
    auto *probe = static_cast<AbortProbe *>(data);
    return probe->calls++ == probe->stopAt;
}

const char *const kClips[] = {"clip1-hello", "clip2-fox", "clip3-meeting"};

// The thread counts of the whole transcriptions: 1, 4 and 6, or those listed
// in LUMENQUAY_TEST_THREADS ("1,6"), which the test command runs one per
// process.
QList<int> threadCounts()
{
    QList<int> counts;
    for (const QByteArray &n : qgetenv("LUMENQUAY_TEST_THREADS").split(','))
        if (n.toInt() > 0)
            counts << n.toInt();
    return counts.isEmpty() ? QList<int>{1, 4, 6} : counts;
}
const char *const kTypes[] = {"f32", "f16", "q8_0", "q5_1"};

// How far our logits may be from the reference's, per weight type (largest
// and root-mean-square difference). The reference quantises activations to
// 8 bits for quantised weights; that noise (about 0.1 at most from an exact
// computation) is not reproducible bit for bit, and two realisations of it
// differ by up to about 1.5 times as much.
struct Tolerance {
    double max, rms;
};
Tolerance logitTolerance(const QString &type)
{
    if (type == QLatin1String("f32"))
        return {0.0024, 0.0008};
    if (type == QLatin1String("f16"))
        return {0.0047, 0.0015};
    return {0.15, 0.035};
}

} // namespace

class TestWhisperEngine : public QObject
{
    Q_OBJECT

private:
    QMap<QString, whisper_context *> m_contexts;

    whisper_context *context(const QString &model)
    {
        if (!m_contexts.contains(model))
            m_contexts[model] = whisper_init_from_file_with_params(QFile::encodeName(fixture(model)).constData(),
                                                                   whisper_context_default_params());
        return m_contexts[model];
    }

private Q_SLOTS:
    void initTestCase()
    {
        LQ_REQUIRE(!TestPaths::whisperFixtures().isEmpty(),
                   "the whisper fixtures are absent (build the whisper_fixtures target)");
        // A run asked to prove a simpler kernel set must be running it, where the CPU has it.
        const QByteArray wanted = qgetenv("LUMENQUAY_SPEECH_ISA");
        const lq::speech::KernelTable *all[4];
        const int n = lq::speech::availableKernels(all, 4);
        for (int i = 0; i < n; ++i)
            if (wanted == all[i]->isa)
                QCOMPARE(QByteArray(lq::speech::kernels().isa), wanted);
        qInfo("kernels: %s", lq::speech::kernels().isa);
    }

    void cleanupTestCase()
    {
        for (whisper_context *ctx : std::as_const(m_contexts))
            whisper_free(ctx);
    }

    void melMatchesReference_data()
    {
        QTest::addColumn<QString>("clip");
        for (const char *c : kClips)
            QTest::newRow(c) << QString::fromLatin1(c);
    }

    void melMatchesReference()
    {
        QFETCH(QString, clip);
        // The weightless test model carries the real filters.
        whisper_context *ctx = context(QStringLiteral("for-tests-ggml-tiny.en.bin"));
        QVERIFY(ctx);
        const QVector<float> pcm = readWav(fixture(QStringLiteral("audio/%1.wav").arg(clip)));
        QVERIFY(!pcm.isEmpty());
        QCOMPARE(whisper_pcm_to_mel(ctx, pcm.constData(), int(pcm.size()), 4), 0);
        const QJsonObject meta = readJson(fixture(QStringLiteral("golden/mel/%1.json").arg(clip)));
        QCOMPARE(whisper_n_len(ctx), meta.value(QLatin1String("n_len")).toInt());

        // The mel is not part of the C API: read the engine's copy (band-major).
        const lq::speech::Mel &mel = ctx->engine->mel;
        QCOMPARE(mel.n_len_org, meta.value(QLatin1String("n_len_org")).toInt());
        const QVector<float> golden = readF32(fixture(QStringLiteral("golden/mel/%1.mel3000.f32").arg(clip)));
        QCOMPARE(golden.size(), 80 * 3000);
        double maxDiff = 0;
        for (int m = 0; m < 80; ++m)
            for (int t = 0; t < 3000; ++t)
                maxDiff = std::max(maxDiff, double(std::fabs(golden[m * 3000 + t] - mel.data[size_t(m) * mel.n_len + t])));
        QVERIFY2(maxDiff < 1e-4, qPrintable(QStringLiteral("max |diff| %1").arg(maxDiff)));
    }

    void logitsMatchReference_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("clip");
        for (const char *t : kTypes)
            for (const char *c : kClips)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(t, c))) << QString::fromLatin1(t)
                                                                            << QString::fromLatin1(c);
    }

    void logitsMatchReference()
    {
        QFETCH(QString, type);
        QFETCH(QString, clip);
        whisper_context *ctx = context(QStringLiteral("models/rand-s64-%1.bin").arg(type));
        QVERIFY(ctx);
        const QVector<float> pcm = readWav(fixture(QStringLiteral("audio/%1.wav").arg(clip)));
        QCOMPARE(whisper_pcm_to_mel(ctx, pcm.constData(), int(pcm.size()), 4), 0);
        QCOMPARE(whisper_encode(ctx, 0, 4), 0);
        const int nVocab = whisper_n_vocab(ctx);
        const whisper_token sot = whisper_token_sot(ctx), beg = whisper_token_beg(ctx);

        struct Step {
            const char *file;
            whisper_token token;
            int nPast;
        };
        for (const Step &s : {Step{"after_sot", sot, 0}, Step{"after_sot_then_beg", beg, 1}}) {
            QCOMPARE(whisper_decode(ctx, &s.token, 1, s.nPast, 4), 0);
            const float *logits = whisper_get_logits(ctx);
            const QVector<float> golden = readF32(
                fixture(QStringLiteral("golden/logits/%1/%2.noflash.%3.f32").arg(type, clip, QLatin1String(s.file))));
            QCOMPARE(golden.size(), nVocab);
            double maxDiff = 0, sumSq = 0;
            for (int i = 0; i < nVocab; ++i) {
                const double diff = std::fabs(golden[i] - logits[i]);
                maxDiff = std::max(maxDiff, diff);
                sumSq += diff * diff;
            }
            const double rms = std::sqrt(sumSq / nVocab);
            const Tolerance tol = logitTolerance(type);
            QVERIFY2(maxDiff <= tol.max && rms <= tol.rms,
                     qPrintable(QStringLiteral("%1: max |diff| %2, rms %3").arg(QLatin1String(s.file)).arg(maxDiff).arg(rms)));
        }
    }

    void greedyMatchesReference_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("threads");
        for (const char *t : kTypes)
            for (const char *c : kClips)
                for (int threads : threadCounts())
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 t%3").arg(t, c).arg(threads)))
                        << QString::fromLatin1(t) << QString::fromLatin1(c) << threads;
    }

    // temperature_inc 0: deterministic in the reference, so every token must agree.
    void greedyMatchesReference()
    {
        QFETCH(QString, type);
        QFETCH(QString, clip);
        QFETCH(int, threads);
        whisper_context *ctx = context(QStringLiteral("models/rand-s64-%1.bin").arg(type));
        QVERIFY(ctx);
        const QVector<float> pcm = readWav(fixture(QStringLiteral("audio/%1.wav").arg(clip)));
        QCOMPARE(whisper_full(ctx, greedyParams(threads), pcm.constData(), int(pcm.size())), 0);
        const QJsonObject golden = readJson(fixture(QStringLiteral("golden/full/%1/%2.tinc0.noflash.json").arg(type, clip)));
        const QJsonObject run = golden.value(QLatin1String("runs")).toArray().first().toObject();
        const QList<int> ours = allTokens(ctx), ref = toIntList(run.value(QLatin1String("all_token_ids")).toArray());
        // Where the reference's two best candidates are closer than the
        // tolerance of the weight type, either may win; named here, and the
        // reference's trace must show the near tie.
        static const QSet<QString> nearTie = {QStringLiteral("q5_1 clip2-fox")};
        if (ours != ref && nearTie.contains(type + QLatin1Char(' ') + clip)) {
            int p = 0;
            while (p < ours.size() && p < ref.size() && ours[p] == ref[p])
                ++p;
            QVERIFY(p < ours.size() && p < ref.size());
            bool tie = false;
            for (const QJsonValue &v : golden.value(QLatin1String("trace")).toArray()) {
                const QJsonArray top = v.toObject().value(QLatin1String("top5")).toArray();
                const QJsonArray a = top[0].toArray(), b = top[1].toArray();
                const QSet<int> pair{a[0].toInt(), b[0].toInt()};
                tie = tie || (pair == QSet<int>{ours[p], ref[p]} && a[1].toDouble() - b[1].toDouble() < logitTolerance(type).max);
            }
            QVERIFY2(tie, "no near tie between our token and the reference's in its trace");
            return;
        }
        QCOMPARE(ours, ref);
        const QJsonArray segments = run.value(QLatin1String("segments")).toArray();
        QCOMPARE(whisper_full_n_segments(ctx), segments.size());
        for (int i = 0; i < segments.size(); ++i) {
            const QJsonObject s = segments[i].toObject();
            QCOMPARE(whisper_full_get_segment_t0(ctx, i), qint64(s.value(QLatin1String("t0")).toInteger()));
            QCOMPARE(whisper_full_get_segment_t1(ctx, i), qint64(s.value(QLatin1String("t1")).toInteger()));
            QCOMPARE(QByteArray(whisper_full_get_segment_text(ctx, i)),
                     QByteArray::fromHex(s.value(QLatin1String("text_hex")).toString().toLatin1()));
        }
    }

    void appParametersMatchReference_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("threads");
        for (const char *t : kTypes)
            for (const char *c : kClips)
                for (int threads : threadCounts())
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 t%3").arg(t, c).arg(threads)))
                        << QStringLiteral("rand-s64-beam-%1").arg(QLatin1String(t)) << QString::fromLatin1(c) << threads;
    }

    // Beam search keeps each beam's best candidates where the reference drew
    // them at random. Where the reference's draws missed a candidate that
    // leads to a better-scoring transcript, we differ; those cases are named
    // here and the reference's own trace must show the missed candidate.
    void appParametersMatchReference()
    {
        QFETCH(QString, model);
        QFETCH(QString, clip);
        QFETCH(int, threads);
        static const QSet<QString> drawMissedBest = {
            QStringLiteral("rand-s64-beam-q8_0 clip3-meeting"),
            QStringLiteral("rand-s64-beam-q5_1 clip2-fox"),
            QStringLiteral("rand-s64-beam-q5_1 clip3-meeting"),
        };
        whisper_context *ctx = context(QStringLiteral("models/%1.bin").arg(model));
        QVERIFY(ctx);
        const QVector<float> pcm = readWav(fixture(QStringLiteral("audio/%1.wav").arg(clip)));
        QCOMPARE(whisper_full(ctx, appParams(threads), pcm.constData(), int(pcm.size())), 0);
        const QList<int> ours = allTokens(ctx);
        QCOMPARE(whisper_full_n_segments(ctx), 1);
        QCOMPARE(whisper_full_get_segment_t0(ctx, 0), 0);
        QCOMPARE(whisper_full_get_segment_t1(ctx, 0), 3000);

        const QString dir = QStringLiteral("golden/app/%1/%2").arg(model, clip);
        const QJsonObject golden = readJson(fixture(dir + QStringLiteral(".noflash.t4.json")));
        const QList<int> ref = toIntList(
            golden.value(QLatin1String("runs")).toArray().first().toObject().value(QLatin1String("all_token_ids")).toArray());
        if (ours == ref || !drawMissedBest.contains(model + QLatin1Char(' ') + clip)) {
            QCOMPARE(ours, ref);
            return;
        }
        // Ours ends with <|endoftext|> at step k. In the reference's t = 0
        // search, the beams that held our first k tokens had it among their
        // five best candidates, and none of their random draws took it.
        const int k = int(ours.size()) - 1;
        QCOMPARE(ours.last(), whisper_token_eot(ctx));
        const QJsonObject trace = readJson(fixture(dir + QStringLiteral(".noflash.t4.trace.json.gz")));
        const QJsonObject t0 = trace.value(QLatin1String("temperatures")).toArray().first().toObject();
        int matching = 0;
        for (const QJsonValue &sv : t0.value(QLatin1String("steps")).toArray()) {
            const QJsonObject step = sv.toObject();
            if (step.value(QLatin1String("i")).toInt() != k)
                continue;
            for (const QJsonValue &bv : step.value(QLatin1String("beams")).toArray()) {
                const QJsonObject beam = bv.toObject();
                if (beam.value(QLatin1String("len")).toInt() != k || beam.value(QLatin1String("last")).toInt() != ours[k - 1])
                    continue;
                ++matching;
                bool inTop = false;
                for (const QJsonValue &tv : beam.value(QLatin1String("top5")).toArray())
                    inTop = inTop || tv.toArray().first().toInt() == ours[k];
                QVERIFY2(inTop, "our token was not among the reference beam's best candidates");
                for (const QJsonValue &dv : beam.value(QLatin1String("draws")).toArray())
                    QVERIFY2(dv.toArray().first().toInt() != ours[k], "the reference drew our token: no excuse");
            }
        }
        QVERIFY(matching > 0);
    }

    void repeatedCallsGiveTheSameText_data()
    {
        QTest::addColumn<QString>("model");
        for (const char *m : {"rand-s64-beam-f16", "rand-s64-beam-q5_1", "rand-s64-f16"})
            QTest::newRow(m) << QString::fromLatin1(m);
    }

    // The reference's beam search carries one random generator across calls;
    // ours gives the same transcript for the same chunk, every time. The flat
    // rand-s64-f16 model makes every temperature fail and exercises the
    // sampled fallback.
    void repeatedCallsGiveTheSameText()
    {
        QFETCH(QString, model);
        whisper_context *ctx = context(QStringLiteral("models/%1.bin").arg(model));
        QVERIFY(ctx);
        const QVector<float> pcm = readWav(fixture(QStringLiteral("audio/clip2-fox.wav")));
        QCOMPARE(whisper_full(ctx, appParams(4), pcm.constData(), int(pcm.size())), 0);
        const QList<int> first = allTokens(ctx);
        const QByteArray firstText = allText(ctx);
        QVERIFY(!first.isEmpty());
        QCOMPARE(whisper_full(ctx, appParams(4), pcm.constData(), int(pcm.size())), 0);
        QCOMPARE(allTokens(ctx), first);
        QCOMPARE(allText(ctx), firstText);
    }

    void abortCallbackStopsTheRun_data()
    {
        // One 30 s window of a model with two encoder layers: the callback is
        // asked before the window, before each encoder layer, before each
        // temperature's prompt and before each decoder step.
        QTest::addColumn<int>("stopAt"); // -1: at its last call in a whole run
        QTest::newRow("before the window") << 0;
        QTest::newRow("before the first encoder layer") << 1;
        QTest::newRow("between the encoder layers") << 2;
        QTest::newRow("before the prompt") << 3;
        QTest::newRow("before the first decoder step") << 4;
        QTest::newRow("before the last decoder step") << -1;
    }
    void abortCallbackStopsTheRun()
    {
        QFETCH(int, stopAt);
        whisper_context *ctx = context(QStringLiteral("models/rand-s64-beam-f16.bin"));
        QVERIFY(ctx);
        const QVector<float> pcm = readWav(fixture(QStringLiteral("audio/clip2-fox.wav")));

        // A callback that never asks to stop changes nothing.
        QCOMPARE(whisper_full(ctx, appParams(4), pcm.constData(), int(pcm.size())), 0);
        const QList<int> tokens = allTokens(ctx);
        QVERIFY(!tokens.isEmpty());
        AbortProbe whole;
        whisper_full_params p = appParams(4);
        p.abort_callback = probeAbort;
        p.abort_callback_user_data = &whole;
        QCOMPARE(whisper_full(ctx, p, pcm.constData(), int(pcm.size())), 0);
        QCOMPARE(allTokens(ctx), tokens);
        QVERIFY(whole.calls > 5);

        AbortProbe probe;
        probe.stopAt = stopAt < 0 ? whole.calls - 1 : stopAt;
        p.abort_callback_user_data = &probe;
        QVERIFY(whisper_full(ctx, p, pcm.constData(), int(pcm.size())) != 0);
        QCOMPARE(probe.calls, probe.stopAt + 1); // nothing asked again: the run ended there
        QCOMPARE(whisper_full_n_segments(ctx), 0);

        // The context is whole: the next run gives the same text as before.
        QCOMPARE(whisper_full(ctx, appParams(4), pcm.constData(), int(pcm.size())), 0);
        QCOMPARE(allTokens(ctx), tokens);
    }

    // The no-speech probability is the model's, read from the prompt's last
    // position (the reference reads a row it never wrote for two-token prompts).
    void noSpeechProbabilityIsTheModels()
    {
        whisper_context *ctx = context(QStringLiteral("models/rand-s64-beam-f16.bin"));
        QVERIFY(ctx);
        const QVector<float> pcm = readWav(fixture(QStringLiteral("audio/clip1-hello.wav")));
        QCOMPARE(whisper_full(ctx, appParams(4), pcm.constData(), int(pcm.size())), 0);
        const QJsonObject logits = readJson(fixture(QStringLiteral("golden/app/rand-s64-beam-f16/clip1-hello.logits.json")));
        const double expected = logits.value(QLatin1String("after_sot_not")).toObject()
                                    .value(QLatin1String("nospeech_prob_of_this_row")).toDouble();
        const double ours = whisper_full_get_segment_no_speech_prob(ctx, 0);
        QVERIFY2(std::fabs(ours - expected) <= 0.05 * expected,
                 qPrintable(QStringLiteral("ours %1, model's %2").arg(ours).arg(expected)));
    }
};

QTEST_GUILESS_MAIN(TestWhisperEngine)
#include "tst_whisperengine.moc"
