// The scan-file codec: the frame and records every scanner reads and writes.
#pragma once
#include "common/FileSystemCodes.h"
#include "recovery/engine/fs/CarvedLocation.h"

#include <QFile>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <cstring>
#include <vector>

struct Drive;
struct StoredDrive;
struct StoredNTDIR;

// The frame every scan file shares: a header area of 5 sectors, the scanned
// volume's drive record, a source area of 2 sectors, the file-system sections
// and the entry records up to the end. Integers are little-endian (host order
// on every machine the program runs on).
namespace ScanFile {

constexpr quint32 kHeaderBytes = 2246;
constexpr quint32 kHeaderSectors = 5;
constexpr quint32 kDriveBytes = 2678;
constexpr quint32 kSourceBytes = 619;
constexpr quint32 kSourceSectors = 2;
constexpr quint32 kEntryBytes = 330;
constexpr quint32 kMaxNameUnits = 255;
constexpr quint8 kKindScanFile = 11;
constexpr quint8 kKindLostVolumeFile = 12;
constexpr int kSourceKindOffset = 584;
constexpr int kIdTextOffset1 = 284;
constexpr int kIdTextOffset2 = 412;
constexpr int kDeviceNameOffset = 1060;
constexpr int kDisplayNameOffset = 1316;
constexpr int kNameFieldBytes = 256;
// Upper halves of the extents and catalog header sectors, in bytes the
// frame leaves zero: a file without them reads as the low halves alone.
constexpr int kExtentsSectorHighOffset = 174;
constexpr int kCatalogSectorHighOffset = 178;
// exFAT: the volume's own sector size, in which its sections are measured (0: 512),
// and the cluster heap's first sector.
constexpr int kExFatSectorSizeOffset = 186;
constexpr int kExFatHeapOffset = 64;
// FAT: the number of FAT copies (0: 2).
constexpr int kFatCountOffset = 190;
// Where the HFS volume whose nodes another file system's deep scan handed over
// lies on the source, in sectors: its first sector and its length. Both sit in
// bytes the frame leaves zero; a length of 0 (older files) places it at the host.
constexpr int kFoundVolumeStartOffset = 330;
constexpr int kFoundVolumeSectorsOffset = 338;
// The drive record's HFS start sector whole: the record keeps its low 32 bits.
constexpr int kHfsStartOffset = 346;
// HFS: sectors from the scanned range's start to where the volume's blocks
// count from, when a header copy met inside the range said so (0 in older files).
constexpr int kHfsBlockOffsetOffset = 392;
// Its top bit: nothing placed the volume in the range (its blocks count from
// the range's start, unvouched for); older readers take the field as 0.
constexpr quint64 kHfsStartUnknownBit = quint64(1) << 63;
// Sector sizes a reader tries, in order, until the source area's kind byte fits.
constexpr quint32 kSectorSizes[] = {512, 1024, 2048, 4096};

const char* IdentText1();
const char* IdentText2();

// The 2,246-byte header with typed access by offset.
struct Header {
    unsigned char b[kHeaderBytes] = {};

    quint8 U8(int off) const { return b[off]; }
    quint16 U16(int off) const { quint16 v; std::memcpy(&v, b + off, 2); return qFromLittleEndian(v); }
    quint32 U32(int off) const { quint32 v; std::memcpy(&v, b + off, 4); return qFromLittleEndian(v); }
    quint64 U64(int off) const { quint64 v; std::memcpy(&v, b + off, 8); return qFromLittleEndian(v); }
    void Set8(int off, quint8 v) { b[off] = v; }
    void Set16(int off, quint16 v) { v = qToLittleEndian(v); std::memcpy(b + off, &v, 2); }
    void Set32(int off, quint32 v) { v = qToLittleEndian(v); std::memcpy(b + off, &v, 4); }
    void Set64(int off, quint64 v) { v = qToLittleEndian(v); std::memcpy(b + off, &v, 8); }

    bool Identified() const;
    // The source path a restore reads from: the display name for an image, else the device name.
    QString SourcePath() const;
};

// Puts a device name in the header in place of the one it was written with.
void SetDeviceName(Header* header, const QString& devicePath);

// The header counts found catalog and extents nodes (HFS nodes a deep scan
// met, its own or handed over by another file system's).
bool AnnouncesFoundNodes(const Header& header);

// A scan file being written. Every write failure is remembered: a file that
// was cut short is never reported as saved.
class Writer
{
public:
    bool Open(const QString& path);
    void Write(const void* data, qint64 bytes);
    void WriteZeros(qint64 bytes);
    template <class T> void WriteRecord(const T& rec) { Write(&rec, sizeof rec); }
    // Flushes and closes; true only when every write succeeded.
    bool Finish();
    bool Ok() const { return m_ok; }

private:
    QFile m_file;
    bool m_ok = false;
};

// A scan file being read. Every count and length read from the file is
// checked against what is left of it before anything is allocated or read.
class Reader
{
public:
    bool Open(const QString& path);
    bool Read(void* data, qint64 bytes);
    bool Skip(qint64 bytes);
    bool Seek(qint64 pos);
    qint64 Remaining() const;
    // True when count records of recordBytes each are still in the file.
    bool Holds(quint64 count, quint64 recordBytes) const;
    bool AtEnd() const { return Remaining() <= 0; }
    // Replaces *records by `count` stored records; false when the file holds fewer.
    template <class T> bool ReadRecords(quint32 count, std::vector<T>* records)
    {
        records->clear();
        if (!Holds(count, sizeof(T)))
            return false;
        records->resize(count);
        return Read(records->data(), qint64(count) * qint64(sizeof(T)));
    }

private:
    QFile m_file;
};

// The parts of the frame in front of the sections, as a reader finds them.
struct Frame {
    Header header;
    unsigned char drive[kDriveBytes] = {};
    unsigned char source[kSourceBytes] = {};
    quint32 sectorSize = 512;
};

// Reads the header and drive record (and the source area), trying each sector
// size until the source area's kind byte reads as a scan file. False for a file
// that is not a whole, identified scan file frame.
bool ReadFrame(Reader& in, Frame* frame);

// Writes header area, drive record and source area for a scan of drive.
void WriteFrame(Writer& out, const Header& header, const Drive& drive, const QString& dateText,
                quint32 sectorSize);

// Fills the common header fields from the drive record and the application state.
void FillCommonHeader(Header* header, const Drive& drive, quint8 code);

// "2029-3-7 Wed 09:05:02": local date and time of saving.
QString DateText();

// An entry record as the file stores it: a carved file's location in its
// scanner's unit (a location that is no unit's start stays as it is).
void StoreEntryLocation(StoredNTDIR* record, const CarvedLocation& carved);
// An entry record as read: a carved file's location in bytes from the source
// start (-1 where the stored unit cannot be placed).
void LoadEntryLocation(StoredNTDIR* record, const CarvedLocation& carved);

// The sectors per cluster voted for NTFS records a FAT-family scan met, as a
// header stores them: a power of two up to 256, else 1 (what a new scan starts from).
quint16 NtfsClusterSectors(quint32 stored);

// The units of a name up to its first zero, at most 255.
quint32 WideLength(const char16_t* name);

} // namespace ScanFile
