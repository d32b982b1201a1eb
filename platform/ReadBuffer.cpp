#include "platform/ReadBuffer.h"

#include <sys/mman.h>

#include <new>

namespace {

constexpr size_t kLargePage = 2u << 20;

} // namespace

ReadBuffer::ReadBuffer(size_t bytes)
{
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* p = rounded ? std::aligned_alloc(kLargePage, rounded) : nullptr;
    if (rounded && !p)
        throw std::bad_alloc();
    // Advice only: without large pages the buffer works the same.
    if (p)
        ::madvise(p, rounded, MADV_HUGEPAGE);
    m_bytes.reset(static_cast<quint8*>(p));
    m_size = bytes;
}
