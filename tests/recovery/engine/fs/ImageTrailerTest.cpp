#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr char kSignature[] = "MEDIAIMAGEUSINGCORVANEBRAMKINMACDATARECVRY";

struct TrailerFields {
    quint64 count = 0;
    quint32 kind = 8;           // an external disk's image
    quint32 sectorSize = 512;
    bool littleEndian = true;
};

void PutInteger(QByteArray* bytes, int offset, quint64 value, int size, bool littleEndian)
{
    for (int i = 0; i < size; ++i) {
        const int at = littleEndian ? offset + i : offset + size - 1 - i;
        (*bytes)[at] = char(value >> (8 * i) & 0xff);
    }
}

// The 516 bytes of a trailer laid out by hand: count at 0, kind at 8, the
// signature text and its terminating zero at 140, sector size at 447, byte
// order at 515.
QByteArray TrailerBytes(const TrailerFields& f)
{
    QByteArray t(516, '\0');
    PutInteger(&t, 0, f.count, 8, f.littleEndian);
    PutInteger(&t, 8, f.kind, 4, f.littleEndian);
    t.replace(140, sizeof kSignature - 1, kSignature);
    PutInteger(&t, 447, f.sectorSize, 4, f.littleEndian);
    t[515] = f.littleEndian ? 1 : 0;
    return t;
}

QByteArray ImageFile(int dataBytes, const QByteArray& trailer)
{
    return QByteArray(dataBytes, 'x') + trailer;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray WithByte(QByteArray bytes, int offset, char value)
{
    bytes[offset] = value;
    return bytes;
}

} // namespace

// What a scan of an image takes from its trailer, and every way the trailer
// can fail to give a count a scan may trust.
TEST(ImageTrailerReader, SectorCountTable)
{
    TempDir dir;
    const QByteArray eight = TrailerBytes({8});
    const int signatureEnd = 140 + int(sizeof kSignature) - 1;
    struct Case {
        const char* name;
        bool exists;
        QByteArray bytes;
        bool read;
        quint64 sectors;
    } cases[] = {
        {"missing file", false, QByteArray(), false, 0},
        {"empty file", true, QByteArray(), false, 0},
        {"one byte shorter than a trailer", true, eight.mid(1), false, 0},
        {"as written", true, ImageFile(8 * 512, eight), true, 8},
        {"no data, counts none", true, ImageFile(0, TrailerBytes({0})), true, 0},
        {"data beyond the count", true, ImageFile(9 * 512 + 100, eight), true, 8},
        {"big-endian writer", true, ImageFile(8 * 512, TrailerBytes({8, 8, 512, false})), true, 8},
        {"changed signature", true, ImageFile(8 * 512, WithByte(eight, 150, 'x')), false, 0},
        {"signature not ended by a zero", true, ImageFile(8 * 512, WithByte(eight, signatureEnd, 'x')), false, 0},
        {"no trailer at all", true, QByteArray(8 * 512 + 516, '\0'), false, 0},
        {"counts one sector more than the file holds", true, ImageFile(8 * 512, TrailerBytes({9})), false, 0},
        {"counts a sector cut short", true, ImageFile(8 * 512 - 1, eight), false, 0},
        {"counts 2^44 sectors", true, ImageFile(8 * 512, TrailerBytes({quint64(1) << 44})), false, 0},
        {"counts the largest number", true, ImageFile(8 * 512, TrailerBytes({~quint64(0)})), false, 0},
        {"special disk counts its own sectors", true, ImageFile(2 * 4096, TrailerBytes({2, 9, 4096})), true, 2},
        {"special disk counts one more", true, ImageFile(2 * 4096, TrailerBytes({3, 9, 4096})), false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("i%1.dmg").arg(n++));
        if (c.exists)
            WriteFile(path, c.bytes);
        quint64 sectors = 12345;
        EXPECT_EQ(ReadImageSectorCount(path, &sectors), c.read);
        EXPECT_EQ(sectors, c.read ? c.sectors : 12345u) << "a refused trailer leaves the count alone";
    }
}

// A scan of an image record reads no further than its trailer allows: a trailer
// that counts more than the file holds gives an empty range, as an unreadable one does.
TEST(ImageTrailerReader, ScanRequestOfAnImageRecord)
{
    TempDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        quint64 end;
    } cases[] = {
        {"as written", ImageFile(8 * 512, TrailerBytes({8})), 8},
        {"counts more than the file holds", ImageFile(8 * 512, TrailerBytes({quint64(1) << 44})), 0},
        {"shorter than a trailer", QByteArray(100, 'x'), 0},
    };
    GlobalApp& app = App();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("disk.dmg"));
        WriteFile(path, c.bytes);
        auto record = std::make_unique<Drive>();
        record->dwKind = 8;
        record->dwNameBytes = SetUtf16Field(record->DisplayName, sizeof record->DisplayName, path);
        record->dwDevicePathBytes = SetUtf16Field(record->DevicePath, sizeof record->DevicePath, path);
        app.m_pCurrentDrive = record.get();
        const ScanRequest r = app.CurrentScanRequest();
        app.m_pCurrentDrive = nullptr;
        EXPECT_EQ(r.startSector, 0u);
        EXPECT_EQ(r.endSector, c.end);
        EXPECT_EQ(r.path, c.end ? path : QString());
    }
}
