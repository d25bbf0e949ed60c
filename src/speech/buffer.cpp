/*
 * Maps large zero-filled work areas as private anonymous memory in whole 2 MiB units, asks for
 * huge pages where the system supports them, and unmaps them with the same rounded size.
 */
#include "buffer.h"

#include <sys/mman.h>

namespace lq::speech {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
// Rounds up to the next 2 MiB, so 3 MiB maps 4 MiB; freeLarge must get the original byte count so
// munmap covers the same span.
size_t mappedSize(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
} // namespace

void *allocateLarge(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void *p = mmap(nullptr, mappedSize(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, mappedSize(bytes), MADV_HUGEPAGE);
#endif
    return p; // anonymous memory reads as zeros
}

void freeLarge(void *p, size_t bytes)
{
    if (p)
        munmap(p, mappedSize(bytes));
}

} // namespace lq::speech
