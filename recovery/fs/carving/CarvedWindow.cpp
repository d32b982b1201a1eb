/*
 * Copies part of a candidate file into memory and offers bounds-checked reads, comparisons,
 * searches and number parsing over it. The constructor does the only device read; everything after
 * works on m_bytes by position, not by file offset. Single bytes beyond the held data read as
 * zero, while comparisons and searches fail there.
 */
#include "recovery/fs/carving/CarvedWindow.h"

#include "recovery/fs/carving/RawFileSys.h"

#include <algorithm>
#include <cstring>

CarvedWindow::CarvedWindow(RawFileSys& raw, quint64 sector, quint64 offset, quint64 size, quint64 readBytes)
{
    const quint32 sectorSize = raw.SectorSize();
    // With 512-byte sectors, offset 1300 gives base 1024, so the requested byte sits at position
    // 276.
    m_base = offset - offset % sectorSize;
    m_size = size;
    // The cap also keeps the later casts to quint32 and int in range.
    const quint64 want = std::min<quint64>({readBytes ? readBytes : size, size, kMaxReadBytes});
    quint32 got = 0;
    const quint8* data = raw.FileBytes(sector, m_base, static_cast<quint32>(want), &got);
    if (data && got)
        m_bytes = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(got));
}

quint8 CarvedWindow::At(quint64 pos) const
{
    return pos < Held() ? static_cast<quint8>(m_bytes[static_cast<int>(pos)]) : 0;
}

bool CarvedWindow::Is(quint64 pos, const char* text, quint32 n) const
{
    // Subtracting from Held() instead of adding pos and n keeps a huge pos from wrapping round and
    // passing the test.
    return pos <= Held() && n <= Held() - pos && std::memcmp(m_bytes.constData() + pos, text, n) == 0;
}

quint32 CarvedWindow::U32(quint64 pos, int bigEndian) const
{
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
    if (pos >= Held())
        return QByteArray();
    return m_bytes.mid(static_cast<int>(pos), static_cast<int>(std::min<quint64>(n, Held() - pos)));
}

qint64 CarvedWindow::Find(const char* text, quint32 n, quint64 from, quint64 to) const
{
    to = std::min(to, Held());
    if (n == 0 || from >= to || to - from < n)
        return -1;
    const char* begin = m_bytes.constData() + from;
    const char* end = m_bytes.constData() + to;
    const char* hit = std::search(begin, end, text, text + n);
    return hit == end ? -1 : static_cast<qint64>(from + (hit - begin));
}

qint64 CarvedWindow::FindFirst(std::initializer_list<const char*> texts, quint64 from, quint64 to,
                               const char** which) const
{
    qint64 best = -1;
    for (const char* t : texts) {
        // With a best hit at 100, a four-byte text is searched up to 104, so it can start no later
        // than 100. A tie keeps the text listed first.
        const quint32 n = static_cast<quint32>(std::strlen(t));
        // Only a hit before the best so far can win.
        const quint64 until = best >= 0 ? std::min<quint64>(to, quint64(best) + n) : to;
        const qint64 at = Find(t, n, from, until);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            if (which)
                *which = t;
        }
    }
    return best;
}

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
    // Digits wrap modulo 2^32 and a minus sign negates the same way: "-12" gives 4294967284. The
    // zero that At returns past the held bytes ends the number.
    for (; i < end && At(i) >= '0' && At(i) <= '9'; ++i)
        value = value * 10 + (At(i) - '0');
    return negative ? 0u - value : value;
}

QString CarvedText(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}
