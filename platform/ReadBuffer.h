#pragma once
#include <QtGlobal>

#include <cstddef>
#include <cstdlib>
#include <memory>

// Memory for a large read buffer: not zero-filled, and backed by large pages
// where the system offers them, since on some machines the first touch of
// each small page costs a fault dearer than reading the page's bytes.
class ReadBuffer
{
public:
    ReadBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit ReadBuffer(size_t bytes);

    quint8* data() const { return m_bytes.get(); }
    size_t size() const { return m_size; }

private:
    struct Free {
        void operator()(quint8* p) const { std::free(p); }
    };
    std::unique_ptr<quint8, Free> m_bytes;
    size_t m_size = 0;
};
