/*
 * Packs a float32 logit vector losslessly against a model file and restores it. Both directions
 * read the model's decoder token embedding through regressors, so each entry's prediction is the
 * dot product of its row with a coefficient vector; packLogits fits that vector by least squares
 * and unpackLogits reads it back from the header. The packed layout is the magic, version, a
 * length-prefixed UTF-8 model name, the entry count, the coefficient count, the coefficients as
 * doubles, then one zigzag varint per entry holding the distance from prediction to stored float
 * in orderKey steps. readHeader serves both packedLogitsModel and unpackLogits, and unpacking
 * refuses a model whose row and column counts differ from the header's.
 */
#include "logitcodec.h"

#include "half.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

// Packing and unpacking must predict the same float for every entry on every
// machine: the predictors are dequantised with float arithmetic and summed in
// double in one fixed order, and this file is compiled without contraction of
// multiply-adds. The build checks every unpacked file against its SHA-256.

namespace fixtures {
namespace {

constexpr char kMagic[4] = {'L', 'Q', 'L', 'G'};
constexpr uint32_t kVersion = 1;

// The token embedding of a model file as the regressors of each entry: the
// row's dequantised values, then (for a type with a block minimum) the
// minimum of each block, whose rounding the reference's product keeps apart.
struct Regressors {
    int rows = 0, cols = 0;
    std::vector<double> x; // rows x cols
};

// Walks the model file: the int32s at 48 and 52 size a table of 4-byte values starting at 56, then
// come a token count and each token as a length-prefixed byte run, then tensor records, each
// skipped by its byte size until the one named decoder.token_embedding.weight.
std::optional<Regressors> regressors(const QByteArray &model, QString *error)
{
    const char *p = model.constData();
    const qsizetype size = model.size();
    // Bounds-checked little-endian read; an offset outside the buffer gives nullopt instead of a
    // read past its end.
    auto i32 = [p, size](qsizetype at) -> std::optional<int32_t> {
        if (at < 0 || at + 4 > size)
            return std::nullopt;
        return qFromLittleEndian<int32_t>(p + at);
    };
    const auto nMel = i32(48), nFft = i32(52);
    if (!nMel || !nFft) {
        *error = QStringLiteral("the model file is cut short");
        return std::nullopt;
    }
    qsizetype at = 56 + 4 * qsizetype(*nMel) * *nFft;
    const auto nTokens = i32(at);
    if (!nTokens) {
        *error = QStringLiteral("the model file is cut short");
        return std::nullopt;
    }
    at += 4;
    for (int32_t i = 0; i < *nTokens; ++i) {
        const auto len = i32(at);
        if (!len) {
            *error = QStringLiteral("the model file is cut short");
            return std::nullopt;
        }
        at += 4 + *len;
    }
    while (at + 12 <= size) {
        // The loop condition keeps these three reads inside the file.
        const int32_t nDims = *i32(at), nameLen = *i32(at + 4), type = *i32(at + 8);
        at += 12;
        if (nDims < 1 || nDims > 3 || nameLen < 0) {
            *error = QStringLiteral("a tensor record is broken");
            return std::nullopt;
        }
        int64_t ne[3] = {1, 1, 1};
        for (int d = 0; d < nDims; ++d)
            ne[d] = i32(at + 4 * d).value_or(0);
        at += 4 * nDims;
        const QByteArray name(p + at, nameLen);
        at += nameLen;
        const int64_t n = ne[0] * ne[1] * ne[2];
        qsizetype bytes = 0;
        // Sizes as the decoding below reads them: type 0 takes four bytes and type 1 two bytes per
        // element, type 8 blocks of 32 elements in 34 bytes (half scale, 32 signed bytes), type 7
        // blocks of 32 in 24 bytes (half scale, half minimum, 32 high bits, 16 bytes of nibbles).
        switch (type) {
        case 0: bytes = qsizetype(n * 4); break;
        case 1: bytes = qsizetype(n * 2); break;
        case 8: bytes = qsizetype(n / 32 * 34); break;
        case 7: bytes = qsizetype(n / 32 * 24); break;
        default:
            *error = QStringLiteral("tensor %1 has a type this tool does not read").arg(QString::fromLatin1(name));
            return std::nullopt;
        }
        if (at + bytes > size) {
            *error = QStringLiteral("the model file is cut short");
            return std::nullopt;
        }
        if (name != "decoder.token_embedding.weight") {
            at += bytes;
            continue;
        }
        Regressors r;
        r.rows = int(ne[1]);
        const int S = int(ne[0]);
        // e.g. a type-7 embedding 384 wide has 12 blocks per row and so 396 columns; the other
        // types add none.
        const int blocks = type == 7 ? S / 32 : 0;
        r.cols = S + blocks;
        r.x.resize(size_t(r.rows) * size_t(r.cols));
        const uchar *d = reinterpret_cast<const uchar *>(p + at);
        for (int row = 0; row < r.rows; ++row) {
            double *out = r.x.data() + size_t(row) * size_t(r.cols);
            for (int j = 0; j < S; ++j) {
                const size_t k = size_t(row) * size_t(S) + size_t(j);
                float v = 0;
                if (type == 0) {
                    v = qFromLittleEndian<float>(d + 4 * k);
                } else if (type == 1) {
                    v = fromHalf(qFromLittleEndian<uint16_t>(d + 2 * k));
                } else if (type == 8) {
                    const uchar *b = d + (k / 32) * 34;
                    v = float(int8_t(b[2 + k % 32])) * fromHalf(qFromLittleEndian<uint16_t>(b));
                } else {
                    const uchar *b = d + (k / 32) * 24;
                    const int e = int(k % 32);
                    const uint32_t qh = qFromLittleEndian<uint32_t>(b + 4);
                    // Element e takes its low four bits from the low nibble of byte 8+e for the
                    // first 16 and from the high nibble of byte 8+e-16 for the rest, and its fifth
                    // bit from bit e of qh, giving q in 0..31.
                    const int lo = e < 16 ? (b[8 + e] & 0x0f) : (b[8 + e - 16] >> 4);
                    const int q = lo | int(((qh >> e) & 1) << 4);
                    // Computed in float so that pack and unpack arrive at identical values.
                    v = float(q) * fromHalf(qFromLittleEndian<uint16_t>(b)) + fromHalf(qFromLittleEndian<uint16_t>(b + 2));
                }
                out[j] = double(v);
            }
            // The block minima once more as separate columns, so the fit gives each its own
            // coefficient.
            for (int b = 0; b < blocks; ++b) {
                const uchar *blk = d + (size_t(row) * size_t(blocks) + size_t(b)) * 24;
                out[S + b] = double(fromHalf(qFromLittleEndian<uint16_t>(blk + 2)));
            }
        }
        return r;
    }
    *error = QStringLiteral("the model has no token embedding");
    return std::nullopt;
}

// Sums in column order in double and rounds once to float; pack and unpack both call this, so
// their predictions match bit for bit.
float predict(const Regressors &r, const std::vector<double> &h, int row)
{
    const double *x = r.x.data() + size_t(row) * size_t(r.cols);
    double acc = 0;
    for (int j = 0; j < r.cols; ++j)
        acc += x[j] * h[size_t(j)];
    return float(acc);
}

// Floats in the order of their values, as consecutive integers (-0 just below +0).
int64_t orderKey(float f)
{
    // Examples: 1.0f (0x3f800000) maps to 1065353216, -0 to -1, the smallest negative subnormal to
    // -2, so neighbouring floats differ by exactly one.
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return (b & 0x80000000u) ? -int64_t(b & 0x7fffffffu) - 1 : int64_t(b);
}

float fromOrderKey(int64_t k)
{
    // Inverse of orderKey; key -1 gives 0x80000000, the negative zero.
    const uint32_t b = k >= 0 ? uint32_t(k) : (0x80000000u | uint32_t(-(k + 1)));
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Least squares through the normal equations (Cholesky); the fit only has to
// be close, the differences keep the rest.
std::vector<double> fit(const Regressors &r, const std::vector<float> &y)
{
    const int n = r.cols;
    std::vector<double> a(size_t(n) * size_t(n), 0.0), b(size_t(n), 0.0);
    // Accumulates only the lower triangle of XᵀX, plus Xᵀy.
    for (int row = 0; row < r.rows; ++row) {
        const double *x = r.x.data() + size_t(row) * size_t(n);
        for (int i = 0; i < n; ++i) {
            b[size_t(i)] += x[i] * double(y[size_t(row)]);
            for (int j = 0; j <= i; ++j)
                a[size_t(i) * size_t(n) + size_t(j)] += x[i] * x[j];
        }
    }
    // Raises the diagonal by a relative 1e-12 so a nearly singular system still factors.
    for (int i = 0; i < n; ++i)
        a[size_t(i) * size_t(n) + size_t(i)] *= 1.0 + 1e-12;
    for (int j = 0; j < n; ++j) {
        double s = a[size_t(j) * size_t(n) + size_t(j)];
        for (int k = 0; k < j; ++k)
            s -= a[size_t(j) * size_t(n) + size_t(k)] * a[size_t(j) * size_t(n) + size_t(k)];
        // A pivot of zero or below is clamped to a tiny positive value, keeping the square root
        // and the divisions finite.
        const double l = std::sqrt(std::max(s, 1e-300));
        a[size_t(j) * size_t(n) + size_t(j)] = l;
        for (int i = j + 1; i < n; ++i) {
            double t = a[size_t(i) * size_t(n) + size_t(j)];
            for (int k = 0; k < j; ++k)
                t -= a[size_t(i) * size_t(n) + size_t(k)] * a[size_t(j) * size_t(n) + size_t(k)];
            a[size_t(i) * size_t(n) + size_t(j)] = t / l;
        }
    }
    std::vector<double> h(b);
    // Forward substitution with L, then back substitution with its transpose, read from the same
    // lower triangle.
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k)
            h[size_t(i)] -= a[size_t(i) * size_t(n) + size_t(k)] * h[size_t(k)];
        h[size_t(i)] /= a[size_t(i) * size_t(n) + size_t(i)];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k)
            h[size_t(i)] -= a[size_t(k) * size_t(n) + size_t(i)] * h[size_t(k)];
        h[size_t(i)] /= a[size_t(i) * size_t(n) + size_t(i)];
    }
    return h;
}

struct Header {
    QString model;
    uint32_t count = 0;
    std::vector<double> h;
    qsizetype dataStart = 0;
};

// Returns nullopt on a wrong magic or version, a name or coefficient table running past the end,
// or more than 4096 coefficients; bytes after dataStart are not checked here.
std::optional<Header> readHeader(const QByteArray &packed)
{
    const char *p = packed.constData();
    // Ten bytes cover the magic, the version and the name length.
    if (packed.size() < 10 || std::memcmp(p, kMagic, 4) != 0 || qFromLittleEndian<uint32_t>(p + 4) != kVersion)
        return std::nullopt;
    Header h;
    qsizetype at = 8;
    const uint16_t nameLen = qFromLittleEndian<uint16_t>(p + at);
    at += 2;
    // The 8 are the count and coefficient-count fields that follow the name.
    if (at + nameLen + 8 > packed.size())
        return std::nullopt;
    h.model = QString::fromUtf8(p + at, nameLen);
    at += nameLen;
    h.count = qFromLittleEndian<uint32_t>(p + at);
    const uint32_t coefficients = qFromLittleEndian<uint32_t>(p + at + 4);
    at += 8;
    if (coefficients > 4096 || at + 8 * qsizetype(coefficients) > packed.size())
        return std::nullopt;
    for (uint32_t i = 0; i < coefficients; ++i)
        h.h.push_back(qFromLittleEndian<double>(p + at + 8 * i));
    h.dataStart = at + 8 * qsizetype(coefficients);
    return h;
}

} // namespace

QByteArray packLogits(const QByteArray &model, const QString &modelName, const QByteArray &logits, QString *error)
{
    const auto r = regressors(model, error);
    if (!r)
        return {};
    // The logit file must hold exactly one float32 per embedding row.
    if (logits.size() != qsizetype(r->rows) * 4) {
        *error = QStringLiteral("%1 logits for a vocabulary of %2").arg(logits.size() / 4).arg(r->rows);
        return {};
    }
    std::vector<float> y(size_t(r->rows));
    for (int i = 0; i < r->rows; ++i)
        y[size_t(i)] = qFromLittleEndian<float>(logits.constData() + 4 * i);
    const std::vector<double> h = fit(*r, y);

    QByteArray out(kMagic, 4);
    // Appends v in little-endian order whatever the host's byte order.
    auto put = [&out](auto v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&v), sizeof v);
    };
    put(kVersion);
    const QByteArray name = modelName.toUtf8();
    put(uint16_t(name.size()));
    out += name;
    put(uint32_t(r->rows));
    put(uint32_t(h.size()));
    for (double c : h)
        put(c);
    for (int i = 0; i < r->rows; ++i) {
        const int64_t d = orderKey(y[size_t(i)]) - orderKey(predict(*r, h, i));
        // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3; e.g. d = -3 gives 5.
        uint64_t z = d >= 0 ? uint64_t(d) << 1 : (uint64_t(-(d + 1)) << 1) | 1;
        // Base-128 varint, low seven bits first, high bit set on every byte but the last; e.g. 300
        // becomes 0xAC 0x02.
        while (z >= 0x80) {
            out.append(char(uint8_t(z) | 0x80));
            z >>= 7;
        }
        out.append(char(z));
    }
    return out;
}

QString packedLogitsModel(const QByteArray &packed)
{
    const auto h = readHeader(packed);
    return h ? h->model : QString();
}

QByteArray unpackLogits(const QByteArray &packed, const QByteArray &model, QString *error)
{
    const auto header = readHeader(packed);
    if (!header) {
        *error = QStringLiteral("not a packed logits file");
        return {};
    }
    const auto r = regressors(model, error);
    if (!r)
        return {};
    if (uint32_t(r->rows) != header->count || size_t(r->cols) != header->h.size()) {
        *error = QStringLiteral("the packed logits do not fit model %1").arg(header->model);
        return {};
    }
    QByteArray out(qsizetype(r->rows) * 4, Qt::Uninitialized);
    const uchar *p = reinterpret_cast<const uchar *>(packed.constData());
    qsizetype at = header->dataStart;
    for (int i = 0; i < r->rows; ++i) {
        uint64_t z = 0;
        for (int shift = 0;; shift += 7) {
            // Running off the end or more than ten bytes in one varint ends with an error.
            if (at >= packed.size() || shift > 63) {
                *error = QStringLiteral("the packed logits are cut short");
                return {};
            }
            const uchar c = p[at++];
            z |= uint64_t(c & 0x7f) << shift;
            if (!(c & 0x80))
                break;
        }
        // Undoes the zigzag.
        const int64_t d = (z & 1) ? -int64_t(z >> 1) - 1 : int64_t(z >> 1);
        // Adding the difference to the recomputed prediction's key restores the stored float's
        // exact bits.
        qToLittleEndian(fromOrderKey(orderKey(predict(*r, header->h, i)) + d), out.data() + 4 * i);
    }
    // Every byte must belong to some entry's varint.
    if (at != packed.size()) {
        *error = QStringLiteral("the packed logits carry trailing bytes");
        return {};
    }
    return out;
}

} // namespace fixtures
