/*
 * Reads TIFF directories out of a carved file through a buffered window of whole sectors. Load
 * fills the window, At turns a file position into a pointer or null, and the field readers build
 * on At, so a position outside the window reads as 0 instead of touching memory. Entry and
 * NextDirectory decode the 12-byte entry layout on top of those readers. CameraTexts gathers
 * maker, model and date from such entries; the maker has to be added before the model, because the
 * model is appended at the length the maker left.
 */
#include "recovery/engine/fs/carving/TiffDirectory.h"

#include "recovery/engine/fs/carving/RawFileSys.h"

#include <algorithm>
#include <cstring>

quint32 TiffTypeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11:
        return 4;
    case 5: case 10: case 12:
        return 8;
    // A size of 0 makes DataSize 0, which the CameraTexts methods treat as no value.
    default:
        return 0;
    }
}

int TiffByteOrder(const quint8* h)
{
    // Compared by length because the mark itself contains a zero byte; the caller must supply at
    // least 4 bytes.
    if (std::memcmp(h, "II\x2A\0", 4) == 0)
        return 0;
    if (std::memcmp(h, "MM\0\x2A", 4) == 0)
        return 1;
    return -1;
}

TiffWindow::TiffWindow(RawFileSys& raw, quint64 firstSector, quint32 sectors, int order)
    : m_raw(raw), m_firstSector(firstSector), m_sectors(sectors), m_order(order)
{
}

bool TiffWindow::Load(quint64 pos, quint32 sectors)
{
    const quint32 sectorSize = m_raw.SectorSize();
    const quint32 want = (sectors ? sectors : m_sectors) * sectorSize;
    m_bytes.assign(want, 0);
    m_start = pos - pos % sectorSize;
    quint32 got = 0;
    const quint8* data = m_raw.FileBytes(m_firstSector, m_start, want, &got);
    if (!data || got == 0) {
        m_bytes.clear();
        return false;
    }
    // The buffer was zeroed above, so a read ending inside a sector leaves zeros up to that
    // sector's end: 700 bytes with 512-byte sectors keep 1024.
    std::memcpy(m_bytes.data(), data, std::min(got, want));
    // Only the sectors the source holds: a window padded past its end made
    // searches walk megabytes of zeros that are on no disk.
    m_bytes.resize(std::min(want, (got + sectorSize - 1) / sectorSize * sectorSize));
    return true;
}

const quint8* TiffWindow::At(quint64 pos, quint64 n) const
{
    // The pointer is good only until the next Load, which refills the buffer.
    return Holds(pos, n) ? m_bytes.data() + (pos - m_start) : nullptr;
}

quint32 TiffWindow::U16(quint64 pos) const
{
    const quint8* b = At(pos, 2);
    return b ? static_cast<quint16>(RawFileSys::ReadUInt16(b, m_order)) : 0;
}

quint32 TiffWindow::U32(quint64 pos) const
{
    const quint8* b = At(pos, 4);
    return b ? RawFileSys::ReadUInt32(b, m_order) : 0;
}

bool TakeOffsetAndLength(const TiffEntry& e, quint16 offsetTag, quint16 lengthTag, quint32* offset, quint32* length,
                         quint64 base)
{
    if (e.tag == offsetTag)
        *offset = static_cast<quint32>(e.value + base);
    if (e.tag != lengthTag)
        return true;
    *length = e.value;
    return false;
}

bool TakeJpeg(const TiffEntry& e, quint32* offset, quint32* length, quint64 base)
{
    return TakeOffsetAndLength(e, TiffTag::JpegOffset, TiffTag::JpegLength, offset, length, base);
}

quint32 TiffWindow::Element(quint64 pos, quint16 type) const
{
    return TiffTypeSize(type) == 2 ? U16(pos) : U32(pos);
}

QByteArray TiffWindow::Text(quint64 pos, quint64 bytes) const
{
    const quint8* b = At(pos, bytes);
    if (!b)
        return QByteArray();
    const auto* c = reinterpret_cast<const char*>(b);
    return QByteArray(c, static_cast<int>(strnlen(c, bytes)));
}

bool TiffWindow::Stopped() const
{
    return m_raw.Stopped();
}

TiffEntry TiffWindow::Entry(quint64 dir, quint32 index) const
{
    TiffEntry e;
    e.pos = dir + 2 + 12ull * index;
    e.tag = static_cast<quint16>(U16(e.pos));
    e.type = static_cast<quint16>(U16(e.pos + 2));
    e.count = U32(e.pos + 4);
    e.value = U32(e.pos + 8);
    // Tells a field that is really 0 from one that read 0 for lying outside the window.
    e.whole = Holds(e.pos, 12);
    return e;
}

quint32 TiffWindow::NextDirectory(quint64 dir, bool* ok) const
{
    const quint64 at = dir + 2 + 12ull * EntryCount(dir);
    *ok = Holds(at, 4);
    return U32(at);
}

void CameraTexts::AddMaker(const TiffWindow& w, const TiffEntry& e)
{
    const quint64 s = e.DataSize();
    if (s == 0 || s >= w.Size())
        return;
    collected = true;
    // With "ABCDE" and its zero, s is 6: five letters are copied, the space replaces the zero, and
    // the model starts at index 6.
    if (s <= sizeof(text)) {
        if (const quint8* b = w.At(e.value, s - 1))
            std::memcpy(text, b, s - 1);
        text[s - 1] = ' ';
    }
    length = static_cast<quint32>(s);
}

void CameraTexts::AddModel(const TiffWindow& w, const TiffEntry& e)
{
    const quint64 s = e.DataSize();
    if (s == 0 || s >= w.Size())
        return;
    collected = true;
    if (length + s > sizeof(text) - 1)
        return;
    if (const quint8* b = w.At(e.value, s))
        std::memcpy(text + length, b, s);
    length += static_cast<quint32>(s);
}

void CameraTexts::SetDate(const TiffWindow& w, const TiffEntry& e)
{
    const quint64 s = e.DataSize();
    if (s == 0 || s >= w.Size())
        return;
    dated = true;
    date = w.Text(e.value, s);
}

QByteArray CameraTexts::Text() const
{
    // A 128-byte maker value puts its space in the last byte and leaves no terminating zero, hence
    // the bounded length.
    return QByteArray(text, static_cast<int>(strnlen(text, sizeof(text))));
}

bool CameraTexts::StartsWith(const char* mark) const
{
    return std::strncmp(text, mark, std::strlen(mark)) == 0;
}
