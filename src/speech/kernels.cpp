/*
 * Builds the GELU lookup table shared by every kernel set and chooses which kernel set runs. CPU
 * features are probed once and cached. availableKernels lists the usable sets best first. On its
 * first call, kernels() picks the set named by an environment variable if it is available, and
 * otherwise the first one listed. It then returns that same table on every later call.
 */
#include "kernels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace lq::speech {

namespace avx512 { const KernelTable *kernelTable(); }
namespace avx2 { const KernelTable *kernelTable(); }
namespace generic { const KernelTable *kernelTable(); }

const float *geluTable()
{
    // Built once, on first use, and indexed by half-precision bit pattern; all 65536 patterns get
    // an entry.
    static const std::vector<float> t = [] {
        std::vector<float> v(65536);
        for (uint32_t h = 0; h < 65536; ++h) {
            const double x = fp16ToFp32(uint16_t(h));
            const double g = 0.5 * x * (1.0 + std::tanh(0.7978845608028654 * (x + 0.044715 * x * x * x)));
            // Rounding back to half makes each entry a value that half precision can hold.
            v[h] = roundToFp16(float(g));
        }
        return v;
    }();
    return t.data();
}

namespace {

struct CpuFeatures {
    bool avx2 = false;   // with FMA and F16C
    bool avx512 = false; // F, BW, VL, DQ and VNNI
};

CpuFeatures detectCpu()
{
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    // Any missing prerequisite returns with both flags false, which leaves only the generic set.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return f;
    const bool fma = c & (1u << 12), f16c = c & (1u << 29), osxsave = c & (1u << 27), avx = c & (1u << 28);
    if (!osxsave || !avx)
        return f;
    unsigned lo, hi;
    // CPUID bits alone are not enough: xgetbv reports whether the operating system saves the wider
    // register state.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const bool ymmState = (lo & 0x6) == 0x6;
    const bool zmmState = (lo & 0xe6) == 0xe6;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return f;
    const bool avx2 = b & (1u << 5);
    const bool avx512 = (b & (1u << 16)) && (b & (1u << 17)) && (b & (1u << 30)) && (b & (1u << 31))
                        && (c & (1u << 11));
    f.avx2 = ymmState && avx2 && fma && f16c;
    // avx512 is set only when avx2 is, so the list never holds the avx512 set without the avx2 set
    // after it.
    f.avx512 = f.avx2 && zmmState && avx512;
#endif
    return f;
}

} // namespace

int availableKernels(const KernelTable **out, int max)
{
    int n = 0;
    // Probed on the first call only; later calls reuse the result.
    static const CpuFeatures cpu = detectCpu();
    if (n < max && cpu.avx512)
        out[n++] = avx512::kernelTable();
    if (n < max && cpu.avx2)
        out[n++] = avx2::kernelTable();
    // Generic is appended whenever room is left. For example, with max = 3 on an AVX2-only CPU,
    // avx2 and generic are written and 2 is returned.
    if (n < max)
        out[n++] = generic::kernelTable();
    return n;
}

const KernelTable &kernels()
{
    static const KernelTable *chosen = [] {
        const KernelTable *all[3];
        const int n = availableKernels(all, 3);
        // LUMENQUAY_SPEECH_ISA=avx2|generic forces a simpler set (tests, benches).
        if (const char *want = std::getenv("LUMENQUAY_SPEECH_ISA")) {
            // A name that is not in the list falls through to the best available set.
            for (int i = 0; i < n; ++i)
                if (std::strcmp(all[i]->isa, want) == 0)
                    return all[i];
        }
        return all[0];
    }();
    return *chosen;
}

} // namespace lq::speech
