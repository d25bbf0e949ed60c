/*
 * Runs one loop at a time. dispatch publishes the function and a claim word, then bumps the
 * generation. The woken workers and the caller all claim task indices in drain, and dispatch
 * returns once the done count equals the task count.
 */
#include "threadpool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LQ_CPU_RELAX() _mm_pause()
#else
#define LQ_CPU_RELAX() ((void)0)
#endif

namespace lq::speech {

namespace {
// Decoding dispatches thousands of short loops per second; workers spin this
// long before they sleep so that a step does not pay for a wake-up each time.
constexpr auto kSpin = std::chrono::microseconds(300);
} // namespace

ThreadPool::ThreadPool(int n_threads) : m_size(n_threads < 1 ? 1 : n_threads)
{
    // A count below 1 becomes 1. The caller counts as one thread, so only m_size - 1 workers are
    // started, indexed from 1.
    m_workers.reserve(size_t(m_size - 1));
    for (int i = 1; i < m_size; ++i)
        m_workers.emplace_back([this, i] { workerLoop(i); });
}

ThreadPool::~ThreadPool()
{
    m_stop.store(true);
    // With zero tasks left, any drain returns at once; the new generation wakes the workers, which
    // then see m_stop and return.
    m_claim.store(0, std::memory_order_release);
    m_generation.fetch_add(1, std::memory_order_release);
    m_generation.notify_all();
    for (std::thread &t : m_workers)
        t.join();
}

void ThreadPool::drain(int thread)
{
    for (;;) {
        uint64_t v = m_claim.load(std::memory_order_acquire);
        int task;
        do {
            // Example: 3 tasks start the word at 3 << 32; claims take low halves 0, 1 and 2, and
            // at 3 the loop returns.
            if (uint32_t(v) >= uint32_t(v >> 32))
                return;
            task = int(uint32_t(v));
        } while (!m_claim.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire));
        // The loop cannot end while this task is unfinished, so its function is still current.
        m_fn(m_ctx, task, thread);
        m_done.fetch_add(1, std::memory_order_acq_rel);
    }
}

void ThreadPool::dispatch(int n_tasks, TaskFn fn, void *ctx)
{
    if (m_size == 1 || n_tasks == 1) {
        for (int i = 0; i < n_tasks; ++i)
            fn(ctx, i, 0);
        return;
    }
    const uint32_t gen = m_generation.load(std::memory_order_relaxed) + 1;
    m_fn = fn;
    m_ctx = ctx;
    m_done.store(0, std::memory_order_relaxed);
    // The claim word is stored with release after m_fn and m_ctx, so a drain that acquires it also
    // sees them.
    m_claim.store(uint64_t(uint32_t(n_tasks)) << 32, std::memory_order_release);
    m_generation.store(gen, std::memory_order_release);
    m_generation.notify_all();
    drain(0);
    // Waiting for every completion, not just every claim, keeps fn alive until no thread still
    // calls it, since run passes it by address.
    while (m_done.load(std::memory_order_acquire) != n_tasks)
        LQ_CPU_RELAX();
}

void ThreadPool::workerLoop(int index)
{
    uint32_t seen = 0;
    for (;;) {
        uint32_t gen = m_generation.load(std::memory_order_acquire);
        if (gen == seen) {
            const auto until = std::chrono::steady_clock::now() + kSpin;
            int spins = 0;
            while ((gen = m_generation.load(std::memory_order_acquire)) == seen) {
                LQ_CPU_RELAX();
                // The clock is read only every 64 spins; after kSpin the worker blocks until the
                // generation differs from seen.
                if (++spins % 64 == 0 && std::chrono::steady_clock::now() > until)
                    m_generation.wait(seen, std::memory_order_acquire);
            }
        }
        seen = gen;
        if (m_stop.load())
            return;
        drain(index);
    }
}

} // namespace lq::speech
