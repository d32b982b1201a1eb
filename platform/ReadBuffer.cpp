#include "platform/ReadBuffer.h"

#include <sys/mman.h>

#include <new>

namespace {

constexpr size_t kLargePage = 2u << 20;
constexpr size_t kPage = 4096;

} // namespace

ReadBuffer::ReadBuffer(size_t bytes)
{
    // A buffer smaller than a large page stays small: rounded up and touched,
    // it would cost the clearing of a whole large page, a small source's
    // window many times over.
    const bool large = bytes >= kLargePage;
    const size_t unit = large ? kLargePage : kPage;
    const size_t rounded = (bytes + unit - 1) / unit * unit;
    void* p = rounded ? std::aligned_alloc(unit, rounded) : nullptr;
    if (rounded && !p)
        throw std::bad_alloc();
    // Advice only: without large pages the buffer works the same.
    if (p && large)
        ::madvise(p, rounded, MADV_HUGEPAGE);
    m_bytes.reset(static_cast<quint8*>(p));
    m_size = bytes;
}
