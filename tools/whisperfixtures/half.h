// Half-precision conversions of the fixture files (round to nearest even).
#pragma once

#include <cstdint>
#include <cstring>

namespace fixtures {

// Converts a float's bits to IEEE binary16: NaN keeps only a quiet bit, magnitudes from 65520 up
// become infinity, and values below the half normal range become subnormals or zero, all rounded
// to nearest even.
inline uint16_t toHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000;
    const uint32_t absx = x & 0x7fffffff;
    if (absx >= 0x7f800000)
        return uint16_t(sign | 0x7c00 | (absx > 0x7f800000 ? 0x200 : 0));
    // 0x477ff000 is 65520, halfway between the largest half and the next step, and the tie rounds
    // up to infinity.
    if (absx >= 0x477ff000)
        return uint16_t(sign | 0x7c00);
    if (absx < 0x38800000) {
        if (absx < 0x33000000)
            return uint16_t(sign);
        const uint32_t e = absx >> 23;
        const uint32_t m = (absx & 0x7fffff) | 0x800000;
        const uint32_t shift = 126 - e;
        uint32_t r = m >> shift;
        const uint32_t rem = m & ((1u << shift) - 1), halfway = 1u << (shift - 1);
        if (rem > halfway || (rem == halfway && (r & 1)))
            ++r;
        return uint16_t(sign | r);
    }
    // Rebiases the exponent from 127 to 15 and drops 13 mantissa bits; e.g. 1.0f, 0x3f800000,
    // gives 0x3c00, and a rounding carry moves into the exponent.
    uint32_t r = absx - 0x38000000;
    const uint32_t rem = r & 0x1fff;
    r >>= 13;
    if (rem > 0x1000 || (rem == 0x1000 && (r & 1)))
        ++r;
    return uint16_t(sign | r);
}

inline float fromHalf(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exp = (h >> 10) & 0x1f, mant = h & 0x3ff, bits;
    if (exp == 0 && mant == 0) {
        bits = sign;
    } else if (exp == 0) {
        // Subnormal halves are normalised by shifting the mantissa until its hidden bit appears;
        // 0x0001 (2^-24) shifts ten times down to exponent 103.
        exp = 127 - 15 + 1;
        while ((mant & 0x400) == 0) {
            mant <<= 1;
            --exp;
        }
        bits = sign | (exp << 23) | ((mant & 0x3ff) << 13);
    } else if (exp == 0x1f) {
        bits = sign | 0x7f800000 | (mant << 13);
    } else {
        bits = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace fixtures
