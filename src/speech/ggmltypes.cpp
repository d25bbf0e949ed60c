/*
 * Maps GGML type ids to their block geometry and turns rows stored in those types back into
 * floats. typeTraits hands out pointers to fixed per-type records. rowBytes uses those records to
 * size a row. dequantizeRow walks a row block by block, reading each block's half-precision scale
 * (plus the minimum for the _1 types) and writing 32 floats per block.
 */
#include "ggmltypes.h"

namespace lq::speech {

namespace {
// Elements per block, then bytes per block. A q4_0 block is a 2-byte scale plus 16 bytes holding
// 32 four-bit values, which gives 18.
const TypeTraits kF32{"f32", 1, 4};
const TypeTraits kF16{"f16", 1, 2};
const TypeTraits kQ4_0{"q4_0", 32, 18};
const TypeTraits kQ4_1{"q4_1", 32, 20};
const TypeTraits kQ5_0{"q5_0", 32, 22};
const TypeTraits kQ5_1{"q5_1", 32, 24};
const TypeTraits kQ8_0{"q8_0", 32, 34};

// Assembles the four bytes little-endian, so bit j of the result is the fifth bit of element j,
// for j from 0 to 31.
inline uint32_t readQh(const uint8_t qh[4])
{
    return uint32_t(qh[0]) | uint32_t(qh[1]) << 8 | uint32_t(qh[2]) << 16 | uint32_t(qh[3]) << 24;
}
} // namespace

// Ids 4 and 5, like any id not listed, fall to the default and yield nullptr.
const TypeTraits *typeTraits(int32_t id)
{
    switch (id) {
    case 0: return &kF32;
    case 1: return &kF16;
    case 2: return &kQ4_0;
    case 3: return &kQ4_1;
    case 6: return &kQ5_0;
    case 7: return &kQ5_1;
    case 8: return &kQ8_0;
    default: return nullptr;
    }
}

size_t rowBytes(GgmlType t, int64_t n)
{
    const TypeTraits &tr = typeTraits(t);
    // For example, q8_0 with n = 64 gives 2 blocks of 34 bytes, which is 68. n = 40 is not a
    // multiple of 32 and gives 0, as does any negative n.
    if (n < 0 || n % tr.blockElements != 0)
        return 0;
    return size_t(n / tr.blockElements) * size_t(tr.blockBytes);
}

void dequantizeRow(GgmlType t, const void *src, float *dst, int64_t n)
{
    switch (t) {
    case GgmlType::F32:
        std::memcpy(dst, src, size_t(n) * 4);
        return;
    case GgmlType::F16: {
        const uint16_t *s = static_cast<const uint16_t *>(src);
        for (int64_t i = 0; i < n; ++i)
            dst[i] = fp16ToFp32(s[i]);
        return;
    }
    case GgmlType::Q4_0: {
        const BlockQ4_0 *b = static_cast<const BlockQ4_0 *>(src);
        // Each pass consumes one block and moves dst on by 32 floats.
        for (int64_t i = 0; i < n / 32; ++i, dst += 32) {
            const float d = fp16ToFp32(b[i].d);
            for (int j = 0; j < 16; ++j) {
                // Byte j holds element j in its low nibble and element j + 16 in its high nibble.
                // Values 0..15 are centred by subtracting 8, so nibble 3 with d = 0.5 gives -2.5.
                dst[j] = float(int(b[i].qs[j] & 0x0f) - 8) * d;
                dst[j + 16] = float(int(b[i].qs[j] >> 4) - 8) * d;
            }
        }
        return;
    }
    case GgmlType::Q4_1: {
        const BlockQ4_1 *b = static_cast<const BlockQ4_1 *>(src);
        for (int64_t i = 0; i < n / 32; ++i, dst += 32) {
            const float d = fp16ToFp32(b[i].d), m = fp16ToFp32(b[i].m);
            for (int j = 0; j < 16; ++j) {
                // Here the nibbles stay unsigned and are offset by the block minimum m instead of
                // being centred.
                dst[j] = float(b[i].qs[j] & 0x0f) * d + m;
                dst[j + 16] = float(b[i].qs[j] >> 4) * d + m;
            }
        }
        return;
    }
    case GgmlType::Q5_0: {
        const BlockQ5_0 *b = static_cast<const BlockQ5_0 *>(src);
        for (int64_t i = 0; i < n / 32; ++i, dst += 32) {
            const float d = fp16ToFp32(b[i].d);
            const uint32_t qh = readQh(b[i].qh);
            for (int j = 0; j < 16; ++j) {
                // The fifth bit of element j is bit j of qh, and that of element j + 16 is bit j +
                // 16. The 5-bit value is centred by subtracting 16, so nibble 3 with its qh bit
                // set gives (19 - 16) * d.
                const int lo = (b[i].qs[j] & 0x0f) | int((qh >> j) & 1) << 4;
                const int hi = (b[i].qs[j] >> 4) | int((qh >> (j + 16)) & 1) << 4;
                dst[j] = float(lo - 16) * d;
                dst[j + 16] = float(hi - 16) * d;
            }
        }
        return;
    }
    case GgmlType::Q5_1: {
        const BlockQ5_1 *b = static_cast<const BlockQ5_1 *>(src);
        for (int64_t i = 0; i < n / 32; ++i, dst += 32) {
            const float d = fp16ToFp32(b[i].d), m = fp16ToFp32(b[i].m);
            const uint32_t qh = readQh(b[i].qh);
            for (int j = 0; j < 16; ++j) {
                const int lo = (b[i].qs[j] & 0x0f) | int((qh >> j) & 1) << 4;
                const int hi = (b[i].qs[j] >> 4) | int((qh >> (j + 16)) & 1) << 4;
                // As with Q4_1, the 5-bit values stay unsigned and are shifted by m.
                dst[j] = float(lo) * d + m;
                dst[j + 16] = float(hi) * d + m;
            }
        }
        return;
    }
    case GgmlType::Q8_0: {
        const BlockQ8_0 *b = static_cast<const BlockQ8_0 *>(src);
        for (int64_t i = 0; i < n / 32; ++i, dst += 32) {
            // Q8_0 values are signed bytes that are already centred, so only the scale is applied.
            const float d = fp16ToFp32(b[i].d);
            for (int j = 0; j < 32; ++j)
                dst[j] = float(b[i].qs[j]) * d;
        }
        return;
    }
    }
}

} // namespace lq::speech
