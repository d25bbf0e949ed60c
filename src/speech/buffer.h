// Zero-filled heap storage for large work areas. Pages are only backed by
// memory once touched, so a cache sized for the worst case costs what is used.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace lq::speech {

// Large areas that are written in full soon after allocation: anonymous
// memory backed by huge pages where the system allows, which saves most page
// faults and TLB misses when weights stream through the caches.
void *allocateLarge(size_t bytes);
void freeLarge(void *p, size_t bytes);

template <class T>
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(size_t n) { allocate(n); }
    ~Buffer() { release(); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    // `dense`: the whole area is used at once (huge pages); otherwise pages
    // are only backed once touched.
    void allocate(size_t n, bool dense = false)
    {
        release();
        if (n == 0)
            return;
        if (n > (size_t(-1) / 2) / sizeof(T))
            throw std::bad_alloc();
        // Rounding small areas up to a huge page would cost more memory than it saves time.
        m_dense = dense && n * sizeof(T) >= (size_t(8) << 20);
        m_p = static_cast<T *>(m_dense ? allocateLarge(n * sizeof(T)) : std::calloc(n, sizeof(T)));
        if (!m_p)
            throw std::bad_alloc();
        m_n = n;
    }
    T *data() { return m_p; }
    const T *data() const { return m_p; }
    size_t size() const { return m_n; }
    T &operator[](size_t i) { return m_p[i]; }
    const T &operator[](size_t i) const { return m_p[i]; }

private:
    void release()
    {
        if (m_dense)
            freeLarge(m_p, m_n * sizeof(T));
        else
            std::free(m_p);
        m_p = nullptr;
        m_n = 0;
        m_dense = false;
    }

    T *m_p = nullptr;
    size_t m_n = 0;
    bool m_dense = false;
};

} // namespace lq::speech
