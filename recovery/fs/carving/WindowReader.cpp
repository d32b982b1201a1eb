#include "recovery/fs/carving/WindowReader.h"

#include "platform/RawDevice.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

WindowReader::WindowReader(quint32 sectorSize, quint32 windowBytes)
    : m_sectorSize(sectorSize ? sectorSize : 512),
      m_windowBytes(std::clamp<quint32>(windowBytes, 1u << 20, kMaxRangeBytes))
{
}

WindowReader::~WindowReader()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
}

bool WindowReader::Open(const QString& path)
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_windowLength = 0;
    m_windowAtEnd = false;
    m_fd = OpenRawDevice(path);
    m_ownsFd = m_fd >= 0;
    if (m_fd < 0)
        m_lastError = errno;
    return m_fd >= 0;
}

void WindowReader::Attach(int fd)
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_ownsFd = false;
    m_windowLength = 0;
    m_windowAtEnd = false;
}

bool WindowReader::Fill(quint64 start, quint64 length)
{
    if (m_windowCapacity < length) {
        m_window.reset(new quint8[length]);
        m_windowCapacity = length;
    }
    m_windowStart = start;
    m_windowLength = 0;
    m_windowAtEnd = false;
    while (m_windowLength < length) {
        const ssize_t n = ::pread(m_fd, m_window.get() + m_windowLength, length - m_windowLength,
                                  static_cast<off_t>(start + m_windowLength));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_lastError = errno;
            return false;
        }
        if (n == 0) {
            m_windowAtEnd = true;
            break;
        }
        m_windowLength += static_cast<quint64>(n);
    }
    return true;
}

const quint8* WindowReader::View(quint64 offset, quint32 bytes, quint32* got)
{
    *got = 0;
    bytes = std::min(bytes, kMaxRangeBytes);
    if (m_fd < 0 || bytes == 0 || offset > static_cast<quint64>(INT64_MAX) - kMaxRangeBytes)
        return nullptr;
    const quint64 end = offset + bytes;
    const quint64 windowEnd = m_windowStart + m_windowLength;
    // Past the known end of the source a refill gives nothing and would only lose the window.
    if (m_windowAtEnd && offset >= windowEnd && offset >= m_windowStart)
        return nullptr;
    // A window cut short by the end of the source already holds all there is.
    const bool inWindow = offset >= m_windowStart && (end <= windowEnd || (m_windowAtEnd && offset < windowEnd));
    if (!inWindow) {
        const quint64 start = offset - offset % m_sectorSize;
        const quint64 needed = end - start;
        const quint64 rounded = (needed + m_sectorSize - 1) / m_sectorSize * m_sectorSize;
        if (!Fill(start, std::max<quint64>(m_windowBytes, rounded))) {
            // A bad stretch inside a large window must not hide a readable range.
            if (!Fill(start, rounded)) {
                ++m_readErrors;
                m_windowLength = 0;
                return nullptr;
            }
        }
    }
    if (offset >= m_windowStart + m_windowLength)
        return nullptr;
    *got = static_cast<quint32>(std::min<quint64>(bytes, m_windowStart + m_windowLength - offset));
    return m_window.get() + (offset - m_windowStart);
}

quint32 WindowReader::Read(quint64 offset, void* out, quint32 bytes)
{
    quint32 got = 0;
    const quint8* data = View(offset, bytes, &got);
    if (got)
        std::memcpy(out, data, got);
    return got;
}
