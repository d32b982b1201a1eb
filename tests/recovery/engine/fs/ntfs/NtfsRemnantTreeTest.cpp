#include "NtfsTestRecord.h"

#include "recovery/engine/fs/ntfs/NtfsRemnantTree.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QMap>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The records a FAT or exFAT deep walk met, listed as entries: each file is
// marked compressed or encrypted as its $DATA says, and is as long as its
// data size, whatever part of it was written.
TEST(NtfsRemnantTree, FilesKeepTheirDataSizeAndTheirCompressionOrEncryptionFlag)
{
    SavedAppState saved;
    struct Case {
        const char* name;
        quint16 dataFlags;        // of the $DATA attribute header
        quint64 initialized;      // bytes written of the 20,000
        quint8 flags;             // of the entry: 0x02 compressed, 0x08 encrypted
    } const cases[] = {
        {"plain.bin", 0, 20000, 0},
        {"partly-written.bin", 0, 3000, 0},
        {"compressed.bin", 0x0001, 20000, 0x02},
        {"encrypted.bin", 0x4000, 20000, 0x08},
        {"sparse.bin", 0x8000, 0, 0},
    };
    constexpr quint64 kDataSize = 20000;
    QMap<quint64, std::array<unsigned char, 1024>> disk;
    NtfsRemnantTree tree;
    quint64 sector = 100;
    for (const Case& c : cases) {
        TestRecord r('0', 1);
        r.StandardInfo(0x20);
        r.FileName(5, QString::fromLatin1(c.name), 1);
        const int data = r.RunData(Bytes({0x21, 0x05, 0x34, 0x12}), c.dataFlags & 0x0001 ? 4 : 0, c.dataFlags, kDataSize);
        std::memcpy(r.Bytes() + data + 56, &c.initialized, sizeof c.initialized);
        r.End();
        disk[sector] = r.Stored();
        ASSERT_TRUE(tree.Collect(sector, disk[sector].data(), 1024)) << c.name;
        sector += 2;
    }

    QMap<QString, tagNTDIR> listed;
    quint32 nextId = 10;
    NtfsRemnantTree::Host host;
    host.readRecord = [&disk](quint64 s, unsigned char* record) {
        if (!disk.contains(s))
            return false;
        std::memcpy(record, disk[s].data(), 1024);
        return true;
    };
    host.listEntry = [&listed](tagNTDIR* e, char16_t* name) {
        listed.insert(QString::fromUtf16(name), *e);
    };
    host.takeId = [&nextId] { return nextId++; };
    host.volumeBytes = quint64(1) << 30;
    host.endSector = host.volumeBytes / 512;
    tree.AddFolders(host);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(listed.contains(QString::fromLatin1(c.name)));
        const tagNTDIR& e = listed[QString::fromLatin1(c.name)];
        EXPECT_EQ(e.llSize, kDataSize);
        EXPECT_EQ(e.bFlags & 0x0A, c.flags);
    }
}

} // namespace
