/*
 * Holds the front part of a possible file in memory and reads more only when a question needs it.
 * Accessors ask Hold for the bytes they touch, and it appends to m_bytes, so index p there is
 * position p of the window. A search looks through what is held before it reads on, which keeps an
 * early hit cheap. The buffer is borrowed from the RawFileSys and handed back at the end, so that
 * object must outlive the window.
 */
#include "recovery/engine/fs/carving/CarvedWindow.h"

#include "recovery/engine/fs/carving/RawFileSys.h"

#include <algorithm>
#include <cstring>

namespace {

// A large window's first read; each later one doubles what is held.
constexpr quint64 kFirstRead = 256u << 10;

} // namespace

CarvedWindow::CarvedWindow(RawFileSys& raw, quint64 sector, quint64 offset, quint64 size, quint64 readBytes)
    : m_raw(raw), m_sector(sector)
{
    const quint32 sectorSize = raw.SectorSize();
    // Position 0 is the start of the sector that holds `offset`: with 512-byte sectors, offset
    // 1000 gives base 512.
    m_base = offset - offset % sectorSize;
    m_size = size;
    // The most that will ever be held; readBytes 0 asks for the whole size. Nothing is read yet.
    m_want = std::min<quint64>({readBytes ? readBytes : size, size, kMaxReadBytes});
    if (!raw.m_spareWindows.empty()) {
        m_bytes = std::move(raw.m_spareWindows.back());
        raw.m_spareWindows.pop_back();
    }
}

CarvedWindow::~CarvedWindow()
{
    // Fresh memory costs a page fault per page: the next window reuses this one's.
    if (m_raw.m_spareWindows.size() < RawFileSys::kSpareWindows) {
        // Hold takes the buffer's size as the count of bytes read, so it must go back empty.
        m_bytes.resize(0);
        m_raw.m_spareWindows.push_back(std::move(m_bytes));
    }
}

// Returns all that is held, which can be more or less than `end`. With 1 MiB wanted, Hold(1) reads
// 256 KiB and asking for one byte beyond that grows it to 512 KiB. Once m_ended is set, no later
// call reads again.
quint64 CarvedWindow::Hold(quint64 end) const
{
    end = std::min(end, m_want);
    while (!m_ended && static_cast<quint64>(m_bytes.size()) < end) {
        const quint64 held = static_cast<quint64>(m_bytes.size());
        // Doubling keeps what is read and searched again within twice what is needed.
        const quint64 target = std::min<quint64>(m_want, std::max<quint64>({end, 2 * held, kFirstRead}));
        const quint32 ask = static_cast<quint32>(target - held);
        quint32 got = 0;
        const quint8* data = m_raw.FileBytes(m_sector, m_base + held, ask, &got);
        if (!data || got == 0) {
            m_ended = true;
            break;
        }
        m_bytes.reserve(static_cast<int>(target));
        m_bytes.append(reinterpret_cast<const char*>(data), static_cast<int>(got));
        // A short answer is the source's end or a sector it cannot give: nothing after it is held.
        m_ended = got < ask;
    }
    return static_cast<quint64>(m_bytes.size());
}

quint8 CarvedWindow::At(quint64 pos) const
{
    // Testing pos against m_want first keeps pos + 1 from wrapping; a position not held reads as
    // 0.
    return pos < Hold(pos >= m_want ? m_want : pos + 1) ? static_cast<quint8>(m_bytes[static_cast<int>(pos)]) : 0;
}

bool CarvedWindow::Is(quint64 pos, const char* text, quint32 n) const
{
    const quint64 held = Hold(pos >= m_want ? m_want : pos + n);
    // Subtracting after the pos check cannot wrap, and a text cut off by the end does not match.
    return pos <= held && n <= held - pos && std::memcmp(m_bytes.constData() + pos, text, n) == 0;
}

quint32 CarvedWindow::U32(quint64 pos, int bigEndian) const
{
    // A field running past the end gets zero bytes instead of failing, so callers cannot tell it
    // from real zeros.
    const quint8 b[4] = {At(pos), At(pos + 1), At(pos + 2), At(pos + 3)};
    return RawFileSys::ReadUInt32(b, bigEndian);
}

quint32 CarvedWindow::U16(quint64 pos, int bigEndian) const
{
    const quint8 b[2] = {At(pos), At(pos + 1)};
    return static_cast<quint16>(RawFileSys::ReadUInt16(b, bigEndian));
}

QByteArray CarvedWindow::Mid(quint64 pos, quint32 n) const
{
    const quint64 held = Hold(pos >= m_want ? m_want : pos + n);
    if (pos >= held)
        return QByteArray();
    return m_bytes.mid(static_cast<int>(pos), static_cast<int>(std::min<quint64>(n, held - pos)));
}

qint64 CarvedWindow::FindHeld(const char* text, quint32 n, quint64 from, quint64 to) const
{
    to = std::min(to, static_cast<quint64>(m_bytes.size()));
    if (n == 0 || from >= to || to - from < n)
        return -1;
    const char* begin = m_bytes.constData() + from;
    const char* end = m_bytes.constData() + to;
    const char* hit = std::search(begin, end, text, text + n);
    return hit == end ? -1 : static_cast<qint64>(from + (hit - begin));
}

qint64 CarvedWindow::Find(const char* text, quint32 n, quint64 from, quint64 to) const
{
    return FindFirstOf({text}, {n}, from, to, nullptr);
}

qint64 CarvedWindow::FindFirst(std::initializer_list<const char*> texts, quint64 from, quint64 to,
                               const char** which) const
{
    std::vector<quint32> lengths;
    for (const char* t : texts)
        lengths.push_back(static_cast<quint32>(std::strlen(t)));
    return FindFirstOf(texts, lengths, from, to, which);
}

qint64 CarvedWindow::FindFirstOf(std::initializer_list<const char*> texts, const std::vector<quint32>& lengths,
                                 quint64 from, quint64 to, const char** which) const
{
    const quint64 longest = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
    qint64 best = -1;
    size_t bestIndex = 0;
    quint64 start = from;    // every text has been tried at each position before this
    for (;;) {
        const quint64 held = static_cast<quint64>(m_bytes.size());
        size_t index = 0;
        for (const char* t : texts) {
            const quint32 n = lengths[index];
            // Only a hit before the best so far can win; at the same place, the earlier text.
            const quint64 until = best >= 0 ? std::min<quint64>(to, quint64(best) + n) : to;
            const qint64 at = FindHeld(t, n, start, until);
            if (at >= 0 && (best < 0 || at < best || (at == best && index < bestIndex))) {
                best = at;
                bestIndex = index;
                if (which)
                    *which = t;
            }
            ++index;
        }
        // A longer text may start before the best hit yet run past the held bytes. With lengths 4
        // and 8, 1024 bytes held and a hit at 1020, the longer one could still start at 1018, so
        // more is read before answering.
        if (best >= 0 && quint64(best) + longest <= held)
            return best;
        if (m_ended || held >= std::min(to, m_want))
            return best;
        // Steps back far enough to catch a text straddling the old end: 1024 held and longest 8
        // resume at 1017, as a start at 1016 already fitted. The condition keeps start from moving
        // backwards.
        if (held + 1 > start + longest)
            start = held + 1 - longest;
        Hold(held + 1);
    }
}

// Skips blanks, takes one sign, then digits up to the first other byte; no digits give 0.
// Arithmetic wraps at 32 bits, so "-1" gives 4294967295.
quint32 CarvedWindow::Atoi(quint64 pos, quint32 n) const
{
    quint64 i = pos;
    const quint64 end = pos + n;
    while (i < end && (At(i) == ' ' || (At(i) >= '\t' && At(i) <= '\r')))
        ++i;
    bool negative = false;
    if (i < end && (At(i) == '+' || At(i) == '-'))
        negative = At(i++) == '-';
    quint32 value = 0;
    for (; i < end && At(i) >= '0' && At(i) <= '9'; ++i)
        value = value * 10 + (At(i) - '0');
    return negative ? 0u - value : value;
}

QString CarvedText(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}
