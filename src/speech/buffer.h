// Zero-filled heap storage for large work areas. Pages are only backed by
// memory once touched, so a cache sized for the worst case costs what is used.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace lq::speech {

template <class T>
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(size_t n) { allocate(n); }
    ~Buffer() { std::free(m_p); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    Buffer(Buffer &&o) noexcept : m_p(o.m_p), m_n(o.m_n) { o.m_p = nullptr; o.m_n = 0; }

    void allocate(size_t n)
    {
        std::free(m_p);
        m_p = n ? static_cast<T *>(std::calloc(n, sizeof(T))) : nullptr;
        if (n && !m_p)
            throw std::bad_alloc();
        m_n = n;
    }
    T *data() { return m_p; }
    const T *data() const { return m_p; }
    size_t size() const { return m_n; }
    T &operator[](size_t i) { return m_p[i]; }
    const T &operator[](size_t i) const { return m_p[i]; }

private:
    T *m_p = nullptr;
    size_t m_n = 0;
};

} // namespace lq::speech
