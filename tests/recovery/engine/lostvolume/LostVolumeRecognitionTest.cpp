#include "recovery/engine/lostvolume/QSearchVolumeThread.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct MarkCase {
    unsigned char bytes[3];
    bool mark;
};

TEST(LostVolumeRecognition, FatMarkIsMediaByteF8OrF0ThenTwoFF)
{
    const MarkCase cases[] = {
        {{0xF8, 0xFF, 0xFF}, true},  {{0xF0, 0xFF, 0xFF}, true},  {{0xF8, 0xFF, 0x0F}, false},
        {{0xF9, 0xFF, 0xFF}, false}, {{0x00, 0x00, 0x00}, false},
    };
    for (const MarkCase& c : cases) {
        unsigned char sector[512] = {};
        std::memcpy(sector, c.bytes, 3);
        EXPECT_EQ(QSearchVolumeThread::IsFatMark(sector), c.mark) << int(c.bytes[0]) << " " << int(c.bytes[2]);
    }
}

// A master directory block sector: 4 KiB blocks, 40,000 of them (320,000 sectors).
std::vector<unsigned char> MdbSector()
{
    std::vector<unsigned char> s(512, 0);
    s[0] = 'B';
    s[1] = 'D';
    qToBigEndian<quint16>(3, &s[14]);          // bitmap start
    qToBigEndian<quint16>(40000, &s[18]);      // blocks
    qToBigEndian<quint32>(4096, &s[20]);       // block size
    qToBigEndian<quint32>(4096, &s[24]);       // clump
    qToBigEndian<quint16>(12, &s[28]);         // area start
    qToBigEndian<quint32>(4096, &s[74]);
    qToBigEndian<quint32>(4096, &s[78]);
    qToBigEndian<quint32>(65536, &s[130]);
    qToBigEndian<quint32>(65536, &s[146]);
    return s;
}

TEST(LostVolumeRecognition, MasterDirectoryBlockPlausibility)
{
    struct Case {
        const char* what;
        size_t at;          // byte changed, 0 for none
        unsigned char value;
        quint64 range;
        bool valid;
    };
    const Case cases[] = {
        {"whole", 0, 0, 1000000, true},
        {"range ends at its size", 0, 0, 320000, false},
        {"no blocks", 18, 0, 1000000, false},
        {"no area start", 29, 0, 1000000, false},
        {"byte after the block", 200, 1, 1000000, false},
        {"byte 162 is not tested", 162, 1, 1000000, true},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> s = MdbSector();
        if (std::strcmp(c.what, "no blocks") == 0)
            s[18] = s[19] = 0;
        else if (c.at)
            s[c.at] = c.value;
        EXPECT_EQ(QSearchVolumeThread::IsValidMdb(s.data(), c.range), c.valid) << c.what;
    }
}

TEST(LostVolumeRecognition, SameVolumeHeaderIgnoresTheAllocationFork)
{
    std::vector<unsigned char> a(512, 0), b;
    a[0] = 'H';
    a[1] = '+';
    for (size_t i = 40; i < 512; ++i)
        a[i] = static_cast<unsigned char>(i * 7);
    b = a;
    b[150] ^= 0xFF;   // allocation file
    b[20] ^= 0xFF;    // dates and counts
    EXPECT_TRUE(QSearchVolumeThread::IsSameVolumeHeader(a.data(), b.data()));
    b = a;
    b[300] ^= 0xFF;   // catalog file
    EXPECT_FALSE(QSearchVolumeThread::IsSameVolumeHeader(a.data(), b.data()));
    b = a;
    b[1] = 'X';
    EXPECT_FALSE(QSearchVolumeThread::IsSameVolumeHeader(a.data(), b.data()));
}

// A FILE record with `before` small resident attributes ahead of a
// non-resident data attribute of the given allocated size.
std::vector<unsigned char> FileRecord(int before, quint64 allocated)
{
    std::vector<unsigned char> r(1024, 0);
    std::memcpy(r.data(), "FILE0", 5);
    qToLittleEndian<quint16>(48, &r[4]);     // update sequence offset
    qToLittleEndian<quint16>(3, &r[6]);
    qToLittleEndian<quint16>(56, &r[20]);    // first attribute
    const quint16 usn = 0x0102;
    qToLittleEndian<quint16>(usn, &r[48]);
    size_t at = 56;
    for (int i = 0; i < before; ++i) {
        r[at] = 0x40;
        qToLittleEndian<quint32>(24, &r[at + 4]);
        at += 24;
    }
    r[at] = 0x80;
    qToLittleEndian<quint32>(72, &r[at + 4]);
    r[at + 8] = 1;
    qToLittleEndian<quint64>(allocated, &r[at + 40]);
    qToLittleEndian<quint64>(allocated - 100, &r[at + 48]);
    at += 72;
    r[at] = r[at + 1] = r[at + 2] = r[at + 3] = 0xFF;
    // Sector ends carry the update sequence number; their bytes wait in the array.
    std::memcpy(&r[50], &r[510], 2);
    std::memcpy(&r[52], &r[1022], 2);
    qToLittleEndian<quint16>(usn, &r[510]);
    qToLittleEndian<quint16>(usn, &r[1022]);
    return r;
}

TEST(LostVolumeRecognition, DataAttributeSizeAmongTheFirstNineteen)
{
    struct Case {
        int before;
        bool allocated;
        quint64 size;
    };
    const Case cases[] = {{0, true, 262144}, {0, false, 262044}, {18, true, 262144}, {19, true, 0}};
    for (const Case& c : cases) {
        const std::vector<unsigned char> r = FileRecord(c.before, 262144);
        EXPECT_EQ(QSearchVolumeThread::GetDataAttributeSize(r.data(), c.allocated), c.size) << c.before;
    }
    std::vector<unsigned char> torn = FileRecord(0, 262144);
    torn[1022] ^= 1;   // a torn write: the second sector's end lost its number
    EXPECT_EQ(QSearchVolumeThread::GetDataAttributeSize(torn.data(), true), 0u);
}

} // namespace
