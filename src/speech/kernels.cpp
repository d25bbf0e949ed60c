#include "kernels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lq::speech {

namespace avx512 { const KernelTable *kernelTable(); const float *geluTable(); }
namespace avx2 { const KernelTable *kernelTable(); const float *geluTable(); }
namespace generic { const KernelTable *kernelTable(); const float *geluTable(); }

namespace {

// GELU (tanh form) of every half-precision value, rounded back to half.
const std::vector<float> &sharedGeluTable()
{
    static const std::vector<float> t = [] {
        std::vector<float> v(65536);
        for (uint32_t h = 0; h < 65536; ++h) {
            const double x = fp16ToFp32(uint16_t(h));
            const double g = 0.5 * x * (1.0 + std::tanh(0.7978845608028654 * (x + 0.044715 * x * x * x)));
            v[h] = roundToFp16(float(g));
        }
        return v;
    }();
    return t;
}

bool cpuHas(const char *feature)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (std::strcmp(feature, "avx512") == 0)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
               && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
               && __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("f16c")
               && __builtin_cpu_supports("fma");
    if (std::strcmp(feature, "avx2") == 0)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
#endif
    (void)feature;
    return false;
}

} // namespace

namespace avx512 { const float *geluTable() { return sharedGeluTable().data(); } }
namespace avx2 { const float *geluTable() { return sharedGeluTable().data(); } }
namespace generic { const float *geluTable() { return sharedGeluTable().data(); } }

int availableKernelTables(const KernelTable **out, int max)
{
    int n = 0;
    if (n < max && cpuHas("avx512"))
        out[n++] = avx512::kernelTable();
    if (n < max && cpuHas("avx2"))
        out[n++] = avx2::kernelTable();
    if (n < max)
        out[n++] = generic::kernelTable();
    return n;
}

const KernelTable &kernels()
{
    static const KernelTable *chosen = [] {
        const KernelTable *all[3];
        const int n = availableKernelTables(all, 3);
        // LUMENQUAY_SPEECH_ISA=avx2|generic forces a simpler set (tests, benches).
        if (const char *want = std::getenv("LUMENQUAY_SPEECH_ISA")) {
            for (int i = 0; i < n; ++i)
                if (std::strcmp(all[i]->isa, want) == 0)
                    return all[i];
        }
        return all[0];
    }();
    return *chosen;
}

} // namespace lq::speech
