// A fixed set of worker threads that run one parallel loop at a time.
//
// The caller's thread takes part as thread 0. Tasks are handed out in order
// from a shared counter, so which thread runs a task varies from run to run;
// every kernel therefore makes a task compute a fixed part of the output, and
// results do not depend on the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace lq::speech {

class ThreadPool {
public:
    explicit ThreadPool(int n_threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    int size() const { return m_size; }

    // Calls fn(task, thread) for every task in [0, n_tasks) and returns when all are done.
    template <class F>
    void run(int n_tasks, F &&fn)
    {
        if (n_tasks <= 0)
            return;
        using Fn = std::remove_reference_t<F>;
        auto call = [](void *ctx, int task, int thread) { (*static_cast<Fn *>(ctx))(task, thread); };
        dispatch(n_tasks, call, const_cast<void *>(static_cast<const void *>(&fn)));
    }

private:
    using TaskFn = void (*)(void *ctx, int task, int thread);
    void dispatch(int n_tasks, TaskFn fn, void *ctx);
    void workerLoop(int index);
    void drain(int thread);

    int m_size = 1;
    std::vector<std::thread> m_workers;

    // Workers wait on the generation. Tasks are claimed from one word holding
    // the loop's task count (high half) and the next task (low half): the
    // word alone says what is left, so a worker that wakes late claims only
    // tasks of the current loop, and a loop ends when its tasks are done, not
    // when every worker has looked in.
    alignas(64) std::atomic<uint32_t> m_generation{0};
    alignas(64) std::atomic<uint64_t> m_claim{0};
    alignas(64) std::atomic<int> m_done{0};
    TaskFn m_fn = nullptr;
    void *m_ctx = nullptr;
    std::atomic<bool> m_stop{false};
};

} // namespace lq::speech
