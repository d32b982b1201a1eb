#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <zlib.h>

#include <vector>

#include <QtEndian>

#include <algorithm>
#include <cstring>

RawFileSys::RawFileSys(WindowReader& source, const std::atomic<quint8>& stopFlag)
    : m_source(source), m_stop(stopFlag)
{
    Reset();
}

void RawFileSys::Reset()
{
    strCarvedTitle.clear();
    strCarvedExtension.clear();
    bWordDocument = bPowerPointDocument = bExcelDocument = 0;
    bNoOfficePart = bOle2OfficeKind = bOpenXmlOfficeKind = 0;
    bPostScriptComment = bIllustratorPdf = 0;
    m_PdfLength = 0;
}

QString RawFileSys::TitleStem(const QString& title)
{
    QString stem = title;
    stem.replace(QLatin1Char('\\'), QLatin1Char('-'))
        .replace(QLatin1Char('/'), QLatin1Char('-'))
        .replace(QLatin1Char(':'), QLatin1Char('-'));
    return stem;
}

quint32 RawFileSys::ReadUInt32(const void* bytes, int bigEndian)
{
    return bigEndian == 1 ? qFromBigEndian<quint32>(bytes) : qFromLittleEndian<quint32>(bytes);
}

qint32 RawFileSys::ReadUInt16(const void* bytes, int bigEndian)
{
    const quint16 v = bigEndian == 1 ? qFromBigEndian<quint16>(bytes) : qFromLittleEndian<quint16>(bytes);
    return static_cast<qint16>(v);
}

bool RawFileSys::SetAverageSize(tagNTDIR* entry, quint32 sizeKB)
{
    entry->llSize = static_cast<quint64>(sizeKB) * 1024;
    entry->dwImage1Offset = 0;
    entry->dwImage1Length = static_cast<quint32>(entry->llSize);
    return true;
}

// Binary headers hold counts, sizes and flags whose high bytes are zero, so a
// real one shows several zero bytes among its first fields; random bytes show
// one in 256.
bool RawFileSys::CheckBinaryHeader(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB)
{
    constexpr quint32 kSignature = 3;
    constexpr quint32 kFields = 64;
    constexpr int kMinZeros = 8;
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    quint32 got = 0;
    const quint8* h = FileBytes(sector, 0, kSignature + kFields, &got);
    if (!h || got < kSignature + kFields)
        return false;
    if (std::count(h + kSignature, h + kSignature + kFields, 0) < kMinZeros)
        return false;
    return SetAverageSize(entry, static_cast<quint32>(averageSizeKB));
}

QString RawFileSys::FormatDuration(quint32 seconds)
{
    if (seconds == 0)
        return QString();
    const auto two = [](quint32 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds % 3600 / 60) + QLatin1Char(':') +
           two(seconds % 60);
}

quint32 RawFileSys::SectorSize() const
{
    return m_source.SectorSize();
}

quint64 RawFileSys::BytesFrom(quint64 sector) const
{
    const quint64 held = m_source.HeldBytes();
    if (held == 0)
        return ~quint64(0);
    const quint64 start = sector * m_source.SectorSize();
    return held > start ? held - start : 0;
}

const quint8* RawFileSys::FileBytes(quint64 sector, quint64 pos, quint32 bytes, quint32* got)
{
    *got = 0;
    quint64 start = 0;
    quint64 offset = 0;
    if (__builtin_mul_overflow(sector, static_cast<quint64>(SectorSize()), &start) ||
        __builtin_add_overflow(start, pos, &offset))
        return nullptr;
    return m_source.View(offset, bytes, got);
}

quint64 RawFileSys::InflatedEnd(quint64 sector, quint64 pos, quint64 inflatedBytes)
{
    constexpr quint32 kChunk = 1u << 20;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return 0;
    std::vector<quint8> out(kChunk);
    quint64 consumed = 0;
    int result = Z_OK;
    while (result == Z_OK && !Stopped() && z.total_out <= inflatedBytes) {
        quint32 got = 0;
        const quint8* in = FileBytes(sector, pos + consumed, kChunk, &got);
        if (!in || got == 0)
            break;
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = got;
        do {
            z.next_out = out.data();
            z.avail_out = kChunk;
            result = inflate(&z, Z_NO_FLUSH);
        } while (result == Z_OK && z.avail_in != 0 && z.total_out <= inflatedBytes);
        consumed += got - z.avail_in;
    }
    const bool whole = result == Z_STREAM_END && z.total_out == inflatedBytes;
    inflateEnd(&z);
    return whole ? consumed : 0;
}

bool RawFileSys::EndsInSource(quint64 sector, quint64 length)
{
    quint32 got = 0;
    return length != 0 && FileBytes(sector, length - 1, 1, &got) && got == 1;
}

void RawFileSys::AppendDimensions(quint64 width, quint64 height, quint64 sector)
{
    if (width != 0 && height != 0 && width <= 9999 && height <= 9999) {
        if (!strCarvedTitle.isEmpty())
            strCarvedTitle += QLatin1Char('-');
        strCarvedTitle += QString::number(width) + QLatin1Char('x') + QString::number(height);
    }
    if (!strCarvedTitle.isEmpty())
        strCarvedTitle += QLatin1Char('-') + QString::number(sector);
}

QString RawFileSys::TextUpToNul(const quint8* bytes, quint32 n)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes),
                               static_cast<int>(strnlen(reinterpret_cast<const char*>(bytes), n)));
}

void RawFileSys::AppendSector(quint64 sector)
{
    if (!strCarvedTitle.isEmpty())
        strCarvedTitle += QLatin1Char('-') + QString::number(sector);
}

// A found date goes into the name in brackets, colons made dashes, and its
// digits into the entry for sorting by date.
void RawFileSys::ApplyDate(QString* name, const QString& date, tagNTDIR* entry)
{
    *name += QLatin1Char('(') + date + QLatin1Char(')');
    name->replace(QLatin1Char(':'), QLatin1Char('-'));
    char* digits = reinterpret_cast<char*>(entry->reserved106);
    std::memset(digits, 0, 32);
    int n = 0;
    for (int i = 0; i < std::min(32, static_cast<int>(date.size())); ++i) {
        const QChar c = date[i];
        if (c != QLatin1Char(':') && c != QLatin1Char(' ') && c != QLatin1Char('-'))
            digits[n++] = c.toLatin1();
    }
}

const quint8* CarvedFile::At(quint64 pos, quint32 n)
{
    constexpr quint32 kChunk = 64u << 10;
    const quint64 held = static_cast<quint64>(m_bytes.size());
    if (pos < m_start || pos + n > m_start + held) {
        quint32 got = 0;
        const quint8* data = m_raw.FileBytes(m_sector, pos, std::max(n, kChunk), &got);
        m_bytes = QByteArray(reinterpret_cast<const char*>(data), got);
        m_start = pos;
    }
    if (pos + n > m_start + static_cast<quint64>(m_bytes.size()))
        return nullptr;
    return reinterpret_cast<const quint8*>(m_bytes.constData()) + (pos - m_start);
}

void ClearCarvedEntry(tagNTDIR* entry)
{
    std::memset(static_cast<StoredNTDIR*>(entry), 0, sizeof(StoredNTDIR));
}
