#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <vector>

class RawFileSys;

// The tags the camera-file validators look for.
namespace TiffTag {
constexpr quint16 NewSubfileType = 0x00FE, ImageWidth = 0x0100, ImageLength = 0x0101, Compression = 0x0103,
                  DocumentName = 0x010D, ImageDescription = 0x010E, Make = 0x010F, Model = 0x0110,
                  StripOffsets = 0x0111, StripByteCounts = 0x0117, XResolution = 0x011A, DateTime = 0x0132,
                  TileOffsets = 0x0144, TileByteCounts = 0x0145, SubIFDs = 0x014A, JpegOffset = 0x0201,
                  JpegLength = 0x0202, Xmp = 0x02BC, Iptc = 0x83BB, ExifIfd = 0x8769, DateTimeOriginal = 0x9003,
                  MakerNote = 0x927C, PixelXDimension = 0xA002, PixelYDimension = 0xA003, DngVersion = 0xC612,
                  LinearizationTable = 0xC618, BlackLevel = 0xC61A, DefaultCropSize = 0xC620,
                  BaselineExposure = 0xC62A, DngPrivateData = 0xC634;
}

// TIFF field types whose element size is known; any other type has size 0.
quint32 TiffTypeSize(quint16 type);

// One 12-byte directory entry. Fields that did not lie in the window read 0.
struct TiffEntry {
    quint64 pos = 0;        // file position of the entry's first byte
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    quint32 value = 0;      // the value field read as a 32-bit number
    bool whole = false;     // all 12 bytes lie in the window

    // count x element size, in 64 bits: counts read off a disk can be anything.
    quint64 DataSize() const { return static_cast<quint64>(count) * TiffTypeSize(type); }
};

// A walk step that takes an offset tag and a length tag into one pair, `base`
// added to the offset; false, ending the walk, once the length is taken.
bool TakeOffsetAndLength(const TiffEntry& e, quint16 offsetTag, quint16 lengthTag, quint32* offset, quint32* length,
                         quint64 base = 0);
// The same for a JPEG's offset and length tags.
bool TakeJpeg(const TiffEntry& e, quint32* offset, quint32* length, quint64 base = 0);

// The one reader of TIFF image file directories inside a carved file. It holds
// a window of whole sectors starting at the sector that holds a position; every
// field is read only when it lies inside that window, and a directory is walked
// only as far as the window reaches, so no count or offset from the disk can
// lead a read outside the buffer. Positions are counted from the file's first
// byte, 64-bit.
class TiffWindow
{
public:
    // order: 1 big-endian, 0 little-endian. sectors: the window's size.
    TiffWindow(RawFileSys& raw, quint64 firstSector, quint32 sectors, int order);

    // Reads the window at the sector holding pos (the default size when
    // sectors is 0). False when nothing could be read; the window is then empty.
    bool Load(quint64 pos, quint32 sectors = 0);

    // pos lies inside the window; n bytes from pos lie inside it.
    bool Inside(quint64 pos) const { return pos >= m_start && pos - m_start < m_bytes.size(); }
    bool Holds(quint64 pos, quint64 n) const { return n == 0 || (Inside(pos) && Inside(pos + n - 1)); }
    const quint8* At(quint64 pos, quint64 n) const;

    // Fields in the file's byte order; 0 when they do not lie in the window.
    quint32 U16(quint64 pos) const;
    quint32 U32(quint64 pos) const;
    // One element of a SHORT or LONG array, read by the array's type.
    quint32 Element(quint64 pos, quint16 type) const;
    // Up to `bytes` bytes at pos, cut at the first zero; empty unless all lie in the window.
    QByteArray Text(quint64 pos, quint64 bytes) const;

    int Order() const { return m_order; }
    void SetOrder(int order) { m_order = order; }
    quint64 Start() const { return m_start; }
    quint32 Size() const { return static_cast<quint32>(m_bytes.size()); }
    bool Stopped() const;

    // A directory's entry count at pos (0 when it does not lie in the window).
    quint32 EntryCount(quint64 pos) const { return Inside(pos + 1) ? U16(pos) : 0; }
    // The entry `index` of the directory at pos.
    TiffEntry Entry(quint64 dir, quint32 index) const;
    // The next-directory offset after the directory's entries; ok says whether it lay in the window.
    quint32 NextDirectory(quint64 dir, bool* ok) const;

    // Walks the directory at dir: it starts only when the stop flag is clear,
    // dir + 4 lies in the window and it holds at least minEntries entries; it
    // visits the entries in order and ends after an entry when visit returns
    // false, the stop flag is set, or the next entry's tag is outside the
    // window. Returns whether the walk started.
    template <class Visit>
    bool Walk(quint64 dir, Visit&& visit, quint32 minEntries = 0) const
    {
        const quint32 n = EntryCount(dir);
        if (Stopped() || !Inside(dir + 4) || n < minEntries)
            return false;
        for (quint32 i = 0; i < n; ++i) {
            if (!Inside(dir + 2 + 12ull * i + 1))
                break;
            if (!visit(Entry(dir, i)) || Stopped())
                break;
        }
        return true;
    }

    // Reads the window at dir and walks it; false when the read failed.
    template <class Visit>
    bool LoadAndWalk(quint64 dir, Visit&& visit, quint32 minEntries = 0)
    {
        if (!Load(dir))
            return false;
        Walk(dir, visit, minEntries);
        return true;
    }

private:
    RawFileSys& m_raw;
    quint64 m_firstSector;
    quint32 m_sectors;
    int m_order;
    quint64 m_start = 0;
    std::vector<quint8> m_bytes;
};

// A strip's (or tile's) offset and byte count, met in either order.
struct StripPair {
    TiffEntry offsets, counts;
    bool haveOffsets = false, haveCounts = false;

    // Keeps e when it is one of the two tags; true when it was.
    bool Take(const TiffEntry& e, quint16 offsetTag, quint16 countTag)
    {
        if (e.tag == offsetTag) {
            offsets = e;
            haveOffsets = true;
        } else if (e.tag == countTag) {
            counts = e;
            haveCounts = true;
        } else {
            return false;
        }
        return true;
    }
    bool Both() const { return haveOffsets && haveCounts; }
    // The sum of what was met; 0 for a missing one.
    quint64 End() const
    {
        return (haveOffsets ? static_cast<quint64>(offsets.value) : 0) + (haveCounts ? counts.value : 0);
    }
};

// The byte order a TIFF header announces: 0 "II*\0", 1 "MM\0*", -1 neither.
int TiffByteOrder(const quint8* header);

// The maker, model and date texts a camera file's first directory gives, as
// camera files spell them in their names.
struct CameraTexts {
    char text[128] = {};
    quint32 length = 0;
    bool collected = false;
    bool dated = false;
    QByteArray date;

    // Maker text: its bytes but the last, then a space; a value over 128 bytes
    // still counts its length, which keeps a model text out.
    void AddMaker(const TiffWindow& w, const TiffEntry& e);
    // Model text after the maker, when both fit in 127 bytes.
    void AddModel(const TiffWindow& w, const TiffEntry& e);
    // The date value; a later one replaces it, one out of the window is empty.
    void SetDate(const TiffWindow& w, const TiffEntry& e);
    // The collected text up to its first zero.
    QByteArray Text() const;
    bool StartsWith(const char* mark) const;
    // The date for a name: null when no date entry was used.
    const QByteArray* Date() const { return dated ? &date : nullptr; }
};
