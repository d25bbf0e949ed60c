/*
 * Builds the bytes of a whisper GGML model file whose weights depend only on the seed, the tensor
 * name and the element index. writeModel checks the reference file's header and walks past its mel
 * filters and vocabulary. It then writes a new hyperparameter header, copies the filters and
 * vocabulary verbatim, and appends every tensor listed by tensorSpecs. tensorValues draws each
 * tensor from randUniform, then reshapes the decoder's final norm, positional embedding and token
 * embedding with the same three directions, so that these tensors line up with one another. The
 * helpers share no state and can be called in any order.
 */
#include "testmodel.h"

#include "half.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

// The arithmetic below is part of the file format of the test fixtures: the
// golden outputs were computed on files with exactly these bytes. Each value
// is computed in the precision noted (float or double), in the order written;
// the build compiles this file without contraction of multiply-adds.

namespace fixtures {
namespace {

constexpr uint32_t kMagic = 0x67676d6c;
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr double kPi = 3.141592653589793;

Structure plainStructure()
{
    Structure s;
    // Zero amplitudes make every structural term vanish, and zero triggerBias selects the plain
    // branch of decoder.ln.bias; logitGain keeps its default.
    s.posAmp = s.rotAmp = s.tsGain = s.tsRot = s.eotGain = s.triggerBias = 0.0;
    // With tsGain and tsRot at zero, a factor of one leaves the timestamp rows equal to the plain
    // random rows.
    s.tsNoise = 1.0;
    return s;
}

// 64-bit FNV-1a over the raw bytes; it turns a tensor name into part of the random key.
uint64_t fnv1a64(const QByteArray &s)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (char c : s) {
        h ^= uint8_t(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

// The splitmix64 finaliser: a pure function of x, so each element can be drawn independently of
// the others.
uint64_t splitmix64(uint64_t x)
{
    uint64_t z = x + kGolden;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// n values uniform in [-1, 1), exact in float: 24 random bits each.
std::vector<float> randUniform(uint64_t seed, const QByteArray &name, size_t n)
{
    // Different tensor names give different keys for the same seed, and element i is drawn from
    // key + i * kGolden.
    const uint64_t key = seed ^ fnv1a64(name);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        // Keeps the top 24 bits, so u is k / 2^24 in [0, 1); for example k = 2^23 gives u = 0.5
        // and an output of 0.0, and k = 0 gives -1.
        const double u = double(splitmix64(key + uint64_t(i) * kGolden) >> 40) / double(1 << 24);
        out[i] = float(u * 2.0 - 1.0);
    }
    return out;
}

// Three orthonormal directions of R^n (the timestamp trigger and the plane of
// the time phase): the Q of a Householder QR of three random columns, with
// LAPACK's sign convention.
std::array<std::vector<double>, 3> directions(uint64_t seed, int n)
{
    // Requires n >= 3, because column j's reflector starts at row j. The same seed and n always
    // give the same three vectors, which lets three different tensors agree on them.
    const char *names[3] = {"timestamp_direction", "time_phase_a", "time_phase_b"};
    std::vector<std::vector<double>> a(3, std::vector<double>(size_t(n)));
    for (int c = 0; c < 3; ++c) {
        const std::vector<float> u = randUniform(seed, names[c], size_t(n));
        for (int r = 0; r < n; ++r)
            a[c][size_t(r)] = u[size_t(r)];
    }
    // Reflector j is H_j = I - tau[j] v v^T, with v stored in a[j] from row j downward; tau 0
    // makes H_j the identity.
    double tau[3];
    for (int j = 0; j < 3; ++j) {
        std::vector<double> &x = a[j];
        const double alpha = x[size_t(j)];
        double xnorm = 0;
        for (int r = j + 1; r < n; ++r)
            xnorm += x[size_t(r)] * x[size_t(r)];
        xnorm = std::sqrt(xnorm);
        if (xnorm == 0) {
            tau[j] = 0;
            continue;
        }
        // beta takes the sign opposite to alpha, so alpha - beta adds two magnitudes and never
        // cancels.
        const double beta = -std::copysign(std::hypot(alpha, xnorm), alpha);
        tau[j] = (beta - alpha) / beta;
        const double scale = 1.0 / (alpha - beta);
        for (int r = j + 1; r < n; ++r)
            x[size_t(r)] *= scale;
        x[size_t(j)] = 1.0; // v, with its implicit leading one
        // Applies H_j to the remaining columns before they are reflected themselves.
        for (int c = j + 1; c < 3; ++c) {
            double w = 0;
            for (int r = j; r < n; ++r)
                w += x[size_t(r)] * a[c][size_t(r)];
            for (int r = j; r < n; ++r)
                a[c][size_t(r)] -= tau[j] * w * x[size_t(r)];
        }
    }
    // Q = H0 H1 H2 applied to the first three columns of the identity.
    std::array<std::vector<double>, 3> q;
    for (int c = 0; c < 3; ++c) {
        q[size_t(c)].assign(size_t(n), 0.0);
        q[size_t(c)][size_t(c)] = 1.0;
        // H_j for j > c acts only on rows >= j, where e_c is zero, so the loop starts at c;
        // applying H_c first and H_0 last yields Q e_c.
        for (int j = c; j >= 0; --j) {
            double w = 0;
            for (int r = j; r < n; ++r)
                w += a[j][size_t(r)] * q[size_t(c)][size_t(r)];
            for (int r = j; r < n; ++r)
                q[size_t(c)][size_t(r)] -= tau[j] * w * a[j][size_t(r)];
        }
    }
    return q;
}

enum class Kind { Matrix, Conv, F32 };

struct TensorSpec {
    QByteArray name;
    std::vector<int> shape; // outermost first
    Kind kind;
};

// In the order of the original checkpoints.
std::vector<TensorSpec> tensorSpecs(int S, int A, int T, int M, int V, int audioLayers, int textLayers)
{
    std::vector<TensorSpec> out;
    // Shapes are written outermost first; writeModel reverses them when it writes the file.
    auto add = [&out](const QByteArray &name, std::vector<int> shape, Kind kind) {
        out.push_back({name, std::move(shape), kind});
    };
    auto attn = [&](const QByteArray &p) {
        add(p + ".query.weight", {S, S}, Kind::Matrix);
        add(p + ".query.bias", {S}, Kind::F32);
        add(p + ".key.weight", {S, S}, Kind::Matrix);
        add(p + ".value.weight", {S, S}, Kind::Matrix);
        add(p + ".value.bias", {S}, Kind::F32);
        add(p + ".out.weight", {S, S}, Kind::Matrix);
        add(p + ".out.bias", {S}, Kind::F32);
    };
    auto ln = [&](const QByteArray &p) {
        add(p + ".weight", {S}, Kind::F32);
        add(p + ".bias", {S}, Kind::F32);
    };
    auto mlp = [&](const QByteArray &p) {
        add(p + ".0.weight", {4 * S, S}, Kind::Matrix);
        add(p + ".0.bias", {4 * S}, Kind::F32);
        add(p + ".2.weight", {S, 4 * S}, Kind::Matrix);
        add(p + ".2.bias", {S}, Kind::F32);
    };
    add("encoder.positional_embedding", {A, S}, Kind::F32);
    // Conv weights are {out channels, in channels, kernel 3}; the first conv takes the M mel bands
    // as input.
    add("encoder.conv1.weight", {S, M, 3}, Kind::Conv);
    add("encoder.conv1.bias", {S, 1}, Kind::F32);
    add("encoder.conv2.weight", {S, S, 3}, Kind::Conv);
    add("encoder.conv2.bias", {S, 1}, Kind::F32);
    for (int i = 0; i < audioLayers; ++i) {
        const QByteArray b = "encoder.blocks." + QByteArray::number(i) + ".";
        attn(b + "attn");
        ln(b + "attn_ln");
        mlp(b + "mlp");
        ln(b + "mlp_ln");
    }
    ln("encoder.ln_post");
    add("decoder.positional_embedding", {T, S}, Kind::F32);
    add("decoder.token_embedding.weight", {V, S}, Kind::Matrix);
    for (int i = 0; i < textLayers; ++i) {
        const QByteArray b = "decoder.blocks." + QByteArray::number(i) + ".";
        attn(b + "attn");
        ln(b + "attn_ln");
        attn(b + "cross_attn");
        ln(b + "cross_attn_ln");
        mlp(b + "mlp");
        ln(b + "mlp_ln");
    }
    ln("decoder.ln");
    return out;
}

// The standard sinusoidal table of the encoder: sines, then cosines.
std::vector<float> sinusoids(int length, int channels)
{
    const int half = channels / 2;
    // Example with channels = 64: half = 32, and frequencies run from exp(0) = 1 down to exp(-log
    // 10000) = 1/10000 at j = 31.
    const double inc = std::log(10000.0) / double(half - 1);
    std::vector<float> out(size_t(length) * size_t(channels));
    for (int t = 0; t < length; ++t)
        for (int j = 0; j < half; ++j) {
            const double x = double(t) * std::exp(-inc * double(j));
            out[size_t(t) * size_t(channels) + size_t(j)] = float(std::sin(x));
            out[size_t(t) * size_t(channels) + size_t(half + j)] = float(std::cos(x));
        }
    return out;
}

std::vector<float> tensorValues(const ModelSpec &spec, const TensorSpec &t)
{
    const Structure &st = spec.structure;
    size_t n = 1;
    // Element count; for example {4S, S} with S = 64 gives 16384.
    for (int d : t.shape)
        n *= size_t(d);
    const QByteArray &name = t.name;
    // The only tensor that is not random; it ignores the seed.
    if (name == "encoder.positional_embedding")
        return sinusoids(t.shape[0], t.shape[1]);
    std::vector<float> u = randUniform(spec.seed, name, n);
    std::vector<float> out(n);
    const float gain = float(st.logitGain);

    // This test must come before the generic ln.weight test below, which would also match this
    // name.
    if (name == "decoder.ln.weight") {
        for (size_t i = 0; i < n; ++i)
            out[i] = gain * (1.0f + 0.1f * u[i]);
        return out;
    }
    // Must precede the generic .bias case. The final norm multiplies by logitGain, so the trigger
    // offset is scaled the same way.
    if (name == "decoder.ln.bias") {
        if (st.triggerBias == 0) {
            for (size_t i = 0; i < n; ++i)
                out[i] = gain * (0.1f * u[i]);
            return out;
        }
        // n equals the state here, so these directions match those used in the positional and
        // token embeddings.
        const auto dirs = directions(spec.seed, int(n));
        for (size_t i = 0; i < n; ++i)
            out[i] = float(st.logitGain * (double(0.1f * u[i]) + st.triggerBias * dirs[0][i]));
        return out;
    }
    // Matches the attn_ln, cross_attn_ln and mlp_ln weights and encoder.ln_post.weight; the
    // matching biases fall to the next case.
    if (name.endsWith("ln.weight") || name.endsWith("ln_post.weight")) {
        for (size_t i = 0; i < n; ++i)
            out[i] = 1.0f + 0.1f * u[i];
        return out;
    }
    // Also catches the conv biases and the attention and MLP biases.
    if (name.endsWith(".bias")) {
        for (size_t i = 0; i < n; ++i)
            out[i] = 0.1f * u[i];
        return out;
    }
    if (name == "decoder.positional_embedding") {
        const int P = t.shape[0], S = t.shape[1];
        std::vector<double> pe(n);
        for (size_t i = 0; i < n; ++i)
            pe[i] = double(0.2f * u[i]);
        if (st.posAmp != 0 || st.rotAmp != 0) {
            const auto dirs = directions(spec.seed, S);
            for (int p = 0; p < P; ++p) {
                // With the defaults (period 8, width 2), positions 0, 1, 8, 9, 16, ... get the
                // trigger.
                const double sgn = p % st.posPeriod < st.posWidth ? 1.0 : 0.0;
                // The phase grows by secPerPos seconds per position and stops at 30 s. For
                // example, p = 75 gives 15 s and a phase of pi/2, and every p >= 150 gives pi.
                const double ph = kPi * std::min(double(p) * st.secPerPos, 30.0) / 30.0;
                const double c = std::cos(ph), s = std::sin(ph);
                for (int j = 0; j < S; ++j) {
                    double &v = pe[size_t(p) * size_t(S) + size_t(j)];
                    v += st.posAmp * sgn * dirs[0][size_t(j)];
                    v += st.rotAmp * (c * dirs[1][size_t(j)] + s * dirs[2][size_t(j)]);
                }
            }
        }
        for (size_t i = 0; i < n; ++i)
            out[i] = float(pe[i]);
        return out;
    }
    if (name == "decoder.token_embedding.weight") {
        const int V = t.shape[0], S = t.shape[1];
        // Defaults: state 64 gives embScale 0.5. Dividing by logitGain 5 gives rows bounded by
        // 0.1, which the final norm's gain scales back up.
        const double embScale = spec.embScale > 0 ? spec.embScale : 4.0 / std::sqrt(double(spec.state));
        const float rowScale = float(embScale / st.logitGain);
        std::vector<double> e(n);
        for (size_t i = 0; i < n; ++i)
            e[i] = double(rowScale * u[i]);
        // Example: V = 51865 gives beg = 50363 + (51865 - 51765 - 1 - 98) = 50364, so rows 50364
        // to 51864 (1501 rows) are reshaped. For a smaller V, beg is 50363.
        const bool multilingual = V >= 51865;
        const int eot = multilingual ? 50257 : 50256;
        const int beg = 50363 + (multilingual ? V - 51765 - 1 - 98 : 0);
        const auto dirs = directions(spec.seed, S);
        const double g = st.logitGain;
        for (int k = 0; k < V - beg; ++k) {
            // Angle in [0, pi): row k gets the same phase that a position reaching k / (V - beg)
            // of the way through the window receives.
            const double th = kPi * double(k) / double(V - beg);
            const double c = std::cos(th), s = std::sin(th);
            for (int j = 0; j < S; ++j) {
                double &v = e[size_t(beg + k) * size_t(S) + size_t(j)];
                // The gains are divided by g because the final norm multiplies by g, so tsGain and
                // tsRot end up in logit units.
                v = st.tsNoise * v + (st.tsGain / g) * dirs[0][size_t(j)]
                    + (st.tsRot / g) * (c * dirs[1][size_t(j)] + s * dirs[2][size_t(j)]);
            }
        }
        // Moves the eot row against the trigger, so positions carrying the trigger score this
        // token lower.
        for (int j = 0; j < S; ++j)
            e[size_t(eot) * size_t(S) + size_t(j)] -= (st.eotGain / g) * dirs[0][size_t(j)];
        for (size_t i = 0; i < n; ++i)
            out[i] = float(e[i]);
        return out;
    }
    // Linear and convolution weights: standard deviation 1 / sqrt(fan-in).
    const float bound = float(std::sqrt(3.0 / double(n / size_t(t.shape[0]))));
    for (size_t i = 0; i < n; ++i)
        out[i] = bound * u[i];
    return out;
}

void appendHalf(QByteArray &out, float f)
{
    // Stores the 16-bit pattern returned by toHalf in little-endian order.
    const uint16_t h = qToLittleEndian(toHalf(f));
    out.append(reinterpret_cast<const char *>(&h), 2);
}

// ggml's reference quantisers, in float arithmetic, per block of 32.
void quantizeQ8_0(const float *b, QByteArray &out)
{
    // The block is laid out as a 2-byte half scale followed by 32 signed bytes, 34 bytes in all.
    float amax = 0;
    for (int i = 0; i < 32; ++i)
        amax = std::max(amax, std::fabs(b[i]));
    const float d = amax / 127.0f;
    const float id = d != 0 ? 1.0f / d : 0.0f;
    appendHalf(out, d);
    for (int i = 0; i < 32; ++i) {
        // Rounds halves away from zero. Example: amax 2.54 gives d = 0.02, and 1.27 maps to 63.5
        // and then to 64.
        const double x = double(b[i] * id);
        out.append(char(int8_t(std::copysign(std::floor(std::fabs(x) + 0.5), x))));
    }
}

void quantizeQ5_1(const float *b, QByteArray &out)
{
    // The block is laid out as a half d, a half min, a 4-byte high-bit mask and 16 nibble bytes,
    // 24 bytes in all.
    float mn = b[0], mx = b[0];
    for (int i = 1; i < 32; ++i) {
        mn = std::min(mn, b[i]);
        mx = std::max(mx, b[i]);
    }
    const float d = (mx - mn) / 31.0f;
    const float id = d != 0 ? 1.0f / d : 0.0f;
    uint8_t q[32];
    for (int i = 0; i < 32; ++i)
        q[i] = uint8_t(int(std::trunc((b[i] - mn) * id + 0.5f)));
    uint32_t qh = 0;
    for (int i = 0; i < 32; ++i)
        qh |= uint32_t((q[i] >> 4) & 1) << i;
    appendHalf(out, d);
    appendHalf(out, mn);
    qh = qToLittleEndian(qh);
    out.append(reinterpret_cast<const char *>(&qh), 4);
    for (int i = 0; i < 16; ++i)
        out.append(char((q[i] & 0x0f) | ((q[i + 16] & 0x0f) << 4)));
}

template <typename T>
void appendLE(QByteArray &out, T v)
{
    // Writes exactly sizeof(T) bytes in little-endian order, whatever the host's byte order.
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

} // namespace

Structure Structure::plain() { return plainStructure(); }

bool parseWeightType(const QString &name, WeightType *type)
{
    static const std::pair<const char *, WeightType> names[] = {
        {"f32", WeightType::F32}, {"f16", WeightType::F16}, {"q8_0", WeightType::Q8_0}, {"q5_1", WeightType::Q5_1}};
    // The match is exact and case-sensitive; *type is left untouched when nothing matches.
    for (const auto &[n, t] : names)
        if (name == QLatin1String(n)) {
            *type = t;
            return true;
        }
    return false;
}

QByteArray writeModel(const QByteArray &reference, const ModelSpec &spec, QString *error)
{
    // Header, filters and vocabulary of the reference.
    auto readI32 = [&reference](qsizetype at, int32_t *v) {
        // Rejects any read that would go past the end of the reference, so truncated files fail
        // instead of overreading.
        if (at < 0 || at + 4 > reference.size())
            return false;
        *v = qFromLittleEndian<int32_t>(reference.constData() + at);
        return true;
    };
    int32_t magic = 0, nVocab = 0, nMel = 0, nFft = 0, nTokens = 0;
    if (!readI32(0, &magic) || uint32_t(magic) != kMagic || !readI32(4, &nVocab) || !readI32(48, &nMel)
        || !readI32(52, &nFft) || nMel <= 0 || nFft <= 0) {
        *error = QStringLiteral("not a whisper model file");
        return {};
    }
    // The filters are nMel * nFft 32-bit values starting at byte 56. For example, 80 * 201 ends
    // them at 64376, where the token count follows.
    qsizetype at = 56 + 4 * qsizetype(nMel) * nFft;
    if (!readI32(at, &nTokens) || nTokens < 0) {
        *error = QStringLiteral("the vocabulary is cut short");
        return {};
    }
    at += 4;
    for (int32_t i = 0; i < nTokens; ++i) {
        int32_t len = 0;
        // Each token is a length followed by that many bytes; at ends just past the last token.
        if (!readI32(at, &len) || len < 0 || at + 4 + len > reference.size()) {
            *error = QStringLiteral("the vocabulary is cut short");
            return {};
        }
        at += 4 + len;
    }
    const bool quantized = spec.type == WeightType::Q8_0 || spec.type == WeightType::Q5_1;
    // Quantised blocks hold 32 values. Every quantised tensor has a row length of state or 4 *
    // state, so its element count is then a multiple of 32.
    if (quantized && spec.state % 32 != 0) {
        *error = QStringLiteral("quantised types need a state that is a multiple of 32");
        return {};
    }

    QByteArray out;
    appendLE<uint32_t>(out, kMagic);
    const int32_t ftype = spec.type == WeightType::F32 ? 0
                          : spec.type == WeightType::F16 ? 1
                          : spec.type == WeightType::Q8_0 ? 2007
                                                          : 2009;
    // Replaces reference bytes 4 to 47 with the spec's hyperparameters; state is written twice,
    // once for the audio side and once for the text side.
    for (int32_t v : {nVocab, spec.audioCtx, spec.state, spec.audioHead, spec.audioLayer, spec.textCtx, spec.state,
                      spec.textHead, spec.textLayer, nMel, ftype})
        appendLE<int32_t>(out, v);
    // Copies from offset 48 up to the end of the vocabulary: the mel dimensions, the filters and
    // the tokens, all unchanged.
    out.append(reference.constData() + 48, at - 48);

    for (const TensorSpec &t : tensorSpecs(spec.state, spec.audioCtx, spec.textCtx, nMel, nVocab, spec.audioLayer,
                                           spec.textLayer)) {
        const std::vector<float> v = tensorValues(spec, t);
        int32_t ttype = 0;
        QByteArray data;
        // One-dimensional and F32-kind tensors stay 32-bit whatever the requested type; conv
        // weights become half whenever the type is not F32.
        if (spec.type == WeightType::F32 || t.kind == Kind::F32 || t.shape.size() == 1) {
            data.resize(qsizetype(v.size() * 4));
            char *p = data.data();
            for (float f : v) {
                qToLittleEndian(f, p);
                p += 4;
            }
        } else if (t.kind == Kind::Conv || spec.type == WeightType::F16) {
            ttype = 1;
            data.reserve(qsizetype(v.size() * 2));
            for (float f : v)
                appendHalf(data, f);
        } else {
            // Quantised from the half-precision values, like the published files.
            std::vector<float> h(v.size());
            for (size_t i = 0; i < v.size(); ++i)
                h[i] = fromHalf(toHalf(v[i]));
            ttype = spec.type == WeightType::Q8_0 ? 8 : 7;
            for (size_t i = 0; i < h.size(); i += 32) {
                if (spec.type == WeightType::Q8_0)
                    quantizeQ8_0(h.data() + i, data);
                else
                    quantizeQ5_1(h.data() + i, data);
            }
        }
        // Each tensor record is its dimension count, name length and type, then the dimensions
        // innermost first, then the name and the data.
        appendLE<int32_t>(out, int32_t(t.shape.size()));
        appendLE<int32_t>(out, int32_t(t.name.size()));
        appendLE<int32_t>(out, ttype);
        for (auto d = t.shape.rbegin(); d != t.shape.rend(); ++d) // innermost first
            appendLE<int32_t>(out, *d);
        out += t.name;
        out += data;
    }
    return out;
}

} // namespace fixtures
