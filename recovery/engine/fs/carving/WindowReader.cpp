#include "recovery/engine/fs/carving/WindowReader.h"

#include "common/SectorRead.h"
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
    m_bad.clear();
    m_windowAtEnd = false;
    m_fd = OpenRawDevice(path);
    m_ownsFd = m_fd >= 0;
    if (m_fd < 0)
        m_lastError = errno;
    m_sourceBytes = SourceBytes(m_fd);
    return m_fd >= 0;
}

void WindowReader::Attach(int fd)
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_ownsFd = false;
    m_sourceBytes = SourceBytes(fd);
    m_windowLength = 0;
    m_bad.clear();
    m_windowAtEnd = false;
}

qint64 WindowReader::ReadAt(quint64 at, quint64 length)
{
    quint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, m_window.data() + at + done, length - done,
                                  static_cast<off_t>(m_windowStart + at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_lastError = errno;
            return -1;
        }
        if (n == 0)
            break;
        ReportReadSuccess();
        done += static_cast<quint64>(n);
    }
    return static_cast<qint64>(done);
}

void WindowReader::Fill(quint64 start, quint64 length)
{
    if (m_windowCapacity < length) {
        m_window = ReadBuffer(length);
        m_windowCapacity = length;
    }
    m_windowStart = start;
    m_windowAtEnd = false;
    m_bad.clear();
    const qint64 n = ReadAt(0, length);
    if (n < 0) {
        // Reading the window again for every range asked of it would cost hours on a failing disk.
        m_windowLength = length;
        ReadPiece(0, length, std::max<quint64>(m_sectorSize, kPieceBytes / m_sectorSize * m_sectorSize));
        return;
    }
    m_windowLength = static_cast<quint64>(n);
    m_windowAtEnd = m_windowLength < length;
}

bool WindowReader::ReadPiece(quint64 at, quint64 length, quint64 unit)
{
    for (quint64 p = at; p < at + length; p += unit) {
        const quint64 n = std::min(unit, at + length - p);
        const qint64 got = ReadAt(p, n);
        if (got >= 0 && static_cast<quint64>(got) < n) {
            m_windowLength = p + static_cast<quint64>(got);
            m_windowAtEnd = true;
            return false;
        }
        if (got >= 0)
            continue;
        if (unit > m_sectorSize) {
            if (!ReadPiece(p, n, m_sectorSize))
                return false;
            continue;
        }
        MarkBad(p, n);
    }
    return true;
}

void WindowReader::MarkBad(quint64 at, quint64 length)
{
    std::memset(m_window.data() + at, 0, length);
    const quint64 first = m_windowStart + at;
    ReportReadFailure(qint64(first / m_sectorSize), DescriptorProbe(m_fd, m_sectorSize));
    if (!m_bad.empty() && m_bad.back().end == first)
        m_bad.back().end += length;
    else
        m_bad.push_back({first, first + length});
}

void WindowReader::Lend(quint64 start, const quint8* bytes, quint64 length)
{
    m_lent = bytes;
    m_lentStart = start;
    m_lentLength = bytes ? length : 0;
}

const quint8* WindowReader::View(quint64 offset, quint32 bytes, quint32* got)
{
    *got = 0;
    bytes = std::min(bytes, kMaxRangeBytes);
    if (m_fd < 0 || bytes == 0 || offset > static_cast<quint64>(INT64_MAX) - kMaxRangeBytes)
        return nullptr;
    const quint64 end = offset + bytes;
    if (offset >= m_lentStart && end <= m_lentStart + m_lentLength) {
        *got = bytes;
        return m_lent + (offset - m_lentStart);
    }
    quint64 windowEnd = m_windowStart + m_windowLength;
    // Past the known end of the source a refill gives nothing and would only lose the window.
    if (m_windowAtEnd && offset >= windowEnd && offset >= m_windowStart)
        return nullptr;
    // A window cut short by the end of the source already holds all there is.
    const bool inWindow = offset >= m_windowStart && (end <= windowEnd || (m_windowAtEnd && offset < windowEnd));
    if (!inWindow) {
        const quint64 start = offset - offset % m_sectorSize;
        const quint64 needed = end - start;
        const quint64 rounded = (needed + m_sectorSize - 1) / m_sectorSize * m_sectorSize;
        // A range that starts in the loan and runs past it needs only its own bytes: a full window from
        // there would read again most of what is lent, and the next loan holds what follows.
        const bool fromLoan = offset >= m_lentStart && offset < m_lentStart + m_lentLength;
        quint64 length = std::max<quint64>(fromLoan ? kLoanTailBytes : m_windowBytes, rounded);
        // A window ends a sector past the source's end, so that its read comes
        // back short and marks the end: a small source is read into a small buffer.
        if (m_sourceBytes > start) {
            const quint64 rest = (m_sourceBytes - start + m_sectorSize - 1) / m_sectorSize * m_sectorSize;
            length = std::max(rounded, std::min(length, rest + m_sectorSize));
        }
        Fill(start, length);
        windowEnd = m_windowStart + m_windowLength;
    }
    if (offset >= windowEnd)
        return nullptr;
    quint64 valid = std::min<quint64>(bytes, windowEnd - offset);
    const auto bad = std::upper_bound(m_bad.begin(), m_bad.end(), offset,
                                      [](quint64 at, const Span& s) { return at < s.end; });
    if (bad != m_bad.end()) {
        if (bad->first <= offset) {
            ++m_readErrors;
            return nullptr;
        }
        valid = std::min(valid, bad->first - offset);
    }
    *got = static_cast<quint32>(valid);
    return m_window.data() + (offset - m_windowStart);
}

quint32 WindowReader::Read(quint64 offset, void* out, quint32 bytes)
{
    quint32 got = 0;
    const quint8* data = View(offset, bytes, &got);
    if (got)
        std::memcpy(out, data, got);
    return got;
}
