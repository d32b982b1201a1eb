/*
 * Writes and reads the leading frame of a scan file: a header, a stored drive record and a source
 * area, the first and last padded to whole sectors. A header is filled first, then WriteFrame
 * sends it through a Writer; ReadFrame takes the same layout back through a Reader and works out
 * the sector size on the way. Both wrappers report failure by return value or a kept flag, and
 * lengths are checked against the file before reading. Small helpers convert entry locations,
 * cluster sizes and names for the stored records.
 */
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDateTime>
#include <QLocale>

#include <limits>

namespace ScanFile {

namespace {

// Both sizes count the terminating zero: 45 characters plus one here, 36 plus one below. A change
// to either text must change its size too, and files written with the old text will no longer be
// identified.
constexpr int kIdTextBytes1 = 46;
constexpr int kIdTextBytes2 = 37;
constexpr int kDateUnits = 32;
constexpr int kSourceNameOffset = 64;
constexpr int kSourceNameBytes = 520;

quint32 DriveU32(const unsigned char* drive, int off)
{
    // Copied bytewise because the offset need not be aligned; the caller keeps off + 4 inside the
    // record.
    quint32 v;
    std::memcpy(&v, drive + off, 4);
    return qFromLittleEndian(v);
}

// Copies a UTF-16 field of the drive record, no more than either field holds.
void CopyUtf16(unsigned char* to, quint32 toBytes, const unsigned char* from, quint32 fromBytes, quint32 length)
{
    // Clearing the low bit keeps whole UTF-16 units: a length of 7 copies 6 bytes. The rest of the
    // destination stays zero.
    const quint32 n = qMin(qMin(toBytes, fromBytes), length) & ~1u;
    std::memset(to, 0, toBytes);
    std::memcpy(to, from, n);
}

} // namespace

const char* IdentText1() { return "Corvane Bramkin - Best Data Recovery Software"; }
const char* IdentText2() { return "(C) Corvane Information Sysytems Ltd"; }

bool Header::Identified() const
{
    // Compared as zero-terminated strings: the terminating zero is part of the check.
    return std::memcmp(b + kIdTextOffset1, IdentText1(), kIdTextBytes1) == 0
        && std::memcmp(b + kIdTextOffset2, IdentText2(), kIdTextBytes2) == 0;
}

QString Header::SourcePath() const
{
    // Byte 91 selects the name, and each name has its own byte length, at 280 or 276.
    if (U8(91) == 1)
        return GetUtf16Field(b + kDisplayNameOffset, kNameFieldBytes, U32(280));
    return GetUtf16Field(b + kDeviceNameOffset, kNameFieldBytes, U32(276));
}

void SetDeviceName(Header* header, const QString& devicePath)
{
    // The field is cut by UTF-16 units but its length is recorded in bytes, so a 4-unit name
    // stores 8. A name that fills the field has no terminating zero; readers depend on the length.
    const QString name = devicePath.left(kNameFieldBytes / 2);
    std::memset(header->b + kDeviceNameOffset, 0, kNameFieldBytes);
    std::memcpy(header->b + kDeviceNameOffset, name.utf16(), size_t(name.size()) * 2);
    header->Set32(276, quint32(name.size()) * 2);
}

bool AnnouncesFoundNodes(const Header& header)
{
    return header.U32(268) != 0 || header.U32(272) != 0;
}

bool Writer::Open(const QString& path)
{
    m_file.setFileName(path);
    m_ok = m_file.open(QIODevice::ReadWrite | QIODevice::Truncate);
    return m_ok;
}

void Writer::Write(const void* data, qint64 bytes)
{
    // The first failed or short write clears m_ok and later writes do nothing, so callers can
    // write a whole run and check only Finish.
    if (m_ok && bytes > 0)
        m_ok = m_file.write(static_cast<const char*>(data), bytes) == bytes;
}

void Writer::WriteZeros(qint64 bytes)
{
    static const char zeros[4096] = {};
    while (m_ok && bytes > 0) {
        const qint64 n = qMin<qint64>(bytes, sizeof zeros);
        Write(zeros, n);
        bytes -= n;
    }
}

bool Writer::Finish()
{
    if (!m_file.isOpen())
        return false;
    // Buffered data may fail only when it reaches the disk, so success is known after the flush
    // and the close, not after the last Write.
    if (m_ok)
        m_ok = m_file.flush();
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        m_ok = false;
    return m_ok;
}

bool Reader::Open(const QString& path)
{
    m_file.setFileName(path);
    return m_file.open(QIODevice::ReadOnly);
}

bool Reader::Read(void* data, qint64 bytes)
{
    // Refused before reading, which leaves the position where it was.
    if (bytes < 0 || bytes > Remaining())
        return false;
    return m_file.read(static_cast<char*>(data), bytes) == bytes;
}

bool Reader::Seek(qint64 pos)
{
    // The end of the file itself is a valid position; anything beyond is refused here, since QFile
    // can seek past the end.
    return pos >= 0 && m_file.isOpen() && pos <= m_file.size() && m_file.seek(pos);
}

bool Reader::Skip(qint64 bytes)
{
    if (bytes < 0 || bytes > Remaining())
        return false;
    return m_file.seek(m_file.pos() + bytes);
}

qint64 Reader::Remaining() const
{
    return m_file.isOpen() ? m_file.size() - m_file.pos() : 0;
}

bool Reader::Holds(quint64 count, quint64 recordBytes) const
{
    const qint64 left = Remaining();
    if (left < 0)
        return false;
    // Dividing first avoids a wrapped product: 2^61 records of 8 bytes would multiply to 0 and
    // appear to fit.
    if (recordBytes && count > std::numeric_limits<quint64>::max() / recordBytes)
        return false;
    return count * recordBytes <= quint64(left);
}

bool ReadFrame(Reader& in, Frame* frame)
{
    if (!in.Read(frame->header.b, kHeaderBytes) || !frame->header.Identified())
        return false;
    // The file does not say its sector size: the source area's kind byte must
    // fall where that size puts it.
    for (quint32 s : kSectorSizes) {
        // Each candidate size overwrites drive and source, so their contents count only when true
        // is returned. The first size in kSectorSizes that matches wins.
        const qint64 driveAt = qint64(kHeaderSectors) * s;
        if (!in.Seek(driveAt) || !in.Read(frame->drive, kDriveBytes) || !in.Read(frame->source, kSourceBytes))
            continue;
        if (frame->source[kSourceKindOffset] != kKindScanFile)
            continue;
        frame->sectorSize = s;
        // Leaves the reader just after the padded source area, ready for what follows the frame.
        return in.Seek(driveAt + kDriveBytes + qint64(kSourceSectors) * s);
    }
    return false;
}

void FillCommonHeader(Header* h, const Drive& drive, quint8 code)
{
    GlobalApp& app = App();
    h->Set32(36, app.dwFileCount + app.dwScanCountB);
    h->Set8(84, code);
    h->Set8(85, 1);
    h->Set8(93, drive.bRebuiltBootData);
    h->Set64(kHfsStartOffset, HfsStartSector(drive));
    // Quick scan takes precedence when both flags are set.
    h->Set8(97, app.bQuickScan ? 1 : app.bDeepScan ? 2 : 0);
    if (code != kHfs)
        h->Set64(166, app.qwFoundSize);
    // Offsets 2512 and 2516 count from the StoredDrive base, so the cast goes through it rather
    // than straight from Drive.
    const unsigned char* d = reinterpret_cast<const unsigned char*>(static_cast<const StoredDrive*>(&drive));
    const quint32 deviceBytes = qMin<quint32>(DriveU32(d, 2516), kNameFieldBytes);
    const quint32 nameBytes = qMin<quint32>(DriveU32(d, 2512), kNameFieldBytes);
    h->Set32(276, deviceBytes);
    h->Set32(280, nameBytes);
    CopyUtf16(h->b + kDeviceNameOffset, kNameFieldBytes, drive.DevicePath, sizeof drive.DevicePath, deviceBytes);
    CopyUtf16(h->b + kDisplayNameOffset, kNameFieldBytes, drive.DisplayName, sizeof drive.DisplayName, nameBytes);
    std::memcpy(h->b + kIdTextOffset1, IdentText1(), kIdTextBytes1);
    std::memcpy(h->b + kIdTextOffset2, IdentText2(), kIdTextBytes2);
}

void WriteFrame(Writer& out, const Header& header, const Drive& drive, const QString& dateText, quint32 sectorSize)
{
    out.Write(header.b, kHeaderBytes);
    // Padding puts the drive record at kHeaderSectors * sectorSize, the place ReadFrame probes;
    // sectorSize must therefore be one of kSectorSizes.
    out.WriteZeros(qint64(kHeaderSectors) * sectorSize - kHeaderBytes);

    StoredDrive stored;
    std::memcpy(static_cast<void*>(&stored), static_cast<const StoredDrive*>(&drive), sizeof stored);
    // Pointer values mean nothing in another process; they are cleared in a copy, so the live
    // drive keeps its own.
    stored.ClearPointerSlots();
    out.Write(&stored, sizeof stored);

    unsigned char source[kSourceBytes] = {};
    // 32 units take 64 bytes, ending exactly where the source name begins.
    const QString date = dateText.left(kDateUnits);
    std::memcpy(source, date.utf16(), size_t(date.size()) * 2);
    const quint32 nameBytes = DriveU32(reinterpret_cast<const unsigned char*>(&stored), 2512);
    CopyUtf16(source + kSourceNameOffset, kSourceNameBytes, drive.DisplayName, sizeof drive.DisplayName, nameBytes);
    source[kSourceKindOffset] = kKindScanFile;
    out.Write(source, kSourceBytes);
    out.WriteZeros(qint64(kSourceSectors) * sectorSize - kSourceBytes);
}

QString DateText()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    // Month and day are not zero-padded, and the day name follows the user's locale, so this is
    // text for display rather than for parsing.
    return QStringLiteral("%1-%2-%3 %4 %5")
        .arg(d.year()).arg(d.month()).arg(d.day())
        .arg(QLocale().dayName(d.dayOfWeek(), QLocale::ShortFormat), now.time().toString(QStringLiteral("hh:mm:ss")));
}

void StoreEntryLocation(StoredNTDIR* record, const CarvedLocation& carved)
{
    // The location is replaced in place only if Unit succeeds; otherwise the record keeps its byte
    // position.
    quint64 unit = 0;
    if (carved.Holds(*record) && carved.Unit(record->llLocation, &unit))
        record->llLocation = qint64(unit);
}

void LoadEntryLocation(StoredNTDIR* record, const CarvedLocation& carved)
{
    if (carved.Holds(*record))
        record->llLocation = carved.Bytes(quint64(record->llLocation));
}

quint16 NtfsClusterSectors(quint32 stored)
{
    // Accepts powers of two up to 256: 8 & 7 is 0, so 8 is kept, while 6 & 5 is 4, so 6 becomes 1.
    // Zero also gives 1, so the result can be used as a divisor.
    return stored != 0 && stored <= 256 && (stored & (stored - 1)) == 0 ? quint16(stored) : 1;
}

quint32 WideLength(const char16_t* name)
{
    // A null name counts as empty, and the limit is tested before name[n] is read, so an
    // unterminated name stops at kMaxNameUnits.
    quint32 n = 0;
    while (name && n < kMaxNameUnits && name[n])
        ++n;
    return n;
}

} // namespace ScanFile
