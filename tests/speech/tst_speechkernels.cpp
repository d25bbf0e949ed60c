// Every kernel set the CPU runs (AVX-512, AVX2, portable) against values
// computed here in double precision from the numerics the engine promises:
// products with f32, f16 and every quantised weight type, the activation
// conversions, the element-wise functions and both attentions. The cases are
// small but reach every tail: partial tiles and panels, rows past a tile's
// height, lengths past the last whole vector, several weight blocks. Whole
// transcriptions with the kernel set the machine picks are tst_whisperengine's.
#include "ggmltypes.h"
#include "kernels.h"
#include "model.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace lq::speech;

namespace {

std::vector<const KernelTable *> kernelSets()
{
    const KernelTable *all[8];
    const int n = availableKernels(all, 8);
    return {all, all + n};
}

const KernelTable *kernelSet(const QByteArray &isa)
{
    for (const KernelTable *t : kernelSets())
        if (isa == t->isa)
            return t;
    return nullptr;
}

std::vector<float> randomFloats(std::mt19937 &rng, size_t n, float lo, float hi)
{
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float &x : v)
        x = dist(rng);
    return v;
}

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// |ours - reference| within tolerance, or a message naming the first miss.
struct Check {
    QString failure;
    void value(const char *what, size_t index, double ours, double reference, double tolerance)
    {
        if (!failure.isEmpty() || std::fabs(ours - reference) <= tolerance)
            return;
        failure = QStringLiteral("%1[%2]: %3, reference %4 (tolerance %5)")
                      .arg(QLatin1String(what)).arg(index).arg(ours, 0, 'g', 9).arg(reference, 0, 'g', 9)
                      .arg(tolerance, 0, 'g', 3);
    }
    void exact(const char *what, size_t index, double ours, double reference)
    {
        if (!failure.isEmpty() || ours == reference || (std::isnan(ours) && std::isnan(reference)))
            return;
        failure = QStringLiteral("%1[%2]: %3, reference %4").arg(QLatin1String(what)).arg(index)
                      .arg(ours, 0, 'g', 9).arg(reference, 0, 'g', 9);
    }
};

// A weight matrix of N rows of K values in the engine's memory layout, and the
// value of every element as the file format defines it.
struct Weights {
    Tensor tensor;
    std::vector<uint8_t> bytes;
    std::vector<double> values; // N x K
    std::vector<double> mins;   // N x K/32, the block minimum of q4_1 and q5_1 (0 for other types)
};

Weights makeWeights(GgmlType type, int N, int K, std::mt19937 &rng)
{
    Weights w;
    w.tensor.type = type;
    w.tensor.ne[0] = K;
    w.tensor.ne[1] = N;
    w.values.resize(size_t(N) * size_t(K));
    w.mins.assign(size_t(N) * size_t(K / 32), 0.0);
    if (!isQuantized(type)) {
        // Panels of kPanel rows: element (n, k) at panel n / kPanel, offset k * kPanel + n % kPanel.
        const size_t elem = type == GgmlType::F16 ? 2 : 4;
        const size_t panels = (size_t(N) + kPanel - 1) / kPanel;
        w.bytes.assign(panels * size_t(K) * kPanel * elem, 0);
        const std::vector<float> v = randomFloats(rng, w.values.size(), -1.0f, 1.0f);
        for (int n = 0; n < N; ++n)
            for (int k = 0; k < K; ++k) {
                const size_t at = size_t(n / kPanel) * size_t(K) * kPanel + size_t(k) * kPanel + size_t(n % kPanel);
                const float x = v[size_t(n) * size_t(K) + size_t(k)];
                if (type == GgmlType::F16) {
                    const uint16_t h = fp32ToFp16(x);
                    std::memcpy(w.bytes.data() + at * 2, &h, 2);
                    w.values[size_t(n) * size_t(K) + size_t(k)] = fp16ToFp32(h);
                } else {
                    std::memcpy(w.bytes.data() + at * 4, &x, 4);
                    w.values[size_t(n) * size_t(K) + size_t(k)] = x;
                }
            }
        w.tensor.panels = true;
        w.tensor.rowStride = size_t(K) * elem;
        w.tensor.data = w.bytes.data();
        return w;
    }
    // Quantised rows as in the file: random bits in every field, scales of
    // either sign (the quantiser writes negative ones for q4_0 and q5_0).
    const size_t blockBytes = size_t(typeTraits(type).blockBytes);
    const size_t row = rowBytes(type, K);
    w.bytes.resize(size_t(N) * row);
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint8_t &b : w.bytes)
        b = uint8_t(byte(rng));
    std::uniform_real_distribution<float> scale(0.002f, 0.03f), min(-0.2f, 0.2f);
    std::bernoulli_distribution negative(0.3);
    const bool withMin = type == GgmlType::Q4_1 || type == GgmlType::Q5_1;
    for (int n = 0; n < N; ++n)
        for (int b = 0; b < K / 32; ++b) {
            uint8_t *block = w.bytes.data() + size_t(n) * row + size_t(b) * blockBytes;
            const uint16_t d = fp32ToFp16(negative(rng) ? -scale(rng) : scale(rng));
            std::memcpy(block, &d, 2);
            if (withMin) {
                const uint16_t m = fp32ToFp16(min(rng));
                std::memcpy(block + 2, &m, 2);
                w.mins[size_t(n) * size_t(K / 32) + size_t(b)] = fp16ToFp32(m);
            }
        }
    std::vector<float> deq(static_cast<size_t>(K));
    for (int n = 0; n < N; ++n) {
        dequantizeRow(type, w.bytes.data() + size_t(n) * row, deq.data(), K);
        for (int k = 0; k < K; ++k)
            w.values[size_t(n) * size_t(K) + size_t(k)] = deq[size_t(k)];
    }
    w.tensor.rowStride = row;
    w.tensor.data = w.bytes.data();
    return w;
}

// M rows of K activations prepared for a weight type as the engine prepares
// them: rounded to half precision for f16 weights, quantised to 8-bit blocks
// for quantised weights, as they are for f32.
struct PreparedActivations {
    Activations a;
    std::vector<float> f;
    std::vector<int8_t> q;
    std::vector<float> d, sd;
    std::vector<int32_t> sq;
};

PreparedActivations prepare(const KernelTable &k, GgmlType type, const std::vector<float> &x, int M, int K)
{
    PreparedActivations p;
    p.a.M = M;
    p.a.K = K;
    if (!isQuantized(type)) {
        p.f = x;
        if (type == GgmlType::F16)
            k.roundToHalf(x.data(), p.f.data(), x.size());
        p.a.f = p.f.data();
        p.a.ldf = size_t(K);
        return p;
    }
    const size_t blocks = size_t(M) * size_t(K / 32);
    p.q.resize(x.size());
    p.d.resize(blocks);
    p.sd.resize(blocks);
    p.sq.resize(blocks);
    for (int m = 0; m < M; ++m) {
        const size_t b = size_t(m) * size_t(K / 32);
        k.quantizeRow(x.data() + size_t(m) * size_t(K), K, p.q.data() + size_t(m) * size_t(K), p.d.data() + b,
                      p.sq.data() + b, p.sd.data() + b);
    }
    p.a.q = p.q.data();
    p.a.d = p.d.data();
    p.a.sq = p.sq.data();
    p.a.sd = p.sd.data();
    return p;
}

// Reference product of activation row m and weight row n, and the sum of the
// magnitudes of its terms (the scale of the rounding error a float sum makes).
// For quantised weights the activation is q x d per block, and the blocks'
// minimum meets the activation through its rounded scale x sum, as in the
// model files' numerics.
std::pair<double, double> referenceDot(const Weights &w, const PreparedActivations &p, int m, int n)
{
    const int K = p.a.K;
    const double *wrow = w.values.data() + size_t(n) * size_t(K);
    double sum = 0, magnitude = 0;
    if (!isQuantized(w.tensor.type)) {
        for (int k = 0; k < K; ++k) {
            const double t = double(p.f[size_t(m) * size_t(K) + size_t(k)]) * wrow[k];
            sum += t;
            magnitude += std::fabs(t);
        }
        return {sum, magnitude};
    }
    for (int b = 0; b < K / 32; ++b) {
        const size_t ab = size_t(m) * size_t(K / 32) + size_t(b);
        const double wmin = w.mins[size_t(n) * size_t(K / 32) + size_t(b)];
        for (int j = 0; j < 32; ++j) {
            const int k = b * 32 + j;
            const double t = (wrow[k] - wmin) * double(p.q[size_t(m) * size_t(K) + size_t(k)]) * double(p.d[ab]);
            sum += t;
            magnitude += std::fabs(t);
        }
        sum += wmin * double(p.sd[ab]);
        magnitude += std::fabs(wmin * double(p.sd[ab]));
    }
    return {sum, magnitude};
}

struct Scratch {
    std::vector<uint8_t> panel;
    std::vector<float> scale, min, scores;
    TileScratch tile;
    Scratch(int K, size_t scoreFloats)
        : panel(size_t(K) * kMaxNr), scale(size_t(K / 32 + 1) * kMaxNr), min(size_t(K / 32 + 1) * kMaxNr),
          scores(scoreFloats)
    {
        tile.qpanel = panel.data();
        tile.qscale = scale.data();
        tile.qmin = min.data();
        tile.scores = scores.data();
    }
};

const GgmlType kWeightTypes[] = {GgmlType::F32, GgmlType::F16, GgmlType::Q4_0, GgmlType::Q4_1,
                                 GgmlType::Q5_0, GgmlType::Q5_1, GgmlType::Q8_0};

} // namespace

class TestSpeechKernels : public QObject
{
    Q_OBJECT

    // One row per kernel set this CPU runs, named after it.
    static void addKernelSetRows()
    {
        QTest::addColumn<QByteArray>("isa");
        for (const KernelTable *t : kernelSets())
            QTest::newRow(t->isa) << QByteArray(t->isa);
    }

private Q_SLOTS:
    // The portable set is always there; the others where the CPU runs them.
    void everyKernelSetIsOffered()
    {
        QStringList names;
        for (const KernelTable *t : kernelSets())
            names << QLatin1String(t->isa);
        QVERIFY2(names.contains(QLatin1String("generic")), qPrintable(names.join(QLatin1Char(' '))));
        QCOMPARE(names.last(), QStringLiteral("generic"));
        QVERIFY(names.contains(QLatin1String(kernels().isa)));
    }

    void productsMatchReference_data()
    {
        QTest::addColumn<QByteArray>("isa");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("M");
        QTest::addColumn<int>("N");
        QTest::addColumn<int>("K");
        QTest::addColumn<bool>("bias");
        QTest::addColumn<bool>("accumulate");
        struct Shape {
            int M, N, K;
            bool bias, accumulate;
        };
        // One row (a greedy step), beam rows past the quantised tile's four,
        // more rows than the widest float tile (12): panels cut short, several blocks.
        const Shape shapes[] = {{1, 33, 64, true, false}, {5, 70, 96, false, true}, {13, 40, 160, true, true}};
        for (const KernelTable *t : kernelSets())
            for (GgmlType type : kWeightTypes)
                for (const Shape &s : shapes)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3x%4x%5")
                                                 .arg(QLatin1String(t->isa), QLatin1String(typeTraits(type).name))
                                                 .arg(s.M).arg(s.N).arg(s.K)))
                        << QByteArray(t->isa) << int(type) << s.M << s.N << s.K << s.bias << s.accumulate;
    }

    // C = A . W^T (+ bias) (+ C), by tiles of one panel and by rows.
    void productsMatchReference()
    {
        QFETCH(QByteArray, isa);
        QFETCH(int, type);
        QFETCH(int, M);
        QFETCH(int, N);
        QFETCH(int, K);
        QFETCH(bool, bias);
        QFETCH(bool, accumulate);
        const KernelTable *k = kernelSet(isa);
        QVERIFY(k);
        std::mt19937 rng(uint32_t(type * 1000 + M * 100 + N));
        const Weights w = makeWeights(GgmlType(type), N, K, rng);
        const PreparedActivations p = prepare(*k, GgmlType(type), randomFloats(rng, size_t(M) * size_t(K), -2.0f, 2.0f), M, K);
        const std::vector<float> b = randomFloats(rng, size_t(N), -1.0f, 1.0f);
        const std::vector<float> before = randomFloats(rng, size_t(M) * size_t(N), -1.0f, 1.0f);

        const auto check = [&](const char *what, const std::vector<float> &C, int n0) {
            Check c;
            for (int m = 0; m < M; ++m)
                for (int n = n0; n < N; ++n) {
                    auto [expected, magnitude] = referenceDot(w, p, m, n);
                    if (bias)
                        expected += b[size_t(n)];
                    if (accumulate)
                        expected += before[size_t(m) * size_t(N) + size_t(n)];
                    c.value(what, size_t(m) * size_t(N) + size_t(n), C[size_t(m) * size_t(N) + size_t(n)], expected,
                            1e-5 * (magnitude + 2.0) + 1e-6);
                }
            return c.failure;
        };

        // By tiles, as the encoder and the batched decoder multiply.
        Scratch scratch(K, 0);
        std::vector<float> C = before;
        for (int n0 = 0; n0 < N; n0 += kPanel)
            k->gemmTile(w.tensor, n0, std::min(kPanel, N - n0), p.a, 0, M, C.data(), size_t(N),
                        bias ? b.data() : nullptr, accumulate, scratch.tile);
        QString failure = check("gemmTile", C, 0);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // By rows, as a decoding step multiplies; quantised rows from any row on.
        const int n0 = isQuantized(GgmlType(type)) ? 3 : 0;
        C = before;
        k->gemvRows(w.tensor, n0, N, p.a, C.data(), size_t(N), bias ? b.data() : nullptr, accumulate);
        failure = check("gemvRows", C, n0);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        for (int m = 0; m < M; ++m)
            for (int n = 0; n < n0; ++n)
                QCOMPARE(C[size_t(m) * size_t(N) + size_t(n)], before[size_t(m) * size_t(N) + size_t(n)]);
    }

    void conversionsMatchReference_data() { addKernelSetRows(); }

    // Half precision rounds to nearest even, over the whole range: subnormal
    // halves, ties, past the largest half. Activations for quantised weights:
    // per block of 32, scale amax/127 kept at half precision, values rounded
    // to nearest, the block's sum and its rounded scale x sum.
    void conversionsMatchReference()
    {
        QFETCH(QByteArray, isa);
        const KernelTable *k = kernelSet(isa);
        QVERIFY(k);
        std::mt19937 rng(7);
        std::vector<float> x = randomFloats(rng, 67, -3.0f, 3.0f);
        const float special[] = {0.0f, -0.0f, 1e-6f, -3e-7f, 6.1e-5f, 65504.0f, 65520.0f, -70000.0f,
                                 1.0f + 1.0f / 2048.0f, 1.0f + 3.0f / 2048.0f, 2049.0f, 4099.0f, 1e-9f};
        std::copy(std::begin(special), std::end(special), x.begin() + 20);
        Check c;
        std::vector<float> rounded(x.size());
        std::vector<uint16_t> halves(x.size());
        k->roundToHalf(x.data(), rounded.data(), x.size());
        k->toHalf(x.data(), halves.data(), x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            c.exact("roundToHalf", i, rounded[i], fp16ToFp32(fp32ToFp16(x[i])));
            c.exact("toHalf", i, halves[i], fp32ToFp16(x[i]));
        }
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));

        const int K = 96;
        std::vector<float> a = randomFloats(rng, K, -5.0f, 5.0f);
        std::fill(a.begin() + 32, a.begin() + 64, 0.0f); // a silent block: scale 0
        std::vector<int8_t> q(K);
        std::vector<float> d(K / 32), sd(K / 32);
        std::vector<int32_t> sq(K / 32);
        k->quantizeRow(a.data(), K, q.data(), d.data(), sq.data(), sd.data());
        for (int b = 0; b < K / 32; ++b) {
            float amax = 0;
            for (int j = 0; j < 32; ++j)
                amax = std::max(amax, std::fabs(a[size_t(b * 32 + j)]));
            const float scale = amax / 127.0f;
            int sum = 0;
            for (int j = 0; j < 32; ++j) {
                const int v = scale == 0.0f ? 0 : int(std::nearbyint(a[size_t(b * 32 + j)] * (1.0f / scale)));
                QVERIFY(v >= -127 && v <= 127);
                c.exact("quantizeRow q", size_t(b * 32 + j), q[size_t(b * 32 + j)], v);
                sum += v;
            }
            c.exact("quantizeRow d", size_t(b), d[size_t(b)], roundToFp16(scale));
            c.exact("quantizeRow sum", size_t(b), sq[size_t(b)], sum);
            c.exact("quantizeRow scale x sum", size_t(b), sd[size_t(b)], roundToFp16(scale * float(sum)));
        }
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
    }

    void elementwiseMatchesReference_data() { addKernelSetRows(); }

    // GELU (tanh form) of the half-rounded input, rounded to half; the input
    // itself from 10 on, 0 from -10 down. The largest value, the softmax's
    // shifted exponentials and their sum, layer normalisation.
    void elementwiseMatchesReference()
    {
        QFETCH(QByteArray, isa);
        const KernelTable *k = kernelSet(isa);
        QVERIFY(k);
        std::mt19937 rng(11);
        Check c;

        std::vector<float> x = randomFloats(rng, 75, -12.0f, 12.0f);
        x[3] = 10.0f;
        x[4] = -10.0f;
        x[5] = 9.99f;
        x[6] = 0.0f;
        std::vector<float> g = x;
        k->gelu(g.data(), g.size());
        for (size_t i = 0; i < x.size(); ++i) {
            double expected = 0;
            if (x[i] >= 10.0f) {
                expected = x[i];
            } else if (x[i] > -10.0f) {
                const double h = roundToFp16(x[i]);
                expected = roundToFp16(float(0.5 * h * (1.0 + std::tanh(0.7978845608028654 * (h + 0.044715 * h * h * h)))));
            }
            c.exact("gelu", i, g[i], expected);
        }
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));

        const float inf = std::numeric_limits<float>::infinity();
        for (int n : {1, 3, 16, 17, 40, 75}) {
            std::vector<float> v(x.begin(), x.begin() + n);
            if (n > 2)
                v[1] = -inf; // a masked position
            const float expectedMax = *std::max_element(v.begin(), v.end());
            c.exact("maxOf", size_t(n), k->maxOf(v.data(), n), expectedMax);

            const float scale = 0.25f, shift = expectedMax * scale;
            std::vector<float> e = v;
            const float sum = k->expShifted(e.data(), n, scale, shift);
            double expectedSum = 0;
            for (int i = 0; i < n; ++i) {
                const double expected = std::isinf(v[size_t(i)]) ? 0.0 : std::exp(double(v[size_t(i)]) * scale - shift);
                expectedSum += expected;
                c.value("expShifted", size_t(i), e[size_t(i)], expected, 2e-6 * expected + 1e-30);
            }
            c.value("expShifted sum", size_t(n), sum, expectedSum, 2e-6 * expectedSum);
        }
        // Far below the largest: 0 or as good as.
        std::vector<float> far = {0.0f, -100.0f, -200.0f, -1000.0f};
        k->expShifted(far.data(), int(far.size()), 1.0f, 0.0f);
        for (size_t i = 1; i < far.size(); ++i)
            c.value("expShifted far", i, far[i], 0.0, 1e-38);
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));

        for (int n : {1, 7, 64, 67}) {
            const std::vector<float> in = randomFloats(rng, size_t(n), -3.0f, 5.0f);
            const std::vector<float> w = randomFloats(rng, size_t(n), 0.5f, 1.5f);
            const std::vector<float> b = randomFloats(rng, size_t(n), -0.5f, 0.5f);
            std::vector<float> out(static_cast<size_t>(n));
            k->layerNorm(in.data(), out.data(), n, w.data(), b.data());
            double mean = 0, var = 0;
            for (float v : in)
                mean += v;
            mean /= n;
            for (float v : in)
                var += (v - mean) * (v - mean);
            var /= n;
            const double inv = 1.0 / std::sqrt(var + 1e-5);
            for (int i = 0; i < n; ++i) {
                const double scaled = (in[size_t(i)] - mean) * inv * w[size_t(i)];
                c.value("layerNorm", size_t(i), out[size_t(i)], scaled + b[size_t(i)],
                        1e-5 * (std::fabs(scaled) + std::fabs(b[size_t(i)]) + 1.0));
            }
        }
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
    }

    void halfVectorsMatchReference_data() { addKernelSetRows(); }

    // The decoder's self-attention: dot products with cached half-precision
    // keys, sums of half-precision values.
    void halfVectorsMatchReference()
    {
        QFETCH(QByteArray, isa);
        const KernelTable *k = kernelSet(isa);
        QVERIFY(k);
        std::mt19937 rng(13);
        Check c;
        for (int n : {1, 7, 16, 37, 64}) {
            const std::vector<float> x = randomFloats(rng, size_t(n), -2.0f, 2.0f);
            const std::vector<float> yf = randomFloats(rng, size_t(n), -2.0f, 2.0f);
            std::vector<uint16_t> y(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                y[size_t(i)] = fp32ToFp16(yf[size_t(i)]);
            double dot = 0, magnitude = 0;
            for (int i = 0; i < n; ++i) {
                dot += double(x[size_t(i)]) * fp16ToFp32(y[size_t(i)]);
                magnitude += std::fabs(double(x[size_t(i)]) * fp16ToFp32(y[size_t(i)]));
            }
            c.value("dotHalf", size_t(n), k->dotHalf(x.data(), y.data(), n), dot, 1e-6 * magnitude + 1e-7);

            std::vector<float> acc = x;
            k->axpyHalf(0.375f, y.data(), acc.data(), n);
            for (int i = 0; i < n; ++i)
                c.value("axpyHalf", size_t(i), acc[size_t(i)], x[size_t(i)] + 0.375 * fp16ToFp32(y[size_t(i)]), 1e-6);
        }
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
    }

    void attentionRowsMatchReference_data()
    {
        QTest::addColumn<QByteArray>("isa");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("halfProbs");
        struct Case {
            int d, keys, rows;
            bool half;
        };
        // Heads of the test models (16) and of every published one (64); key
        // counts cut inside a tile; a block of rows short of the full 24.
        const Case cases[] = {{16, 37, 5, false}, {64, 70, 24, true}, {24, 33, 13, true}};
        for (const KernelTable *t : kernelSets())
            for (const Case &cs : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1 d%2 keys%3 rows%4%5")
                                             .arg(QLatin1String(t->isa)).arg(cs.d).arg(cs.keys).arg(cs.rows)
                                             .arg(QLatin1String(cs.half ? " half" : ""))))
                    << QByteArray(t->isa) << cs.d << cs.keys << cs.rows << cs.half;
    }

    // The encoder's attention for a block of query rows of one head:
    // softmax(Q K^T scale) V, the weights rounded to half precision for f16 models.
    void attentionRowsMatchReference()
    {
        QFETCH(QByteArray, isa);
        QFETCH(int, d);
        QFETCH(int, keys);
        QFETCH(int, rows);
        QFETCH(bool, halfProbs);
        const KernelTable *k = kernelSet(isa);
        QVERIFY(k);
        std::mt19937 rng(uint32_t(d * 100 + keys));
        const int q0 = 3, nQ = q0 + rows;
        const size_t ldq = size_t(d) + 5, ldk = roundUp(size_t(keys), kMaxNr), ldv = roundUp(size_t(d), kMaxNr);
        const size_t ldo = size_t(d) + 3;
        const std::vector<float> Q = randomFloats(rng, size_t(nQ) * ldq, -1.0f, 1.0f);
        std::vector<float> Kt(size_t(d) * ldk, 0.0f), V(size_t(keys) * ldv, 0.0f);
        for (int j = 0; j < d; ++j)
            for (int t = 0; t < keys; ++t)
                Kt[size_t(j) * ldk + size_t(t)] = randomFloats(rng, 1, -1.0f, 1.0f)[0];
        for (int t = 0; t < keys; ++t)
            for (int j = 0; j < d; ++j)
                V[size_t(t) * ldv + size_t(j)] = randomFloats(rng, 1, -1.0f, 1.0f)[0];
        const float scale = 1.0f / std::sqrt(float(d));
        std::vector<float> out(size_t(nQ) * ldo, -7.0f);
        Scratch scratch(32, size_t(kAttentionRows) * ldk);
        k->attentionRows(Q.data(), ldq, q0, nQ, d, Kt.data(), ldk, keys, V.data(), ldv, scale, halfProbs, out.data(),
                         ldo, scratch.tile);

        Check c;
        for (int r = 0; r < nQ; ++r) {
            if (r < q0) { // rows outside the block are left alone
                for (int j = 0; j < d; ++j)
                    c.exact("untouched", size_t(r) * ldo + size_t(j), out[size_t(r) * ldo + size_t(j)], -7.0);
                continue;
            }
            std::vector<double> p(static_cast<size_t>(keys));
            double mx = -INFINITY, sum = 0;
            for (int t = 0; t < keys; ++t) {
                double s = 0;
                for (int j = 0; j < d; ++j)
                    s += double(Q[size_t(r) * ldq + size_t(j)]) * Kt[size_t(j) * ldk + size_t(t)];
                p[size_t(t)] = s * scale;
                mx = std::max(mx, p[size_t(t)]);
            }
            for (double &v : p)
                sum += (v = std::exp(v - mx));
            for (double &v : p)
                v = halfProbs ? roundToFp16(float(v / sum)) : v / sum;
            for (int j = 0; j < d; ++j) {
                double o = 0, magnitude = 0, largest = 0;
                for (int t = 0; t < keys; ++t) {
                    const double term = p[size_t(t)] * V[size_t(t) * ldv + size_t(j)];
                    o += term;
                    magnitude += std::fabs(term);
                    largest = std::max(largest, std::fabs(term));
                }
                // A weight next to a half-precision rounding boundary may round
                // the other way than here: one step of 2^-11.
                const double tolerance = 1e-5 * magnitude + (halfProbs ? largest / 2048 : 0.0) + 1e-7;
                c.value("attentionRows", size_t(r) * ldo + size_t(j), out[size_t(r) * ldo + size_t(j)], o, tolerance);
            }
        }
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
    }

    void crossAttentionMatchesReference_data()
    {
        QTest::addColumn<QByteArray>("isa");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("M");
        QTest::addColumn<int>("keys");
        struct Case {
            int d, M, keys;
        };
        // Heads of 64 and 16 take the grouped path (four queries at a time and
        // the rest one by one), any other width the plain one.
        const Case cases[] = {{64, 5, 37}, {16, 1, 70}, {16, 6, 9}, {24, 5, 33}};
        for (const KernelTable *t : kernelSets())
            for (const Case &cs : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1 d%2 M%3 keys%4")
                                             .arg(QLatin1String(t->isa)).arg(cs.d).arg(cs.M).arg(cs.keys)))
                    << QByteArray(t->isa) << cs.d << cs.M << cs.keys;
    }

    // The decoder's cross-attention over the cached half-precision keys and
    // values of the audio: the query rounded to half, the weights too.
    void crossAttentionMatchesReference()
    {
        QFETCH(QByteArray, isa);
        QFETCH(int, d);
        QFETCH(int, M);
        QFETCH(int, keys);
        const KernelTable *k = kernelSet(isa);
        QVERIFY(k);
        std::mt19937 rng(uint32_t(d * 1000 + M * 100 + keys));
        const size_t ldq = size_t(d) + 3, ldk = size_t(keys) + 2, ldo = size_t(d) + 1;
        const std::vector<float> q = randomFloats(rng, size_t(M) * ldq, -1.0f, 1.0f);
        std::vector<uint16_t> Kt(size_t(d) * ldk), V(size_t(keys) * size_t(d));
        for (uint16_t &h : Kt)
            h = fp32ToFp16(randomFloats(rng, 1, -1.0f, 1.0f)[0]);
        for (uint16_t &h : V)
            h = fp32ToFp16(randomFloats(rng, 1, -1.0f, 1.0f)[0]);
        const float scale = 1.0f / std::sqrt(float(d));
        std::vector<float> out(size_t(M) * ldo, -7.0f), scores(size_t(4) * size_t(keys));
        k->crossAttention(q.data(), ldq, M, d, Kt.data(), ldk, keys, V.data(), scale, out.data(), ldo, scores.data());

        Check c;
        for (int m = 0; m < M; ++m) {
            std::vector<double> p(static_cast<size_t>(keys));
            double mx = -INFINITY, sum = 0;
            for (int t = 0; t < keys; ++t) {
                double s = 0;
                for (int j = 0; j < d; ++j)
                    s += double(roundToFp16(q[size_t(m) * ldq + size_t(j)])) * fp16ToFp32(Kt[size_t(j) * ldk + size_t(t)]);
                p[size_t(t)] = s * scale;
                mx = std::max(mx, p[size_t(t)]);
            }
            for (double &v : p)
                sum += (v = std::exp(v - mx));
            for (double &v : p)
                v = roundToFp16(float(v / sum));
            for (int j = 0; j < d; ++j) {
                double o = 0, magnitude = 0, largest = 0;
                for (int t = 0; t < keys; ++t) {
                    const double term = p[size_t(t)] * fp16ToFp32(V[size_t(t) * size_t(d) + size_t(j)]);
                    o += term;
                    magnitude += std::fabs(term);
                    largest = std::max(largest, std::fabs(term));
                }
                c.value("crossAttention", size_t(m) * ldo + size_t(j), out[size_t(m) * ldo + size_t(j)], o,
                        1e-5 * magnitude + largest / 2048 + 1e-7);
            }
            c.exact("past the row", size_t(m) * ldo + size_t(d), out[size_t(m) * ldo + size_t(d)], -7.0);
        }
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
    }
};

QTEST_GUILESS_MAIN(TestSpeechKernels)
#include "tst_speechkernels.moc"
