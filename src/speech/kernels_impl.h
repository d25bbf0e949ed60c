// Kernel bodies shared by every instruction set. Each kernels_<isa>.cpp
// includes this file once, compiled with its own target flags, inside its own
// namespace; the vector type below adapts to what the flags enable.
//
// Each output value is summed by one thread in a fixed order, whatever the
// thread count, so results are identical for any number of threads.

#include "kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__AVX512F__) || defined(__AVX2__)
#include <immintrin.h>
#endif

// Forces inlining so that, once the small vector helpers and the register tiles are expanded,
// their arrays of vectors can stay in registers instead of being passed through memory.
#define LQ_INLINE inline __attribute__((always_inline))

namespace lq::speech::LQ_ISA_NAMESPACE {

// ---------------------------------------------------------------- vectors
#if defined(__AVX512F__)
constexpr int L = 16;
// Sixteen floats per vector. Every helper in this block wraps a single 512-bit operation; vload
// and vstore use unaligned accesses, so callers need no alignment.
struct VF { __m512 v; };
LQ_INLINE VF vzero() { return {_mm512_setzero_ps()}; }
LQ_INLINE VF vset(float x) { return {_mm512_set1_ps(x)}; }
LQ_INLINE VF vload(const float *p) { return {_mm512_loadu_ps(p)}; }
LQ_INLINE VF vload(const uint16_t *p) { return {_mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)))}; }
LQ_INLINE void vstore(float *p, VF a) { _mm512_storeu_ps(p, a.v); }
LQ_INLINE VF vfma(VF a, VF b, VF c) { return {_mm512_fmadd_ps(a.v, b.v, c.v)}; }
LQ_INLINE VF vadd(VF a, VF b) { return {_mm512_add_ps(a.v, b.v)}; }
LQ_INLINE VF vsub(VF a, VF b) { return {_mm512_sub_ps(a.v, b.v)}; }
LQ_INLINE VF vmul(VF a, VF b) { return {_mm512_mul_ps(a.v, b.v)}; }
LQ_INLINE VF vmax(VF a, VF b) { return {_mm512_max_ps(a.v, b.v)}; }
// The lane reduction here is done by the intrinsic. The AVX2 and generic branches instead fix the
// pairing order by hand.
LQ_INLINE float vsum(VF a) { return _mm512_reduce_add_ps(a.v); }
LQ_INLINE float vhmax(VF a) { return _mm512_reduce_max_ps(a.v); }
// Converts to half precision with round-to-nearest and back to float. The lane then holds exactly
// a value that half precision can represent.
LQ_INLINE VF vround_half(VF a) { return {_mm512_cvtph_ps(_mm512_cvtps_ph(a.v, _MM_FROUND_TO_NEAREST_INT))}; }
LQ_INLINE void vstore_half(uint16_t *p, VF a)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm512_cvtps_ph(a.v, _MM_FROUND_TO_NEAREST_INT));
}
// 2^n * p(r): exp for x in the softmax range, inputs below -87 give 0.
LQ_INLINE VF vexp(VF x)
{
    // The lanes flagged here are forced to 0 at the end. The clamp below only keeps the exponent
    // arithmetic in range.
    const __m512 lo = _mm512_set1_ps(-87.0f);
    const __mmask16 under = _mm512_cmp_ps_mask(x.v, lo, _CMP_LT_OQ);
    __m512 v = _mm512_max_ps(x.v, lo);
    v = _mm512_min_ps(v, _mm512_set1_ps(88.0f));
    // n is the input scaled to base 2 and rounded to the nearest integer. The result is 2^n times
    // a polynomial in the small remainder r.
    const __m512 n = _mm512_roundscale_ps(_mm512_mul_ps(v, _mm512_set1_ps(1.44269504088896341f)), _MM_FROUND_TO_NEAREST_INT);
    // r = v - n·ln2. The constant is split over two fused steps so that the large part cancels
    // without losing low bits of r.
    __m512 r = _mm512_fnmadd_ps(n, _mm512_set1_ps(0.693359375f), v);
    r = _mm512_fnmadd_ps(n, _mm512_set1_ps(-2.12194440e-4f), r);
    __m512 p = _mm512_set1_ps(1.9875691500e-4f);
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.3981999507e-3f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(8.3334519073e-3f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(4.1665795894e-2f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.6666665459e-1f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(5.0000001201e-1f));
    p = _mm512_fmadd_ps(p, _mm512_mul_ps(r, r), _mm512_add_ps(r, _mm512_set1_ps(1.0f)));
    // scalef multiplies by 2^n directly, so no exponent bits have to be built as in the AVX2
    // branch.
    const __m512 res = _mm512_scalef_ps(p, n);
    // Lanes whose input was below -87 (or flagged by the compare) become exactly 0 rather than a
    // tiny denormal-range value.
    return {_mm512_maskz_mov_ps(static_cast<__mmask16>(~under), res)};
}
#elif defined(__AVX2__)
constexpr int L = 8;
struct VF { __m256 v; };
LQ_INLINE VF vzero() { return {_mm256_setzero_ps()}; }
LQ_INLINE VF vset(float x) { return {_mm256_set1_ps(x)}; }
LQ_INLINE VF vload(const float *p) { return {_mm256_loadu_ps(p)}; }
LQ_INLINE VF vload(const uint16_t *p) { return {_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)))}; }
LQ_INLINE void vstore(float *p, VF a) { _mm256_storeu_ps(p, a.v); }
LQ_INLINE VF vfma(VF a, VF b, VF c) { return {_mm256_fmadd_ps(a.v, b.v, c.v)}; }
LQ_INLINE VF vadd(VF a, VF b) { return {_mm256_add_ps(a.v, b.v)}; }
LQ_INLINE VF vsub(VF a, VF b) { return {_mm256_sub_ps(a.v, b.v)}; }
LQ_INLINE VF vmul(VF a, VF b) { return {_mm256_mul_ps(a.v, b.v)}; }
LQ_INLINE VF vmax(VF a, VF b) { return {_mm256_max_ps(a.v, b.v)}; }
LQ_INLINE float vsum(VF a)
{
    // Adds the upper 128-bit half onto the lower half, then the high pair onto the low pair, then
    // the two remaining lanes. The sum order is therefore fixed for every call.
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(a.v), _mm256_extractf128_ps(a.v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_movehdup_ps(s));
    return _mm_cvtss_f32(s);
}
LQ_INLINE float vhmax(VF a)
{
    __m128 s = _mm_max_ps(_mm256_castps256_ps128(a.v), _mm256_extractf128_ps(a.v, 1));
    s = _mm_max_ps(s, _mm_movehl_ps(s, s));
    s = _mm_max_ss(s, _mm_movehdup_ps(s));
    return _mm_cvtss_f32(s);
}
LQ_INLINE VF vround_half(VF a) { return {_mm256_cvtph_ps(_mm256_cvtps_ph(a.v, _MM_FROUND_TO_NEAREST_INT))}; }
LQ_INLINE void vstore_half(uint16_t *p, VF a)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_cvtps_ph(a.v, _MM_FROUND_TO_NEAREST_INT));
}
LQ_INLINE VF vexp(VF x)
{
    const __m256 lo = _mm256_set1_ps(-87.0f);
    const __m256 under = _mm256_cmp_ps(x.v, lo, _CMP_LT_OQ);
    // The clamp keeps n within [-126, 127]. Worked numbers: 88 × 1.4427 ≈ 126.96 rounds to 127,
    // and -87 × 1.4427 ≈ -125.5 rounds to -126. The biased exponent built below then stays in
    // 1..254, always a normal float.
    __m256 v = _mm256_min_ps(_mm256_max_ps(x.v, lo), _mm256_set1_ps(88.0f));
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(v, _mm256_set1_ps(1.44269504088896341f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), v);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), r);
    __m256 p = _mm256_set1_ps(1.9875691500e-4f);
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.3981999507e-3f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(8.3334519073e-3f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(4.1665795894e-2f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.6666665459e-1f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(5.0000001201e-1f));
    p = _mm256_fmadd_ps(p, _mm256_mul_ps(r, r), _mm256_add_ps(r, _mm256_set1_ps(1.0f)));
    // Builds 2^n by putting n + 127 into the float exponent field. For example, n = 3 gives bits
    // 130 << 23, which is 8.0f.
    const __m256i e = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    const __m256 res = _mm256_mul_ps(p, _mm256_castsi256_ps(e));
    // andnot clears every lane the compare flagged as below -87, matching the zero the AVX-512
    // branch produces.
    return {_mm256_andnot_ps(under, res)};
}
#else
constexpr int L = 4;
// Four plain floats when no vector extension is enabled. Each helper loops over the lanes, and exp
// and fma come from the standard library.
struct VF { float v[L]; };
LQ_INLINE VF vzero() { return VF{}; }
LQ_INLINE VF vset(float x) { VF r; for (int i = 0; i < L; ++i) r.v[i] = x; return r; }
LQ_INLINE VF vload(const float *p) { VF r; for (int i = 0; i < L; ++i) r.v[i] = p[i]; return r; }
LQ_INLINE VF vload(const uint16_t *p) { VF r; for (int i = 0; i < L; ++i) r.v[i] = fp16ToFp32(p[i]); return r; }
LQ_INLINE void vstore(float *p, VF a) { for (int i = 0; i < L; ++i) p[i] = a.v[i]; }
LQ_INLINE VF vfma(VF a, VF b, VF c) { VF r; for (int i = 0; i < L; ++i) r.v[i] = std::fma(a.v[i], b.v[i], c.v[i]); return r; }
LQ_INLINE VF vadd(VF a, VF b) { VF r; for (int i = 0; i < L; ++i) r.v[i] = a.v[i] + b.v[i]; return r; }
LQ_INLINE VF vsub(VF a, VF b) { VF r; for (int i = 0; i < L; ++i) r.v[i] = a.v[i] - b.v[i]; return r; }
LQ_INLINE VF vmul(VF a, VF b) { VF r; for (int i = 0; i < L; ++i) r.v[i] = a.v[i] * b.v[i]; return r; }
LQ_INLINE VF vmax(VF a, VF b) { VF r; for (int i = 0; i < L; ++i) r.v[i] = std::max(a.v[i], b.v[i]); return r; }
// The pairing (0+2)+(1+3) is fixed, so the generic reduction always sums in the same order.
LQ_INLINE float vsum(VF a) { return (a.v[0] + a.v[2]) + (a.v[1] + a.v[3]); }
LQ_INLINE float vhmax(VF a) { return std::max(std::max(a.v[0], a.v[1]), std::max(a.v[2], a.v[3])); }
LQ_INLINE VF vround_half(VF a) { VF r; for (int i = 0; i < L; ++i) r.v[i] = roundToFp16(a.v[i]); return r; }
LQ_INLINE void vstore_half(uint16_t *p, VF a) { for (int i = 0; i < L; ++i) p[i] = fp32ToFp16(a.v[i]); }
LQ_INLINE VF vexp(VF x) { VF r; for (int i = 0; i < L; ++i) r.v[i] = std::exp(x.v[i]); return r; }
#endif

// NR also fixes the byte layout of packed quantised panels and the width of each score and output
// block in attention. For example, with NR = 32 the AVX2 tile row is 4 vectors and the AVX-512 row
// is 2.
constexpr int NR = kPanel;  // product tile width: one weight panel
constexpr int NV = NR / L;  // vectors per tile row
#if defined(__AVX512F__)
// Rows per float tile. MR × NV accumulators plus NV loaded weight vectors are live in the inner
// loop.
constexpr int MR = 12;
#elif defined(__AVX2__)
constexpr int MR = 3;
#else
constexpr int MR = 2;
#endif

// ---------------------------------------------------------------- float tiles
// C[MR x ncols] = A[MR x K] . B[K x NR] (+ bias) (+ C). B rows are ldb apart.
template <int R, class BT>
LQ_INLINE void microTile(int K, const float *A, size_t lda, const BT *B, size_t ldb, float *C, size_t ldc, int ncols,
                         const float *bias, bool accumulate)
{
    // The accumulators start at zero. Bias and existing C are only added after the K loop, so the
    // summation order over k is the same whatever is added afterwards.
    VF c[R][NV];
    for (int r = 0; r < R; ++r)
        for (int v = 0; v < NV; ++v)
            c[r][v] = vzero();
    // For each k, one row of NR weights is loaded once and reused for all R activation rows. This
    // is an outer-product update of the register tile.
    for (int k = 0; k < K; ++k) {
        VF b[NV];
        for (int v = 0; v < NV; ++v)
            b[v] = vload(B + size_t(k) * ldb + size_t(v) * L);
        for (int r = 0; r < R; ++r) {
            // Broadcasts the single activation A[r][k] to every lane, so lane j accumulates
            // A[r][k] × B[k][j].
            const VF a = vset(A[size_t(r) * lda + size_t(k)]);
            for (int v = 0; v < NV; ++v)
                c[r][v] = vfma(a, b[v], c[r][v]);
        }
    }
    for (int r = 0; r < R; ++r) {
        float *crow = C + size_t(r) * ldc;
        // For a full tile, bias and the old C values are added vector-wise. In this case both must
        // have at least NR readable values starting at column 0 of the tile.
        if (ncols == NR) {
            for (int v = 0; v < NV; ++v) {
                VF x = c[r][v];
                if (bias)
                    x = vadd(x, vload(bias + v * L));
                if (accumulate)
                    x = vadd(x, vload(crow + v * L));
                vstore(crow + v * L, x);
            }
        } else {
            // For a partial tile, the whole register row is spilled and only the first ncols
            // columns are written. C, bias and accumulate reads beyond ncols are never touched,
            // although B is still read across the full NR width.
            float tmp[NR];
            for (int v = 0; v < NV; ++v)
                vstore(tmp + v * L, c[r][v]);
            for (int j = 0; j < ncols; ++j) {
                float x = tmp[j];
                if (bias)
                    x += bias[j];
                if (accumulate)
                    x += crow[j];
                crow[j] = x;
            }
        }
    }
}

template <class BT>
void tileRows(int K, const float *A, size_t lda, int rows, const BT *B, size_t ldb, float *C, size_t ldc, int ncols,
              const float *bias, bool accumulate)
{
    // Full MR-row tiles first. The remainder is always less than MR; with the AVX2 MR of 3 and
    // rows = 8, two tiles of 3 run and rest is 2.
    int m = 0;
    for (; m + MR <= rows; m += MR)
        microTile<MR>(K, A + size_t(m) * lda, lda, B, ldb, C + size_t(m) * ldc, ldc, ncols, bias, accumulate);
    const int rest = rows - m;
    const float *a = A + size_t(m) * lda;
    float *c = C + size_t(m) * ldc;
    // The switch turns the runtime remainder into a compile-time tile height. The `if constexpr`
    // guard only instantiates heights below MR, so cases 1..11 cover the largest MR of 12, and
    // rest = 0 falls through to default.
    switch (rest) {
#define LQ_TAIL(n) \
    case n: \
        if constexpr (n < MR) \
            microTile<n>(K, a, lda, B, ldb, c, ldc, ncols, bias, accumulate); \
        break;
        LQ_TAIL(1) LQ_TAIL(2) LQ_TAIL(3) LQ_TAIL(4) LQ_TAIL(5) LQ_TAIL(6)
        LQ_TAIL(7) LQ_TAIL(8) LQ_TAIL(9) LQ_TAIL(10) LQ_TAIL(11)
#undef LQ_TAIL
    default: break;
    }
}

// ---------------------------------------------------------------- quantised tiles
int quantOffset(GgmlType t)
{
    // The offset is added to each stored weight so that signed values become unsigned bytes for
    // the u8 × s8 dot product. Afterwards, off × (sum of the activation block) is subtracted.
    // Types with a minimum (Q4_1, Q5_1) get 0 because their bytes are already non-negative and the
    // minimum term handles the shift.
    switch (t) {
    case GgmlType::Q8_0: return 128;
    case GgmlType::Q4_0: return 8;
    case GgmlType::Q5_0: return 16;
    default: return 0;
    }
}

// memcpy reads the four high-bit bytes without any alignment requirement on the block.
inline uint32_t loadQh(const uint8_t *p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

// One block of 32 weights as unsigned bytes (value + offset), its scale and minimum.
LQ_INLINE void unpackBlock(GgmlType t, const uint8_t *blk, uint8_t out[32], float &d, float &m)
{
    // Writes 32 bytes with the quantOffset bias already applied, so that each weight is d × (byte
    // - offset) + m.
    switch (t) {
    case GgmlType::Q8_0: {
        const auto *b = reinterpret_cast<const BlockQ8_0 *>(blk);
        d = fp16ToFp32(b->d);
        m = 0;
        // Q8_0 values are signed. For example, -3 is stored as 125; against activation 2 the
        // product is 250, and subtracting 128 × 2 gives -6.
        for (int j = 0; j < 32; ++j)
            out[j] = uint8_t(int(b->qs[j]) + 128);
        return;
    }
    case GgmlType::Q4_0: {
        const auto *b = reinterpret_cast<const BlockQ4_0 *>(blk);
        d = fp16ToFp32(b->d);
        m = 0;
        // Element j comes from the low nibble of byte j, and element j + 16 from its high nibble.
        // The nibble 0..15 stands for nibble - 8 through the offset of 8.
        for (int j = 0; j < 16; ++j) {
            out[j] = b->qs[j] & 0x0f;
            out[j + 16] = b->qs[j] >> 4;
        }
        return;
    }
    case GgmlType::Q4_1: {
        const auto *b = reinterpret_cast<const BlockQ4_1 *>(blk);
        d = fp16ToFp32(b->d);
        m = fp16ToFp32(b->m);
        for (int j = 0; j < 16; ++j) {
            out[j] = b->qs[j] & 0x0f;
            out[j + 16] = b->qs[j] >> 4;
        }
        return;
    }
    case GgmlType::Q5_0:
    case GgmlType::Q5_1: {
        const bool withMin = t == GgmlType::Q5_1;
        const uint8_t *qh = withMin ? reinterpret_cast<const BlockQ5_1 *>(blk)->qh : reinterpret_cast<const BlockQ5_0 *>(blk)->qh;
        const uint8_t *qs = withMin ? reinterpret_cast<const BlockQ5_1 *>(blk)->qs : reinterpret_cast<const BlockQ5_0 *>(blk)->qs;
        // Both Q5 layouts are read with d as the first half-precision word of the block.
        d = fp16ToFp32(reinterpret_cast<const uint16_t *>(blk)[0]);
        m = withMin ? fp16ToFp32(reinterpret_cast<const BlockQ5_1 *>(blk)->m) : 0.0f;
        const uint32_t h = loadQh(qh);
        for (int j = 0; j < 16; ++j) {
            // Bit j of qh becomes bit 4 of element j, and bit j + 16 becomes bit 4 of element j +
            // 16. For example, qs[0] = 0x3A with bit 0 set and bit 16 clear gives out[0] = 0x1A =
            // 26 (value 10 for Q5_0) and out[16] = 3.
            out[j] = uint8_t((qs[j] & 0x0f) | ((h >> j) & 1) << 4);
            out[j + 16] = uint8_t((qs[j] >> 4) | ((h >> (j + 16)) & 1) << 4);
        }
        return;
    }
    // Any other type yields zero scale, zero minimum and zero bytes, so it contributes nothing to
    // the sum.
    default:
        d = m = 0;
        std::memset(out, 0, 32);
        return;
    }
}

// Panel of NR weight rows in the byte layout of the tile kernel:
// bytes [(block*8 + k4) * NR + j] * 4 + i hold element block*32 + k4*4 + i of row j.
void packQuantPanel(const Tensor &W, int n0, int ncols, TileScratch &s)
{
    // K is assumed to be a multiple of 32; any remainder past the last full block is not packed.
    const int K = int(W.ne[0]);
    const int nblk = K / 32;
    const int off = quantOffset(W.type);
    const size_t bb = typeTraits(W.type).blockBytes;
    uint8_t vals[32];
    for (int j = 0; j < NR; ++j) {
        // Columns past ncols are padding. They get offset-valued bytes (value 0) and a scale and
        // minimum of 0, so their sums are 0 and quantTile never writes them.
        const uint8_t *row = j < ncols ? W.row(n0 + j) : nullptr;
        for (int b = 0; b < nblk; ++b) {
            float d = 0, m = 0;
            if (row)
                unpackBlock(W.type, row + size_t(b) * bb, vals, d, m);
            else
                std::memset(vals, off, 32);
            // Scales and minima are stored block-major with NR per block, so the tile kernel can
            // load the 32 column scales of one block with contiguous loads.
            s.qscale[size_t(b) * NR + j] = d;
            s.qmin[size_t(b) * NR + j] = m;
            // Worked layout for NR = 32: element 43 of row 5 (block 1, k4 2, i 3) lands at byte
            // ((1×8 + 2)×32 + 5)×4 + 3 = 1303. Each group of four consecutive bytes belongs to one
            // column.
            uint8_t *dst = s.qpanel + (size_t(b) * 8 * NR + j) * 4;
            for (int k4 = 0; k4 < 8; ++k4)
                std::memcpy(dst + size_t(k4) * NR * 4, vals + k4 * 4, 4);
        }
    }
}

// Sum over one block of 32 of (weight byte) x (activation), for R rows and NR columns.
template <int R>
LQ_INLINE void quantTile(int nblk, const TileScratch &s, int off, bool withMin, const Activations &A, int m, float *C,
                         size_t ldc, int ncols, const float *bias, bool accumulate)
{
    // kb is blocks per activation row. The per-block activation scale d, the sum sq and the scaled
    // sum sd are indexed as row × kb + block.
    const size_t kb = size_t(A.K) / 32;
#if defined(__AVX512F__) && defined(__AVX512VNNI__)
    static_assert(NR == 32);
    __m512 f[R][2];
    for (int r = 0; r < R; ++r)
        f[r][0] = f[r][1] = _mm512_setzero_ps();
    // Integer sums are reset for each block because each block has its own weight and activation
    // scale. Only the float total f carries across blocks.
    for (int b = 0; b < nblk; ++b) {
        __m512i acc[R][2];
        for (int r = 0; r < R; ++r)
            acc[r][0] = acc[r][1] = _mm512_setzero_si512();
        const uint8_t *bq = s.qpanel + size_t(b) * 8 * NR * 4;
        for (int k4 = 0; k4 < 8; ++k4) {
            const __m512i b0 = _mm512_loadu_si512(bq + size_t(k4) * NR * 4);
            const __m512i b1 = _mm512_loadu_si512(bq + size_t(k4) * NR * 4 + 64);
            for (int r = 0; r < R; ++r) {
                int32_t a4;
                std::memcpy(&a4, A.q + size_t(m + r) * A.K + size_t(b) * 32 + k4 * 4, 4);
                const __m512i a = _mm512_set1_epi32(a4);
                // dpbusd multiplies the four unsigned weight bytes of each column by the four
                // signed activation bytes broadcast from row r and adds them into that column's
                // 32-bit lane. b0 covers columns 0..15 and b1 covers columns 16..31.
                acc[r][0] = _mm512_dpbusd_epi32(acc[r][0], b0, a);
                acc[r][1] = _mm512_dpbusd_epi32(acc[r][1], b1, a);
            }
        }
        const __m512 d0 = _mm512_loadu_ps(s.qscale + size_t(b) * NR);
        const __m512 d1 = _mm512_loadu_ps(s.qscale + size_t(b) * NR + 16);
        for (int r = 0; r < R; ++r) {
            const size_t ab = size_t(m + r) * kb + size_t(b);
            // Removes the offset that was added to the weight bytes: the sum of (w + off) × a
            // equals the sum of w × a plus off × sq, where sq is the integer sum of the block's
            // activations.
            const __m512i corr = _mm512_set1_epi32(off * A.sq[ab]);
            const __m512 da = _mm512_set1_ps(A.d[ab]);
            f[r][0] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_sub_epi32(acc[r][0], corr)), _mm512_mul_ps(d0, da), f[r][0]);
            f[r][1] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_sub_epi32(acc[r][1], corr)), _mm512_mul_ps(d1, da), f[r][1]);
            // The minimum term is m × (activation scale × sum of activations), taken from sd,
            // which quantizeRow precomputes per block.
            if (withMin) {
                const __m512 sd = _mm512_set1_ps(A.sd[ab]);
                f[r][0] = _mm512_fmadd_ps(_mm512_loadu_ps(s.qmin + size_t(b) * NR), sd, f[r][0]);
                f[r][1] = _mm512_fmadd_ps(_mm512_loadu_ps(s.qmin + size_t(b) * NR + 16), sd, f[r][1]);
            }
        }
    }
    float out[R][NR];
    for (int r = 0; r < R; ++r) {
        _mm512_storeu_ps(out[r], f[r][0]);
        _mm512_storeu_ps(out[r] + 16, f[r][1]);
    }
#else
    // Portable path. It computes the same per-block integer sums and scaling as the VNNI path,
    // with plain loops over the packed layout.
    float out[R][NR];
    for (int r = 0; r < R; ++r)
        for (int j = 0; j < NR; ++j)
            out[r][j] = 0.0f;
    for (int b = 0; b < nblk; ++b) {
        int32_t acc[R][NR];
        for (int r = 0; r < R; ++r)
            for (int j = 0; j < NR; ++j)
                acc[r][j] = 0;
        const uint8_t *bq = s.qpanel + size_t(b) * 8 * NR * 4;
        for (int k4 = 0; k4 < 8; ++k4) {
            for (int r = 0; r < R; ++r) {
                const int8_t *a = A.q + size_t(m + r) * A.K + size_t(b) * 32 + k4 * 4;
                const uint8_t *w = bq + size_t(k4) * NR * 4;
                for (int j = 0; j < NR; ++j)
                    acc[r][j] += int(w[j * 4]) * a[0] + int(w[j * 4 + 1]) * a[1] + int(w[j * 4 + 2]) * a[2]
                                 + int(w[j * 4 + 3]) * a[3];
            }
        }
        for (int r = 0; r < R; ++r) {
            const size_t ab = size_t(m + r) * kb + size_t(b);
            const int corr = off * A.sq[ab];
            const float da = A.d[ab];
            for (int j = 0; j < NR; ++j) {
                // The block total is (integer sum - offset correction) × weight scale × activation
                // scale, accumulated into the row total with fma.
                out[r][j] = std::fma(float(acc[r][j] - corr), s.qscale[size_t(b) * NR + j] * da, out[r][j]);
                if (withMin)
                    out[r][j] = std::fma(s.qmin[size_t(b) * NR + j], A.sd[ab], out[r][j]);
            }
        }
    }
#endif
    // Only the first ncols columns reach C. Bias and existing C are added after all blocks, as in
    // the float tiles.
    for (int r = 0; r < R; ++r) {
        float *crow = C + size_t(r) * ldc;
        for (int j = 0; j < ncols; ++j) {
            float x = out[r][j];
            if (bias)
                x += bias[j];
            if (accumulate)
                x += crow[j];
            crow[j] = x;
        }
    }
}

// Activation rows per quantised tile. Leftover rows run one at a time through quantTile<1>.
constexpr int QMR = 4;

void gemmTile(const Tensor &W, int n0, int ncols, const Activations &A, int m0, int m1, float *C, size_t ldc,
              const float *bias, bool accumulate, TileScratch &s)
{
    const int K = int(W.ne[0]);
    const float *bcol = bias ? bias + n0 : nullptr;
    // Panelled tensors hold float or half weights already laid out as K × NR panels, so no packing
    // or scratch is needed.
    if (W.panels) {
        const size_t panelElems = size_t(K) * NR;
        // n0 is expected to be a multiple of NR. The panel index is n0 / NR, and each panel spans
        // K × NR elements.
        const int p = n0 / NR;
        if (W.type == GgmlType::F16) {
            const uint16_t *B = reinterpret_cast<const uint16_t *>(W.data) + size_t(p) * panelElems;
            tileRows(K, A.f + size_t(m0) * A.ldf, A.ldf, m1 - m0, B, NR, C + size_t(m0) * ldc + n0, ldc, ncols, bcol,
                     accumulate);
        } else {
            const float *B = reinterpret_cast<const float *>(W.data) + size_t(p) * panelElems;
            tileRows(K, A.f + size_t(m0) * A.ldf, A.ldf, m1 - m0, B, NR, C + size_t(m0) * ldc + n0, ldc, ncols, bcol,
                     accumulate);
        }
        return;
    }
    // The panel is unpacked once into scratch and then shared by every activation row in [m0, m1).
    // The scratch must hold nblk × NR scales and minima and nblk × 32 × NR bytes.
    packQuantPanel(W, n0, ncols, s);
    const int off = quantOffset(W.type);
    const bool withMin = W.type == GgmlType::Q4_1 || W.type == GgmlType::Q5_1;
    const int nblk = K / 32;
    int m = m0;
    // For example, m0 = 0 and m1 = 10 give two 4-row tiles followed by two single-row tiles.
    for (; m + QMR <= m1; m += QMR)
        quantTile<QMR>(nblk, s, off, withMin, A, m, C + size_t(m) * ldc + n0, ldc, ncols, bcol, accumulate);
    for (; m < m1; ++m)
        quantTile<1>(nblk, s, off, withMin, A, m, C + size_t(m) * ldc + n0, ldc, ncols, bcol, accumulate);
}

#if defined(__AVX512F__) && defined(__AVX512VNNI__)
// 32 weights of one block as unsigned bytes (value + offset) in a vector.
LQ_INLINE __m256i blockBytes(GgmlType t, const uint8_t *blk, float &d, float &m)
{
    const __m256i low4 = _mm256_set1_epi8(0x0f);
    // Returns low nibbles in bytes 0..15 and high nibbles in bytes 16..31, the same element order
    // unpackBlock produces.
    auto nibbles = [&](const uint8_t *qs) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(qs));
        const __m256i both = _mm256_set_m128i(_mm_srli_epi16(q, 4), q);
        return _mm256_and_si256(both, low4);
    };
    auto highBits = [&](const uint8_t *qh) {
        uint32_t h;
        std::memcpy(&h, qh, 4);
        const __m256i shuf = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                                              3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i bit = _mm256_set1_epi64x(int64_t(0x8040201008040201ULL));
        const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(int32_t(h)), shuf);
        const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
        // Keeps 0x10 in each byte whose compare matched. OR-ing this with the nibbles sets bit 4
        // for each element, as unpackBlock does.
        return _mm256_and_si256(set, _mm256_set1_epi8(0x10));
    };
    switch (t) {
    case GgmlType::Q4_0: {
        const auto *b = reinterpret_cast<const BlockQ4_0 *>(blk);
        d = fp16ToFp32(b->d);
        m = 0;
        return nibbles(b->qs);
    }
    case GgmlType::Q4_1: {
        const auto *b = reinterpret_cast<const BlockQ4_1 *>(blk);
        d = fp16ToFp32(b->d);
        m = fp16ToFp32(b->m);
        return nibbles(b->qs);
    }
    case GgmlType::Q5_0: {
        const auto *b = reinterpret_cast<const BlockQ5_0 *>(blk);
        d = fp16ToFp32(b->d);
        m = 0;
        return _mm256_or_si256(nibbles(b->qs), highBits(b->qh));
    }
    case GgmlType::Q5_1: {
        const auto *b = reinterpret_cast<const BlockQ5_1 *>(blk);
        d = fp16ToFp32(b->d);
        m = fp16ToFp32(b->m);
        return _mm256_or_si256(nibbles(b->qs), highBits(b->qh));
    }
    // Only Q8_0 reaches the default here, because gemvRows calls this for quantised types only.
    // Its bytes stay signed, with no offset added.
    default: { // q8_0: the signed values themselves (see gemvRows)
        const auto *b = reinterpret_cast<const BlockQ8_0 *>(blk);
        d = _cvtsh_ss(b->d);
        m = 0;
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b->qs));
    }
    }
}
#endif

// Few activation rows against quantised weights in the file's row layout.
void gemvRows(const Tensor &W, int n0, int n1, const Activations &A, float *C, size_t ldc, const float *bias,
              bool accumulate)
{
    const int K = int(W.ne[0]);
    if (W.panels) {
        // Panelled weights: the tile kernel with as many rows as there are activations.
        TileScratch none;
        // The panelled branch of gemmTile returns before touching its scratch, so an empty one is
        // passed. All activation rows form a single tile range.
        for (int n = n0; n < n1; n += NR)
            gemmTile(W, n, std::min(NR, n1 - n), A, 0, A.M, C, ldc, bias, accumulate, none);
        return;
    }
    const int nblk = K / 32;
    const int off = quantOffset(W.type);
    const bool withMin = W.type == GgmlType::Q4_1 || W.type == GgmlType::Q5_1;
    const size_t bb = typeTraits(W.type).blockBytes;
    // Activation rows are handled in chunks of at most 8. Each weight block is then unpacked once
    // per chunk rather than once per activation row.
    constexpr int kMaxM = 8;
    for (int n = n0; n < n1; ++n) {
        const uint8_t *row = W.row(n);
        for (int m0 = 0; m0 < A.M; m0 += kMaxM) {
            const int mc = std::min(kMaxM, A.M - m0);
            float acc[kMaxM] = {};
#if defined(__AVX512F__) && defined(__AVX512VNNI__)
            // Integer sums stay in lanes; one reduction per row.
            __m256 lanes[kMaxM];
            for (int i = 0; i < mc; ++i)
                lanes[i] = _mm256_setzero_ps();
            if (W.type == GgmlType::Q8_0) {
                // Signed weights: |w| times x with w's sign gives w x with no offset to undo.
                for (int b = 0; b < nblk; ++b) {
                    float d, mn;
                    const __m256i w = blockBytes(W.type, row + size_t(b) * bb, d, mn);
                    // Same signed product as in the type comments above: |w| × a with w's sign
                    // applied.
                    const __m256i wabs = _mm256_abs_epi8(w);
                    for (int i = 0; i < mc; ++i) {
                        const size_t ab = size_t(m0 + i) * nblk + size_t(b);
                        const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(A.q + size_t(m0 + i) * K + size_t(b) * 32));
                        // dpbusd needs an unsigned first operand. Moving w's sign onto the
                        // activation keeps each product equal to w × a, and lanes where w is 0
                        // contribute 0.
                        const __m256i p = _mm256_dpbusd_epi32(_mm256_setzero_si256(), wabs, _mm256_sign_epi8(av, w));
                        lanes[i] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(p), _mm256_set1_ps(d * A.d[ab]), lanes[i]);
                    }
                }
            }
            for (int b = 0; W.type != GgmlType::Q8_0 && b < nblk; ++b) {
                float d, mn;
                const __m256i wv = blockBytes(W.type, row + size_t(b) * bb, d, mn);
                for (int i = 0; i < mc; ++i) {
                    const size_t ab = size_t(m0 + i) * nblk + size_t(b);
                    const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(A.q + size_t(m0 + i) * K + size_t(b) * 32));
                    const __m256i p = _mm256_dpbusd_epi32(_mm256_setzero_si256(), wv, av);
                    const float scale = d * A.d[ab];
                    lanes[i] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(p), _mm256_set1_ps(scale), lanes[i]);
                    // The offset correction and the minimum term are per block rather than per
                    // lane, so they go straight into the scalar acc. The lane sums are reduced
                    // once at the end.
                    acc[i] = std::fma(float(-off * A.sq[ab]), scale, acc[i]);
                    if (withMin)
                        acc[i] = std::fma(mn, A.sd[ab], acc[i]);
                }
            }
            // Each row's eight lanes are reduced in the fixed pairing also used by the AVX2 vsum.
            for (int i = 0; i < mc; ++i) {
                __m128 s4 = _mm_add_ps(_mm256_castps256_ps128(lanes[i]), _mm256_extractf128_ps(lanes[i], 1));
                s4 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
                s4 = _mm_add_ss(s4, _mm_movehdup_ps(s4));
                acc[i] += _mm_cvtss_f32(s4);
            }
#else
            for (int b = 0; b < nblk; ++b) {
                uint8_t w[32];
                float d, mn;
                unpackBlock(W.type, row + size_t(b) * bb, w, d, mn);
                for (int i = 0; i < mc; ++i) {
                    const size_t ab = size_t(m0 + i) * nblk + size_t(b);
                    const int8_t *a = A.q + size_t(m0 + i) * K + size_t(b) * 32;
                    int isum = 0;
                    for (int j = 0; j < 32; ++j)
                        isum += int(w[j]) * a[j];
                    // Same block formula as quantTile: (integer dot - off × sq) × d × activation
                    // d, plus m × sd for types with a minimum.
                    acc[i] = std::fma(float(isum - off * A.sq[ab]), d * A.d[ab], acc[i]);
                    if (withMin)
                        acc[i] = std::fma(mn, A.sd[ab], acc[i]);
                }
            }
#endif
            // Bias is indexed by the absolute weight row n, so it must cover columns up to n1.
            for (int i = 0; i < mc; ++i) {
                float x = acc[i];
                if (bias)
                    x += bias[n];
                float &c = C[size_t(m0 + i) * ldc + size_t(n)];
                if (accumulate)
                    x += c;
                c = x;
            }
        }
    }
}

// ---------------------------------------------------------------- element-wise
void roundToHalf(const float *x, float *y, size_t n)
{
    size_t i = 0;
    // Whole vectors go through the vector half round trip; the tail elements use the scalar
    // roundToFp16.
    for (; i + L <= n; i += L)
        vstore(y + i, vround_half(vload(x + i)));
    for (; i < n; ++i)
        y[i] = roundToFp16(x[i]);
}

void toHalf(const float *x, uint16_t *y, size_t n)
{
    size_t i = 0;
    for (; i + L <= n; i += L)
        vstore_half(y + i, vload(x + i));
    for (; i < n; ++i)
        y[i] = fp32ToFp16(x[i]);
}

// 8-bit blocks: scale amax/127 (kept at half precision), values rounded to nearest.
void quantizeRow(const float *x, int K, int8_t *q, float *d, int32_t *sq, float *sd)
{
    for (int b = 0; b < K / 32; ++b) {
        const float *xb = x + b * 32;
        float amax = 0;
        for (int j = 0; j < 32; ++j)
            amax = std::max(amax, std::fabs(xb[j]));
        // Maps the largest magnitude to ±127. For example, amax = 2.54 gives scale 0.02, so x =
        // 1.0 becomes 50.
        const float scale = amax / 127.0f;
        // An all-zero block has scale 0. inv is then 0, every value is 0, and the sum is 0, with
        // no division by zero.
        const float inv = scale != 0.0f ? 1.0f / scale : 0.0f;
        int sum = 0;
        for (int j = 0; j < 32; ++j) {
            // nearbyint uses the current rounding mode, which is round-to-nearest-even unless
            // changed. |x| × inv never exceeds 127 here.
            const int v = int(std::nearbyint(xb[j] * inv));
            q[b * 32 + j] = int8_t(v);
            sum += v;
        }
        // The values are computed with the unrounded scale, but the stored scale is the
        // half-precision one that the dot-product kernels multiply by.
        d[b] = roundToFp16(scale);
        sq[b] = sum;
        // sd is only read for weight types with a minimum, where it multiplies the block minimum.
        sd[b] = roundToFp16(scale * float(sum));
    }
}

void gelu(float *x, size_t n)
{
    // The table is indexed by the raw half-precision bit pattern of the input, so it needs one
    // entry per 16-bit value.
    const float *table = geluTable();
    size_t i = 0;
#if defined(__AVX512F__)
    const __m512 hi = _mm512_set1_ps(10.0f), lo = _mm512_set1_ps(-10.0f);
    for (; i + 16 <= n; i += 16) {
        const __m512 v = _mm512_loadu_ps(x + i);
        // Converts each float to half precision and zero-extends the 16 bits into a 32-bit index
        // for the gather.
        const __m512i idx = _mm512_cvtepu16_epi32(_mm512_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
        __m512 g = _mm512_i32gather_ps(idx, table, 4);
        // Inputs of 10 or more pass through unchanged, and inputs of -10 or less become 0. This
        // matches the scalar tail below.
        g = _mm512_mask_mov_ps(g, _mm512_cmp_ps_mask(v, hi, _CMP_GE_OQ), v);
        g = _mm512_mask_mov_ps(g, _mm512_cmp_ps_mask(v, lo, _CMP_LE_OQ), _mm512_setzero_ps());
        _mm512_storeu_ps(x + i, g);
    }
#endif
    for (; i < n; ++i) {
        const float v = x[i];
        x[i] = v >= 10.0f ? v : (v <= -10.0f ? 0.0f : table[fp32ToFp16(v)]);
    }
}

void layerNorm(const float *x, float *y, int n, const float *w, const float *b)
{
    VF acc = vzero();
    int i = 0;
    for (; i + L <= n; i += L)
        acc = vadd(acc, vload(x + i));
    float sum = vsum(acc);
    for (; i < n; ++i)
        sum += x[i];
    // Uses two passes: the mean first, then the variance about that mean. An n of 0 is not
    // handled.
    const float mean = sum / float(n);
    const VF vm = vset(mean);
    acc = vzero();
    for (i = 0; i + L <= n; i += L) {
        const VF t = vsub(vload(x + i), vm);
        acc = vfma(t, t, acc);
    }
    float var = vsum(acc);
    for (; i < n; ++i)
        var += (x[i] - mean) * (x[i] - mean);
    var /= float(n);
    // The epsilon of 1e-5 is added to the population variance before the square root.
    const float inv = 1.0f / std::sqrt(var + 1e-5f);
    const VF vi = vset(inv);
    for (i = 0; i + L <= n; i += L)
        vstore(y + i, vfma(vmul(vsub(vload(x + i), vm), vi), vload(w + i), vload(b + i)));
    for (; i < n; ++i)
        y[i] = (x[i] - mean) * inv * w[i] + b[i];
}

float maxOf(const float *x, int n)
{
    float m = -std::numeric_limits<float>::infinity();
    int i = 0;
    // The vector loop starts from real data rather than -infinity. For n < L only the scalar loop
    // runs, and n = 0 returns -infinity.
    if (n >= L) {
        VF acc = vload(x);
        for (i = L; i + L <= n; i += L)
            acc = vmax(acc, vload(x + i));
        m = vhmax(acc);
    }
    for (; i < n; ++i)
        m = std::max(m, x[i]);
    return m;
}

float expShifted(float *x, int n, float scale, float max)
{
    // Each element becomes exp(x × scale - max). Callers pass max as the row maximum already
    // multiplied by scale, so every exponent is at most 0 when scale is positive.
    const VF vs = vset(scale), vm = vset(max);
    VF acc = vzero();
    int i = 0;
    for (; i + L <= n; i += L) {
        const VF e = vexp(vsub(vmul(vload(x + i), vs), vm));
        vstore(x + i, e);
        acc = vadd(acc, e);
    }
    float sum = vsum(acc);
    for (; i < n; ++i) {
        // The tail uses std::exp, while full vectors use vexp.
        x[i] = std::exp(x[i] * scale - max);
        sum += x[i];
    }
    return sum;
}

// ---------------------------------------------------------------- attention
void attentionRows(const float *Q, size_t ldq, int q0, int q1, int d, const float *Kt, size_t ldk, int nKeys,
                   const float *V, size_t ldv, float scale, bool halfProbs, float *out, size_t ldo, TileScratch &s)
{
    const int rows = q1 - q0;
    const int keysPadded = int(ldk);
    float *S = s.scores; // rows x keysPadded
    // Scores S = Q · Kt for NR keys at a time. Kt is d × ldk, with keys along each row, and S rows
    // are ldk floats apart.
    for (int n = 0; n < nKeys; n += NR)
        tileRows(d, Q + size_t(q0) * ldq, ldq, rows, Kt + n, ldk, S + n, size_t(keysPadded), std::min(NR, nKeys - n),
                 nullptr, false);
    for (int r = 0; r < rows; ++r) {
        float *row = S + size_t(r) * keysPadded;
        // The softmax is stabilised by subtracting the scaled maximum. Each row is then normalised
        // by the reciprocal of its sum.
        const float mx = maxOf(row, nKeys) * scale;
        const float sum = expShifted(row, nKeys, scale, mx);
        const float inv = 1.0f / sum;
        int i = 0;
        // With halfProbs, each probability is rounded to half precision after normalisation.
        if (halfProbs) {
            for (; i + L <= nKeys; i += L)
                vstore(row + i, vround_half(vmul(vload(row + i), vset(inv))));
            for (; i < nKeys; ++i)
                row[i] = roundToFp16(row[i] * inv);
        } else {
            for (; i + L <= nKeys; i += L)
                vstore(row + i, vmul(vload(row + i), vset(inv)));
            for (; i < nKeys; ++i)
                row[i] *= inv;
        }
        // Columns past nKeys were never written by the score tiles. They are cleared so the whole
        // padded row holds defined values.
        for (i = nKeys; i < keysPadded; ++i)
            row[i] = 0.0f;
    }
    // out rows of d values; V is padded to a whole tile of columns.
    float tmp[kAttentionRows * NR];
    // Output columns are produced NR at a time. tmp holds rows × NR floats, so rows must not
    // exceed kAttentionRows.
    for (int c = 0; c < d; c += NR) {
        const int nc = std::min(NR, d - c);
        // Always computes a full NR-wide tile, reading V columns c..c + NR - 1. Only nc columns
        // are copied out, so the padding in V never reaches out.
        tileRows(nKeys, S, size_t(keysPadded), rows, V + c, ldv, tmp, NR, NR, nullptr, false);
        for (int r = 0; r < rows; ++r)
            std::memcpy(out + size_t(q0 + r) * ldo + c, tmp + r * NR, size_t(nc) * 4);
    }
}

float dotHalf(const float *x, const uint16_t *y, int n)
{
    VF acc = vzero();
    int i = 0;
    for (; i + L <= n; i += L)
        acc = vfma(vload(x + i), vload(y + i), acc);
    float s = vsum(acc);
    for (; i < n; ++i)
        s += x[i] * fp16ToFp32(y[i]);
    return s;
}

void axpyHalf(float a, const uint16_t *x, float *y, int n)
{
    const VF va = vset(a);
    int i = 0;
    for (; i + L <= n; i += L)
        vstore(y + i, vfma(va, vload(x + i), vload(y + i)));
    for (; i < n; ++i)
        y[i] += a * fp16ToFp32(x[i]);
}

// Up to G queries at a time share every key and value load; weights and
// outputs stay in registers across all positions.
template <int G, int DV>
void crossAttentionGroup(const float *q, size_t ldq, int d, const uint16_t *Kt, size_t ldk, int nKeys,
                         const uint16_t *V, float scale, float *out, size_t ldo, float *scores)
{
    // qh holds each query rounded to half precision. Its size DV × L equals d, which
    // crossAttentionFast checks.
    float qh[G][DV * L];
    for (int g = 0; g < G; ++g)
        roundToHalf(q + size_t(g) * ldq, qh[g], size_t(d));
    int t = 0;
    // For each block of L keys, key row j is loaded once and reused by all G queries. This fills L
    // scores per query per pass.
    for (; t + L <= nKeys; t += L) {
        VF acc[G];
        for (int g = 0; g < G; ++g)
            acc[g] = vzero();
        for (int j = 0; j < d; ++j) {
            const VF kv = vload(Kt + size_t(j) * ldk + size_t(t));
            for (int g = 0; g < G; ++g)
                acc[g] = vfma(vset(qh[g][j]), kv, acc[g]);
        }
        for (int g = 0; g < G; ++g)
            vstore(scores + size_t(g) * size_t(nKeys) + size_t(t), acc[g]);
    }
    // Leftover keys are scored with a scalar loop, summing over j in the same order.
    for (; t < nKeys; ++t)
        for (int g = 0; g < G; ++g) {
            float acc = 0;
            for (int j = 0; j < d; ++j)
                acc += qh[g][j] * fp16ToFp32(Kt[size_t(j) * ldk + size_t(t)]);
            scores[size_t(g) * size_t(nKeys) + size_t(t)] = acc;
        }
    // Softmax; the weights meet the values at half precision.
    for (int g = 0; g < G; ++g) {
        float *sc = scores + size_t(g) * size_t(nKeys);
        const float mx = maxOf(sc, nKeys) * scale;
        const float inv = 1.0f / expShifted(sc, nKeys, scale, mx);
        int i = 0;
        for (; i + L <= nKeys; i += L)
            vstore(sc + i, vround_half(vmul(vload(sc + i), vset(inv))));
        for (; i < nKeys; ++i)
            sc[i] = roundToFp16(sc[i] * inv);
    }
    // G × DV output vectors stay in registers for the whole key loop and are stored only once at
    // the end.
    VF o[G][DV];
    for (int g = 0; g < G; ++g)
        for (int v = 0; v < DV; ++v)
            o[g][v] = vzero();
    // V is nKeys rows of d half values. Each row is loaded once per key and scaled by every
    // query's probability.
    for (t = 0; t < nKeys; ++t) {
        VF vv[DV];
        for (int v = 0; v < DV; ++v)
            vv[v] = vload(V + size_t(t) * size_t(d) + size_t(v) * L);
        for (int g = 0; g < G; ++g) {
            const VF p = vset(scores[size_t(g) * size_t(nKeys) + size_t(t)]);
            for (int v = 0; v < DV; ++v)
                o[g][v] = vfma(p, vv[v], o[g][v]);
        }
    }
    for (int g = 0; g < G; ++g)
        for (int v = 0; v < DV; ++v)
            vstore(out + size_t(g) * ldo + size_t(v) * L, o[g][v]);
}

template <int DV>
bool crossAttentionFast(const float *q, size_t ldq, int M, int d, const uint16_t *Kt, size_t ldk, int nKeys,
                        const uint16_t *V, float scale, float *out, size_t ldo, float *scores)
{
    // Only head widths that fill exactly DV vectors take this path. Otherwise the caller tries the
    // next width or falls back to the scalar loop.
    if (d != DV * L)
        return false;
    int m = 0;
    // Queries go in groups of 4 and then singly. scores must hold 4 × nKeys floats because each
    // group writes G rows of nKeys.
    for (; m + 4 <= M; m += 4)
        crossAttentionGroup<4, DV>(q + size_t(m) * ldq, ldq, d, Kt, ldk, nKeys, V, scale, out + size_t(m) * ldo, ldo,
                                   scores);
    for (; m < M; ++m)
        crossAttentionGroup<1, DV>(q + size_t(m) * ldq, ldq, d, Kt, ldk, nKeys, V, scale, out + size_t(m) * ldo, ldo,
                                   scores);
    return true;
}

void crossAttention(const float *q, size_t ldq, int M, int d, const uint16_t *Kt, size_t ldk, int nKeys,
                    const uint16_t *V, float scale, float *out, size_t ldo, float *scores)
{
    // Every published model has heads of 64; the test models have 16.
    if (crossAttentionFast<64 / L>(q, ldq, M, d, Kt, ldk, nKeys, V, scale, out, ldo, scores)
        || crossAttentionFast<(16 + L - 1) / L>(q, ldq, M, d, Kt, ldk, nKeys, V, scale, out, ldo, scores))
        return;
    // The general path handles any width up to 256, the size of qm, one query at a time.
    for (int m = 0; m < M; ++m) {
        float *sc = scores;
        float qm[256];
        roundToHalf(q + size_t(m) * ldq, qm, size_t(d));
        for (int t = 0; t < nKeys; ++t) {
            float acc = 0;
            for (int j = 0; j < d; ++j)
                acc += qm[j] * fp16ToFp32(Kt[size_t(j) * ldk + size_t(t)]);
            sc[t] = acc;
        }
        const float mx = maxOf(sc, nKeys) * scale;
        const float inv = 1.0f / expShifted(sc, nKeys, scale, mx);
        for (int t = 0; t < nKeys; ++t)
            sc[t] = roundToFp16(sc[t] * inv);
        float *o = out + size_t(m) * ldo;
        for (int j = 0; j < d; ++j)
            o[j] = 0.0f;
        // Accumulates each value row into the output, weighted by its half-rounded probability, in
        // key order.
        for (int t = 0; t < nKeys; ++t)
            axpyHalf(sc[t], V + size_t(t) * d, o, d);
    }
}

// The entries are listed in the order of KernelTable's members. The label names the instruction
// set that this compilation was built for.
const KernelTable table = {
    LQ_ISA_LABEL, gemmTile, gemvRows, roundToHalf, toHalf, quantizeRow, gelu, layerNorm, expShifted, maxOf,
    attentionRows, crossAttention, dotHalf, axpyHalf,
};

// Each instruction-set namespace exports its own table through this function, so a caller can pick
// the table matching the running processor.
const KernelTable *kernelTable() { return &table; }

} // namespace lq::speech::LQ_ISA_NAMESPACE
