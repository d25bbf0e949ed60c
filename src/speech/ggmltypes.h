// Element types of GGML model files: ids, block geometry and the half-precision
// conversions every other part of the engine relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lq::speech {

enum class GgmlType : int32_t {
    F32 = 0,
    F16 = 1,
    Q4_0 = 2,
    Q4_1 = 3,
    Q5_0 = 6,
    Q5_1 = 7,
    Q8_0 = 8,
};

struct TypeTraits {
    const char *name;
    int blockElements; // elements covered by one block
    int blockBytes;    // bytes of one block
};

// nullptr for ids this engine does not know.
const TypeTraits *typeTraits(int32_t id);
inline const TypeTraits &typeTraits(GgmlType t) { return *typeTraits(static_cast<int32_t>(t)); }
inline bool isQuantized(GgmlType t) { return t != GgmlType::F32 && t != GgmlType::F16; }

// Bytes of one row of `n` elements; 0 when `n` is not a whole number of blocks.
size_t rowBytes(GgmlType t, int64_t n);

// Every quantised block starts with the same fields in the same places.
struct BlockQ4_0 { uint16_t d; uint8_t qs[16]; };
struct BlockQ4_1 { uint16_t d; uint16_t m; uint8_t qs[16]; };
struct BlockQ5_0 { uint16_t d; uint8_t qh[4]; uint8_t qs[16]; };
struct BlockQ5_1 { uint16_t d; uint16_t m; uint8_t qh[4]; uint8_t qs[16]; };
struct BlockQ8_0 { uint16_t d; int8_t qs[32]; };
static_assert(sizeof(BlockQ4_0) == 18 && sizeof(BlockQ4_1) == 20 && sizeof(BlockQ5_0) == 22
              && sizeof(BlockQ5_1) == 24 && sizeof(BlockQ8_0) == 34);

inline constexpr int kQuantBlock = 32;

inline float fp16ToFp32(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exp = (h >> 10) & 0x1f;
    uint32_t mant = h & 0x3ff;
    uint32_t bits;
    if (exp == 0) {
        if (mant == 0) {
            bits = sign;
        } else { // subnormal: renormalise
            exp = 127 - 15 + 1;
            while ((mant & 0x400) == 0) {
                mant <<= 1;
                --exp;
            }
            mant &= 0x3ff;
            bits = sign | (exp << 23) | (mant << 13);
        }
    } else if (exp == 0x1f) {
        bits = sign | 0x7f800000 | (mant << 13);
    } else {
        bits = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Round to nearest even, as the hardware conversion does.
inline uint16_t fp32ToFp16(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000;
    const uint32_t absx = x & 0x7fffffff;
    if (absx >= 0x7f800000) // inf or nan
        return uint16_t(sign | 0x7c00 | (absx > 0x7f800000 ? 0x200 : 0));
    if (absx >= 0x477ff000) // rounds to a value above the largest half
        return uint16_t(sign | 0x7c00);
    if (absx < 0x38800000) { // result is subnormal or zero
        if (absx < 0x33000000)
            return uint16_t(sign);
        const uint32_t e = absx >> 23;
        const uint32_t m = (absx & 0x7fffff) | 0x800000;
        const uint32_t shift = 126 - e; // 14..24
        uint32_t r = m >> shift;
        const uint32_t rem = m & ((1u << shift) - 1);
        const uint32_t half = 1u << (shift - 1);
        if (rem > half || (rem == half && (r & 1)))
            ++r;
        return uint16_t(sign | r);
    }
    uint32_t r = absx - 0x38000000; // rebias exponent
    const uint32_t rem = r & 0x1fff;
    r >>= 13;
    if (rem > 0x1000 || (rem == 0x1000 && (r & 1)))
        ++r;
    return uint16_t(sign | r);
}

inline float roundToFp16(float f) { return fp16ToFp32(fp32ToFp16(f)); }

// Dequantises `n` elements (a whole number of blocks for quantised types).
void dequantizeRow(GgmlType t, const void *src, float *dst, int64_t n);

} // namespace lq::speech
