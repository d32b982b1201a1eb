/*
 * Saves lost-volume scans to real temporary files, then checks the bytes on disk and the records
 * read back. Each test builds its drives with Add, which puts them in the global drive list. The
 * writer gets one disk, yet the file also carries found volumes of another disk in that list.
 * Records that the reader returns go into m_Read and stay out of the list, so TearDown frees the
 * two sets separately. The last test covers the list of recent scans, which lives in QSettings
 * rather than in a scan file.
 */
#include "recovery/engine/lostvolume/LostVolumeScanFile.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "TestSupport.h"

#include <QFile>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class LostVolumeScanFile : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Drive* d : m_Read) {
            delete[] d->pLostData;
            delete d;
        }
        QMutexLocker lock(&DriveListLock());
        for (Drive* d = pDriveListStart; d; d = d->pNext) {
            // The lost data has to go while the list can still be walked, since FreeDriveList ends
            // the records that point to it.
            delete[] d->pLostData;
            d->pLostData = nullptr;
        }
        FreeDriveList();
    }

    // Builds a record and appends it to the global list, which then owns it. Callers set lost data
    // and sectors afterwards through the returned pointer. A parent of 0 marks a disk here, while
    // found volumes carry the id of their disk.
    Drive* Add(quint32 parent, bool found, const QString& name)
    {
        auto* d = new Drive();
        d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, name);
        d->dwParentId = parent;
        d->dwFoundBySearch = found ? 1 : 0;
        d->dwKind = 0x105;
        // Taking the id and appending happen under one lock, so ids rise in list order.
        QMutexLocker lock(&DriveListLock());
        d->dwId = dwGlobalId++;
        AppendToDriveList(d);
        return d;
    }

    // Records returned by the reader, owned by the fixture and freed in TearDown even when an
    // assertion ends a test early.
    std::vector<Drive*> m_Read;
};

TEST_F(LostVolumeScanFile, RoundTripKeepsDisksThenVolumesAndTheirBlocks)
{
    // Six drives go into the list, but four are expected in the file: the two found volumes and
    // the two disks they name as parents. The disk without a found volume and the partition not
    // marked as found stay out.
    Drive* disk1 = Add(0, false, QStringLiteral("disk one"));
    Drive* disk2 = Add(0, false, QStringLiteral("disk two"));
    Add(0, false, QStringLiteral("unrelated disk"));
    Drive* fat = Add(disk2->dwId, true, QStringLiteral("Advance Volume 1"));
    fat->pLostData = new quint32[100];
    for (quint32 i = 0; i < 100; ++i)
        fat->pLostData[i] = i * 3 + 7;
    fat->dwLostDataCount = 100;
    fat->llLostDataBytes = 400;
    fat->llStartSector = 4096;
    Drive* ntfs = Add(disk1->dwId, true, QStringLiteral("Lost Volume 2"));
    ntfs->llStartSector = 2048;
    Add(disk1->dwId, false, QStringLiteral("a partition the table lists"));

    TempDir dir;
    const QString path = dir.file(QStringLiteral("lost.scan"));
    ASSERT_TRUE(WriteLostVolumeScanFile(path, *disk1, QStringLiteral("2025-3-7 Fri 09:05:41")));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Areas of 5 and 2 sectors, four records and one 400-byte block.
    EXPECT_EQ(bytes.size(), 2560 + 1024 + 4 * 2678 + 400);
    // The record count is a little-endian 16-bit value in the first area.
    EXPECT_EQ(quint8(bytes[194]) | quint8(bytes[195]) << 8, 4);
    EXPECT_EQ(bytes.mid(284, 46), QByteArray("Corvane Bramkin - Best Data Recovery Software", 46));
    EXPECT_EQ(quint8(bytes[2560 + 584]), 12);
    EXPECT_EQ(quint8(bytes[2560 + 618]), 0x05);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2560 + 64), 8),
              QStringLiteral("disk one"));
    // The block follows the record that owns it.
    const qsizetype afterFat = 3584 + 3 * 2678;
    // Two disk records and the FAT record come first, so the block starts at 3584 + 3 * 2678 =
    // 11618 and the NTFS record follows its 400 bytes.
    EXPECT_EQ(std::memcmp(bytes.constData() + afterFat, fat->pLostData, 400), 0);

    ASSERT_TRUE(ReadLostVolumeScanFile(path, &m_Read));
    ASSERT_EQ(m_Read.size(), 4u);
    // Parent disks first (in either order), then the found volumes in list order.
    const QSet<quint32> parents{m_Read[0]->dwId, m_Read[1]->dwId};
    EXPECT_EQ(parents, (QSet<quint32>{disk1->dwId, disk2->dwId}));
    EXPECT_EQ(m_Read[2]->dwId, fat->dwId);
    EXPECT_EQ(m_Read[3]->dwId, ntfs->dwId);
    ASSERT_NE(m_Read[2]->pLostData, nullptr);
    // The reader must allocate its own block. A shared pointer would be deleted twice in TearDown.
    EXPECT_NE(m_Read[2]->pLostData, fat->pLostData);
    EXPECT_EQ(std::memcmp(m_Read[2]->pLostData, fat->pLostData, 400), 0);
    EXPECT_EQ(m_Read[3]->pLostData, nullptr);
    EXPECT_EQ(m_Read[3]->llStartSector, 2048u);
    // Records from a file are not linked to one another or to the drive list.
    for (Drive* d : m_Read)
        EXPECT_EQ(d->pNext, nullptr);
}

// Starts from one valid file of 3584 + 2 * 2678 + 40 = 8980 bytes and damages a fresh copy of it
// for each case, so a refusal comes from that one change.
TEST_F(LostVolumeScanFile, RefusesCutOrForeignFiles)
{
    Drive* disk = Add(0, false, QStringLiteral("disk"));
    Drive* fat = Add(disk->dwId, true, QStringLiteral("Advance Volume 1"));
    fat->pLostData = new quint32[10]();
    fat->llLostDataBytes = 40;
    fat->dwLostDataCount = 10;
    TempDir dir;
    const QString path = dir.file(QStringLiteral("lost.scan"));
    ASSERT_TRUE(WriteLostVolumeScanFile(path, *disk, QStringLiteral("now")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray banner = whole;
    // Offset 290 lies inside the 46-byte banner that starts at 284, so one changed letter is
    // enough for a refusal.
    banner[290] = 'x';
    QByteArray notice = whole;
    notice[420] = 'x';
    QByteArray counted = whole;
    counted[194] = 9;   // more records than the file holds
    QByteArray block = whole;
    // The volume's block claims more bytes than are left.
    const qsizetype sizeAt = 3584 + 2678 + 2472;
    // The block size was 40, or 0x28. Setting the next byte to 0x10 makes it 0x1028, which is 4136
    // bytes where 40 remain.
    block[sizeAt + 1] = 0x10;
    const Case cases[] = {
        {"cut in the block", whole.left(whole.size() - 8)},
        {"cut in a record", whole.left(3584 + 2678 + 100)},
        {"cut in the header", whole.left(1000)},
        {"banner", banner},
        {"notice", notice},
        {"count beyond the file", counted},
        {"block beyond the file", block},
    };
    for (const Case& c : cases) {
        const QString bad = dir.file(QStringLiteral("bad.scan"));
        QFile out(bad);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        // Closing flushes the bytes, so the reader opens the complete damaged file.
        out.close();
        EXPECT_FALSE(ReadLostVolumeScanFile(bad, &m_Read)) << c.what;
        // A refused file must leave no partly read records behind, even when the damage comes
        // after a good disk record.
        EXPECT_TRUE(m_Read.empty()) << c.what;
    }
}

TEST_F(LostVolumeScanFile, WriteThatFailsIsNoSave)
{
    Drive* disk = Add(0, false, QStringLiteral("disk"));
    Add(disk->dwId, true, QStringLiteral("Lost Volume 1"));
    TempDir dir;
    EXPECT_FALSE(WriteLostVolumeScanFile(dir.file(QStringLiteral("no/such/folder/lost.scan")), *disk, QString()));
    // A device that takes no byte: the writes fail, not the open.
    ASSERT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
    // QFile buffers its output, so such an error may surface only when the data is flushed. The
    // writer has to notice it there too and not report a save.
    EXPECT_FALSE(WriteLostVolumeScanFile(QStringLiteral("/dev/full"), *disk, QString()));
}

TEST_F(LostVolumeScanFile, RecentListKeepsTheLastTen)
{
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    // Keep what the store held and put it back afterwards.
    settings.beginGroup(QStringLiteral("LostVolumeSaveScan"));
    // The keys are relative to the group and include the nested array entries, which is why the
    // restore puts the group name in front again.
    QVariantMap kept;
    for (const QString& key : settings.allKeys())
        kept.insert(key, settings.value(key));
    settings.endGroup();
    const QVariant keptCount = settings.value(QStringLiteral("LostVolumeSaveScanCount"));
    settings.remove(QStringLiteral("LostVolumeSaveScan"));
    settings.remove(QStringLiteral("LostVolumeSaveScanCount"));

    // One more than the list holds: the eleventh path takes the first slot, over /scans/1, while
    // /scans/10 stays in the last. The separate count goes on to 11 though the array size stays
    // 10.
    for (int i = 1; i <= 11; ++i)
        AddRecentLostVolumeScan(QStringLiteral("/scans/%1").arg(i));
    settings.sync();
    // The checks up to the restore are EXPECT, because a failing ASSERT would return and leave the
    // user's settings removed.
    EXPECT_EQ(settings.value(QStringLiteral("LostVolumeSaveScan/size")).toInt(), 10);
    EXPECT_EQ(settings.value(QStringLiteral("LostVolumeSaveScanCount")).toInt(), 11);
    const int size = settings.beginReadArray(QStringLiteral("LostVolumeSaveScan"));
    QStringList paths;
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        paths << settings.value(QStringLiteral("LostVolumeSaveScan")).toString();
    }
    settings.endArray();
    EXPECT_EQ(paths.first(), QStringLiteral("/scans/11"));
    EXPECT_EQ(paths.last(), QStringLiteral("/scans/10"));

    settings.remove(QStringLiteral("LostVolumeSaveScan"));
    settings.remove(QStringLiteral("LostVolumeSaveScanCount"));
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        settings.setValue(QStringLiteral("LostVolumeSaveScan/") + it.key(), it.value());
    // Without an earlier count the key stays absent instead of being created with an empty value.
    if (keptCount.isValid())
        settings.setValue(QStringLiteral("LostVolumeSaveScanCount"), keptCount);
}

} // namespace
