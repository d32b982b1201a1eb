/*
 * Damages HFS+ volume images, writes rebuilt trees back onto them and checks that they read like
 * the intact image again, or that a refused or failed run leaves the bytes expected of it. Most
 * tests start from a Damaged set: an intact image, a damaged target, a work folder with recorded
 * trees and a backup folder. TreeWriteBack takes the place, the work folder and the backup folder,
 * and its result is compared with the bytes on the target. Other tests run the pass first, so that
 * the trees come from the damaged volume itself. Writers that fail, vanish or drop data stand in
 * for bad devices, and a fake diskutil supplies the unmount and mount answers.
 */
#include "../../common/PartitionTestSupport.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"
#include "support/hfs/HfsToolImages.h"
#include "common/HfsJournalChecksum.h"
#include "repair/engine/ExtentsRebuild.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/TreeWriteBack.h"
#include "repair/engine/WrittenTreeCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace {

// Each backup file holds the bytes its range had before the write-back.
void ExpectBackupOf(const QString& folder, const QByteArray& before)
{
    // A line of the ranges file reads "name offset length", so "a 4096 512" would say that file a
    // holds the 512 bytes that stood at byte 4096. An empty ranges file still splits into one
    // empty line, which the field count below rejects.
    const QList<QByteArray> lines = ExistingFileContents(folder + QStringLiteral("/ranges")).trimmed().split('\n');
    EXPECT_FALSE(lines.isEmpty());
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        EXPECT_EQ(ExistingFileContents(folder + QLatin1Char('/') + QString::fromLatin1(f[0])),
                  before.mid(f[1].toLongLong(), f[2].toLongLong()))
            << line.toStdString();
    }
}

// Fails the first write that touches a given byte, then writes as the device does.
class FailingWriter : public VolumeWriter
{
public:
    // failAt is a byte offset on the device, not the number of a write.
    FailingWriter(const QString& path, quint64 failAt) : m_Device(path), m_llFailAt(failAt) {}
    bool Read(quint64 byte, char* out, quint32 bytes) override { return m_Device.Read(byte, out, bytes); }
    bool Write(quint64 byte, const char* data, quint32 bytes) override
    {
        // The range is half open: with failAt 1024, a write of 512 bytes at 512 passes and one at
        // 1024 fails. The flag is set before the failure is returned, so a later write to the same
        // byte succeeds, and a restore through this same writer can finish.
        if (!m_bFailed && m_llFailAt >= byte && m_llFailAt < byte + bytes) {
            m_bFailed = true;
            // Half of the unit lands, as on a device that fails mid-write.
            return m_Device.Write(byte, data, bytes / 2) && false;
        }
        return m_Device.Write(byte, data, bytes);
    }
    bool Flush() override { return m_Device.Flush(); }
    bool failed() const { return m_bFailed; }

private:
    DeviceWriter m_Device;
    quint64 m_llFailAt;
    bool m_bFailed = false;
};

// A block size other than 0 selects xorriso, and `options` is then not used to make the volume.
struct Source {
    const char* name;
    int xorrisoBlockSize;        // 0: the test builder with `options`
    HfsVolumeOptions options;
};

HfsVolumeOptions BuilderOptions(quint32 blockSize, int catalogFragments, bool journaled)
{
    HfsVolumeOptions o;
    o.blockSize = blockSize;
    o.catalogFragments = catalogFragments;
    if (journaled) {
        HfsJournalOptions j;
        // Two transactions leave the journal with something in it, which the write-back has to
        // empty. The second one's block is 512 bytes at sector 2, byte 1024, where the volume
        // header lies.
        j.transactions = {{{{0, blockSize, {}, {}}}, {}, {}, {}}, {{{2, 512, {}, {}}}, {}, {}, {}}};
        o.journal = j;
    }
    return o;
}

// Makes the volume and its damaged copy; false after a test failure.
bool MakeDamaged(const Source& s, Damaged* d, HfsVolumeLayout* layout)
{
    if (s.xorrisoBlockSize) {
        // HFS+ reserves file ID 4 for the catalog and 3 for the extents overflow file, so istat on
        // those two finds where the trees lie. `layout` stays unfilled on this path; its journal
        // offset can be used for builder volumes alone.
        const QString image = MakeXorrisoVolume(d->dir, QStringLiteral("intact.img"), s.xorrisoBlockSize);
        EXPECT_FALSE(image.isEmpty()) << "xorriso failed";
        return !image.isEmpty() && d->Make(image, IstatRuns(image, 4), IstatRuns(image, 3));
    }
    HfsVolumeBuilder builder(s.options);
    const quint32 docs = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("docs"));
    // Content and length both vary: file 0 holds 3000 times 'a' and file 26 holds 3026 times 'a',
    // so files with the same letter still differ.
    for (int i = 0; i < 40; ++i)
        builder.AddFile(docs, QStringLiteral("file %1.txt").arg(i), QByteArray(3000 + i, char('a' + i % 26)), 2);
    const QString image = d->dir.file(QStringLiteral("intact.img"));
    *layout = builder.Write(image);
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and reported to the caller by the return value.
    EXPECT_TRUE(layout->error.isEmpty()) << layout->error.toStdString();
    return layout->error.isEmpty() && d->Make(image, Extents(layout->catalogFile), Extents(layout->extentsFile));
}

// Tests pick entries by index: 2 is the plain builder volume and 4 the journaled one. A new entry
// put before them would silently change what those tests cover. An HFS+ fork record has room for 8
// extents, so a catalog of 12 needs 4 more from the overflow file.
const Source kSources[] = {
    {"xorriso, 2048-byte blocks", 2048, {}},
    {"xorriso, 512-byte blocks", 512, {}},
    {"builder, 4096-byte blocks", 0, BuilderOptions(4096, 1, false)},
    {"builder, catalog of 12 extents going on in the overflow file", 0, BuilderOptions(512, 12, false)},
    {"builder, journaled", 0, BuilderOptions(4096, 1, true)},
};

} // namespace

TEST(TreeWriteBack, RebuildsADestroyedCatalogIndex)
{
    UnmountingDiskutil fakes;
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        Damaged d;
        HfsVolumeLayout layout;
        ASSERT_TRUE(MakeDamaged(s, &d, &layout));
        // Taken before the run, because the backup has to match the damaged bytes, not the intact
        // ones.
        const QByteArray before = ExistingFileContents(d.target);
        ASSERT_NE(Listing(d.target), Listing(d.intact)) << "the damage did not show";

        TreeWriteBack writeBack(d.Place(), d.work, d.backups);
        int units = 0;
        writeBack.SetUnitDone([&] { ++units; });
        const WriteBackResult r = writeBack.Run();
        ASSERT_EQ(r.outcome, WriteBackOutcome::Written) << int(r.refusal) << r.readBackFault.toStdString();

        // The callback comes once for each allocation block of the two trees. Headers and the
        // journal are not counted, so a catalog of 10 blocks and an extents file of 4 give 14.
        quint64 blocks = 0;
        for (const ExtentInfoList* l : {&d.source.catalogExtents, &d.source.extentsExtents})
            for (const ExtentInfo& e : *l)
                blocks += e.blockCount;
        EXPECT_EQ(units, int(blocks));
        EXPECT_EQ(Listing(d.target), Listing(d.intact));
        // Listing answers "fls failed" when the tool fails, and two failed listings would be
        // equal, so the comparison above proves nothing without this.
        EXPECT_NE(Listing(d.target), QStringLiteral("fls failed"));
        ExpectBackupOf(r.backupFolder, before);
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                        | QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(QFile(r.backupFolder).permissions() & others, QFile::Permissions()) << "the backup is private";

        QByteArray after = ExistingFileContents(d.target);
        QByteArray expected = ExistingFileContents(d.intact);
        if (s.options.journal) {
            // The journal is empty: end = start, with its checksum.
            const qint64 jh = qint64(layout.journal.offset);
            const QByteArray header = after.mid(jh, 44);
            EXPECT_EQ(header.mid(16, 8), header.mid(8, 8));
            EXPECT_NE(expected.mid(jh + 16, 8), header.mid(8, 8)) << "the journal was empty before";
            // The checksum is taken over the 44 bytes with its own field zeroed, so the field has
            // to be cleared in a copy before the sum is worked out again.
            QByteArray unsummed = header;
            unsummed.replace(36, 4, QByteArray(4, '\0'));
            EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 36), JournalChecksum(unsummed, 44));
            // The journal header is meant to differ from the intact image. Its sector is copied
            // over from the result, so that the comparison below covers all other bytes, the
            // journal's remaining ones included.
            expected.replace(jh, 512, after.mid(jh, 512));
        }
        EXPECT_TRUE(after == expected) << "bytes other than the trees, counts and journal changed";
    }
}

TEST(TreeWriteBack, ARefusedWriteBackLeavesTheVolumeAlone)
{
    TempDir tools;
    ToolsDirOverride fakes(tools.path());
    // `unmount` and `info` are shell commands for the fake diskutil. `backedUp` shows how far the
    // run got: the mount refusals come after the backup was made, while the refusals over the
    // trees or their record come before it.
    const struct Case {
        const char* name;
        QByteArray unmount;
        QByteArray info;
        std::function<void(Damaged&)> change;   // after the pass recorded its trees
        WriteBackRefusal refusal;
        bool backedUp;
        // What the refusal says was seen, of the volume before the change.
        std::function<QString(const Damaged&, const QByteArray& header)> seen = {};
    } cases[] = {
        {"still mounted", kDiskutilUnmounts, "echo '   Mounted:                   Yes'", {}, WriteBackRefusal::StillMounted,
         true},
        {"unmount refused, state unknown", "echo 'busy' >&2; exit 1", "exit 1", {},
         WriteBackRefusal::MountStateUnknown, true},
        {"no complete pass", kDiskutilUnmounts, kDiskutilNotMounted,
         [](Damaged& d) { QFile::remove(d.work + QLatin1Char('/') + kTreeSourceFile); }, WriteBackRefusal::NoTree,
         false},
        {"trees of another volume", kDiskutilUnmounts, kDiskutilNotMounted,
         [](Damaged& d) {
             TreeSource other = d.source;
             other.devicePath = d.intact;
             ASSERT_TRUE(RecordTreeSource(d.work, other));
         },
         WriteBackRefusal::ForeignTree, false,
         [](const Damaged& d, const QByteArray&) {
             // The last sector is inclusive: a volume starting at sector 0 with 2048 sectors is
             // named as sectors 0 to 2047.
             const QString sectors = QString(" (sectors %1 to %2)")
                                         .arg(d.source.startSector)
                                         .arg(d.source.startSector + d.source.sectorCount - 1);
             return "The rebuilt directory was made from the volume on " + d.intact + sectors
                  + ", not from the one on " + d.target + sectors + ".";
         }},
        {"the volume changed since the pass", kDiskutilUnmounts, kDiskutilNotMounted,
         [](Damaged& d) {
             // In the volume header at byte 1024, offset 64 holds the next catalog ID and offset
             // 20 the modification date. Four bytes of 0x7f make the 2139062143 expected in the
             // message below.
             PutBytes(d.target, 1024 + 64, QByteArray(4, '\x7f'));
             PutBytes(d.target, 1024 + 20, QByteArray("\xe0\x00\x00\x00", 4));
         },
         WriteBackRefusal::ForeignTree, false,
         [](const Damaged& d, const QByteArray& header) {
             // `header` was read before the change, so these are the values the pass saw; the
             // message must give both old and new.
             const auto be32 = [&](int at) { return qFromBigEndian<quint32>(header.constData() + at); };
             const QString scannedDate = QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC)
                                             .addSecs(be32(20))
                                             .toString("yyyy-MM-dd HH:mm:ss 'UTC'");
             // 0xe0000000 seconds after 1904-01-01.
             return "The volume on " + d.target + " changed since it was scanned: modified 2023-02-01 11:39:44 UTC now, "
                  + scannedDate + " when scanned; next catalog ID 2139062143 now, " + QString::number(be32(64))
                  + " when scanned.";
         }},
        {"a catalog tree cut short", kDiskutilUnmounts, kDiskutilNotMounted,
         [](Damaged& d) {
             const QString tree = d.work + QLatin1Char('/') + kCatalogTreeFile;
             // The record is left as it was, so it still describes the longer tree.
             WriteBytes(tree, ExistingFileContents(tree).left(512));
         },
         WriteBackRefusal::PartialTree, false},
        {"a tree that is no tree", kDiskutilUnmounts, kDiskutilNotMounted,
         [](Damaged& d) {
             const QString tree = d.work + QLatin1Char('/') + kCatalogTreeFile;
             // The length stays the same and the tree is recorded again, which leaves the content
             // as the one thing wrong.
             WriteBytes(tree, QByteArray(ExistingFileContents(tree).size(), 'x'));
             ASSERT_TRUE(RecordTreeSource(d.work, d.source));
         },
         WriteBackRefusal::PartialTree, false},
        {"a catalog tree larger than the catalog file", kDiskutilUnmounts, kDiskutilNotMounted,
         [](Damaged& d) {
             const QString tree = d.work + QLatin1Char('/') + kCatalogTreeFile;
             // One zeroed block more than before, recorded again: the tree agrees with its record
             // but no longer fits the catalog file.
             WriteBytes(tree, ExistingFileContents(tree) + QByteArray(d.blockSize, '\0'));
             ASSERT_TRUE(RecordTreeSource(d.work, d.source));
         },
         WriteBackRefusal::TreeTooBig, false},
        {"an extent outside the volume", kDiskutilUnmounts, kDiskutilNotMounted,
         [](Damaged& d) {
             TreeSource s = d.source;
             // The sector count is added as a count of blocks. As a block is at least one sector,
             // the extent is sure to end beyond the volume.
             s.catalogExtents.back().blockCount += quint32(s.sectorCount);
             ASSERT_TRUE(RecordTreeSource(d.work, s));
         },
         WriteBackRefusal::ForeignTree, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake is written anew for each case, since the commands for unmount and info differ
        // between them.
        FakeDiskutil(tools, c.unmount, c.info);
        Damaged d;
        HfsVolumeLayout layout;
        ASSERT_TRUE(MakeDamaged(kSources[2], &d, &layout));
        // Read before the change below, because the refusal has to quote the volume as it was when
        // scanned.
        const QByteArray header = ExistingFileContents(d.target).mid(1024, 512);
        if (c.change)
            c.change(d);
        // Taken after the change, so a difference later on can come from the write-back alone and
        // not from the case's own damage.
        const QByteArray before = Sha256(d.target);
        const WriteBackResult r = TreeWriteBack(d.Place(), d.work, d.backups).Run();
        EXPECT_EQ(r.outcome, WriteBackOutcome::Refused);
        EXPECT_EQ(r.refusal, c.refusal);
        if (c.seen) {
            EXPECT_EQ(r.deviceChange, c.seen(d, header));
        }
        EXPECT_EQ(Sha256(d.target), before);
        EXPECT_EQ(!r.backupFolder.isEmpty(), c.backedUp);
        // The refused run wrote nothing, so the present bytes of the target are also those the
        // backup should hold.
        if (c.backedUp)
            ExpectBackupOf(r.backupFolder, ExistingFileContents(d.target));
    }
}

TEST(TreeWriteBack, NoRoomForTheBackupRefusesTheWriteBack)
{
    UnmountingDiskutil fakes;
    Damaged d;
    HfsVolumeLayout layout;
    ASSERT_TRUE(MakeDamaged(kSources[2], &d, &layout));
    QDir().mkpath(d.backups);
    // The mount point must exist first. The tmpfs of 64k covers the backup folder, so the backup
    // runs out of room while the work folder beside it is unaffected.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(d.backups).constData(), "tmpfs", 0, "size=64k"), 0)
        << "mounting a small tmpfs needs root";
    const QByteArray before = Sha256(d.target);
    // The result and the unmount come before the expectations, so that the tmpfs is taken down
    // whichever way they turn out.
    const WriteBackResult r = TreeWriteBack(d.Place(), d.work, d.backups).Run();
    ::umount2(QFile::encodeName(d.backups).constData(), 0);
    EXPECT_EQ(r.refusal, WriteBackRefusal::NoRoomForBackup);
    EXPECT_EQ(Sha256(d.target), before);
}

// A backup folder on a volume of the disk being repaired is refused.
TEST(TreeWriteBack, ABackupOnTheVolumesDiskIsRefused)
{
    UnmountingDiskutil fakes;
    TempDir dir;
    const QString image = dir.file(QStringLiteral("disk.img"));
    ASSERT_TRUE(MakeFormattedImage(image, 8, QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F")}))
        << "mkfs.ext4 failed";
    LoopDeviceLock hold;
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString mountPoint = dir.file(QStringLiteral("mnt"));
    QDir().mkpath(mountPoint);
    ASSERT_EQ(::mount(QFile::encodeName(loop.node()).constData(), QFile::encodeName(mountPoint).constData(), "ext4",
                      0, nullptr),
              0);
    // The folder is made while the file system can still be written, and then the mount turns
    // read-only. This keeps the file system from changing the disk between the two sums, so a
    // difference would be the write-back's.
    QDir().mkpath(mountPoint + QStringLiteral("/backups"));
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(mountPoint).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

    // A one-node tree over block 1 of the device; the record names the device.
    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(work);
    // The least that passes for a tree here: one node of 4096 bytes, with kind 1, a header node,
    // at byte 8 and the node size at byte 32.
    QByteArray tree(4096, '\0');
    tree[8] = 1;
    qToBigEndian<quint16>(4096, tree.data() + 32);
    WriteBytes(work + QLatin1Char('/') + kCatalogTreeFile, tree);
    TreeSource s;
    s.devicePath = loop.node();
    s.sectorSize = 512;
    // The image is 8 MiB, which makes 16384 sectors of 512 bytes, or the 2048 blocks of 4096 bytes
    // put in the header copy below. All three figures have to agree with the size given to
    // MakeFormattedImage.
    s.sectorCount = (8 << 20) / 512;
    s.blockSize = 4096;
    s.catalogExtents = {{1, 1}};
    QByteArray header(512, '\0');
    header.replace(0, 2, "H+");
    qToBigEndian<quint32>(4096, header.data() + 40);
    qToBigEndian<quint32>(2048, header.data() + 44);
    WriteBytes(work + QLatin1Char('/') + kVolumeHeaderCopyFile, header);
    // Recorded last, after the tree and the header copy are in the work folder, so that the
    // backup's place is what remains to be refused.
    ASSERT_TRUE(RecordTreeSource(work, s));
    VolumePlace v;
    v.devicePath = v.deviceNode = loop.node();
    v.sectorCount = s.sectorCount;
    const QByteArray before = Sha256(loop.node());
    const WriteBackResult r = TreeWriteBack(v, work, mountPoint + QStringLiteral("/backups")).Run();
    const QByteArray after = Sha256(loop.node());
    // Detached even while a device watcher still holds it: a mount left behind
    // outlives the test's folder and its loop device.
    ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    EXPECT_EQ(r.refusal, WriteBackRefusal::BackupPlace);
    EXPECT_EQ(after, before);
}

TEST(TreeWriteBack, AFailedWritePutsTheBackupBack)
{
    UnmountingDiskutil fakes;
    enum Where { FirstUnit, MiddleUnit, ExtentsFile, PrimaryHeader, AlternateHeader, JournalHeader };
    const struct {
        const char* name;
        Where where;
    } cases[] = {
        {"the first catalog unit", FirstUnit},   {"a middle catalog unit", MiddleUnit},
        {"the extents file", ExtentsFile},       {"the primary header", PrimaryHeader},
        {"the alternate header", AlternateHeader}, {"the journal header", JournalHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Damaged d;
        HfsVolumeLayout layout;
        ASSERT_TRUE(MakeDamaged(kSources[4], &d, &layout));
        // The failing bytes are taken from the extents of this volume, not from fixed numbers, so
        // each lies inside the unit its case names.
        const ExtentInfo& cat = d.source.catalogExtents.front();
        const quint64 volumeBytes = d.source.sectorCount * 512;
        // The entries stand in the order of `Where`, which is used as the index; the two must be
        // changed together. For a catalog starting at block 10 with 8 blocks, the middle one is
        // block 14. The alternate header lies 1024 bytes before the volume's end.
        const quint64 at[] = {quint64(cat.startBlock) * d.blockSize,
                              (quint64(cat.startBlock) + cat.blockCount / 2) * d.blockSize,
                              quint64(d.source.extentsExtents.front().startBlock) * d.blockSize,
                              1024,
                              volumeBytes - 1024,
                              layout.journal.offset};
        const QByteArray before = Sha256(d.target);
        FailingWriter writer(d.target, at[c.where]);
        TreeWriteBack writeBack(d.Place(), d.work, d.backups);
        writeBack.SetWriter(&writer);
        const WriteBackResult r = writeBack.Run();
        // Shows that a write did touch the chosen byte; without it a case could end without having
        // met its fault.
        EXPECT_TRUE(writer.failed());
        EXPECT_EQ(r.outcome, WriteBackOutcome::FailedRestored);
        EXPECT_EQ(Sha256(d.target), before);
    }
}

// A device that ends inside the catalog file: nothing is written.
TEST(TreeWriteBack, ADeviceShorterThanTheCatalogIsLeftAlone)
{
    UnmountingDiskutil fakes;
    Damaged d;
    HfsVolumeLayout layout;
    ASSERT_TRUE(MakeDamaged(kSources[2], &d, &layout));
    const ExtentInfo& last = d.source.catalogExtents.back();
    // Cuts the image in the middle of the catalog's last extent: with start block 20 and 6 blocks
    // it ends after block 22. The trees in the work folder stay whole, and the fault shows when
    // the old catalog is read for the backup.
    const qint64 cut = (qint64(last.startBlock) + last.blockCount / 2) * d.blockSize;
    const QString shortImage = d.dir.file(QStringLiteral("short.img"));
    WriteBytes(shortImage, ExistingFileContents(d.target).left(cut));
    LoopDeviceLock hold;
    AttachedLoop loop(shortImage, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    TreeSource s = d.source;
    // The record must name the loop device, or the run would be refused as made from another
    // volume before it got to the backup. The place below keeps the full volume's sector count.
    s.devicePath = loop.node();
    ASSERT_TRUE(RecordTreeSource(d.work, s));
    VolumePlace v = d.Place();
    v.devicePath = v.deviceNode = loop.node();
    const QByteArray before = Sha256(loop.node());
    const WriteBackResult r = TreeWriteBack(v, d.work, d.backups).Run();
    EXPECT_EQ(r.outcome, WriteBackOutcome::Refused);
    EXPECT_EQ(r.refusal, WriteBackRefusal::BackupFailed);
    EXPECT_EQ(Sha256(loop.node()), before);
}

// A volume whose extents tree lost its header node: the tree rebuilt from its
// leaves and the intact catalog go back, and a file of 30 pieces and a catalog
// of 12 extents read as before.
TEST(TreeWriteBack, ARebuiltExtentsTreeKeepsFragmentedFilesWhole)
{
    UnmountingDiskutil fakes;
    HfsVolumeOptions o = BuilderOptions(4096, 12, false);
    HfsVolumeBuilder builder(o);
    QByteArray data;
    // 30 pieces of two 4096-byte blocks make 245760 bytes. The pattern makes misplaced pieces show
    // up in the comparison with icat. The largest product, 245759 * 7919 = 1946165521, still fits
    // an int; much more data would overflow it.
    for (int i = 0; i < 30 * 4096 * 2; ++i)
        data += char((i * 7919) >> 3);
    const quint32 big = builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("big.bin"), data, 30);
    Damaged d;
    const QString image = d.dir.file(QStringLiteral("intact.img"));
    const HfsVolumeLayout layout = builder.Write(image);
    ASSERT_TRUE(layout.error.isEmpty()) << layout.error.toStdString();
    ASSERT_TRUE(d.Make(image, Extents(layout.catalogFile), Extents(layout.extentsFile)));
    // The first block of the extents file holds the header node, and it is wiped in the target
    // after Make has copied the image. The leaves stay, and the scan below has to find them
    // without the header's help.
    PutBytes(d.target, qint64(layout.extentsFile.extents[0].startBlock) * 4096, QByteArray(4096, '\0'));

    ExtentsFilePlace place;
    place.devicePath = d.target;
    place.blockSize = 4096;
    place.extents = d.source.extentsExtents;
    place.clumpSize = 4096;
    const std::atomic<bool> go{false};
    ExtentsRebuild rebuild(place, d.work, go);
    // The scan has to run first, since the repair builds its tree from what was found. The
    // predicate then keeps the records whose file ID is among the files the builder laid out.
    rebuild.ExtentScan();
    const BTreeWriteResult tree = rebuild.RepairExtents(
        [&](const _ExtentAttributeInfo& e, QByteArray*) { return layout.files.contains(e.fileID); });
    ASSERT_TRUE(tree.ok) << tree.error.toStdString();
    // The rebuild has changed the work folder, so the trees are recorded again before the
    // write-back reads them.
    ASSERT_TRUE(RecordTreeSource(d.work, d.source));
    const WriteBackResult r = TreeWriteBack(d.Place(), d.work, d.backups).Run();
    ASSERT_EQ(r.outcome, WriteBackOutcome::Written) << int(r.refusal);

    EXPECT_EQ(Listing(d.target), Listing(d.intact));
    EXPECT_EQ(HostToolBytes(QStringLiteral("icat"), {d.target, QString::number(big)}), data);
    for (const int inode : {int(big), 4})
        EXPECT_EQ(IstatRuns(d.target, inode), IstatRuns(d.intact, inode)) << inode;
    // A fork record holds 8 extents, so more than 8 runs prove that the rebuilt overflow tree was
    // needed to read the file.
    EXPECT_GT(IstatRuns(d.target, int(big)).size(), 8u) << "the file goes on in the overflow file";
}

// An unmount that writes to the volume (as a mounted file system does) after
// the backup: nothing more is written, since the backup no longer holds it.
TEST(TreeWriteBack, AVolumeThatChangedOnUnmountIsLeftAlone)
{
    TempDir tools;
    ToolsDirOverride fakes(tools.path());
    // The device is the second argument of the unmount call. Byte 1100 is offset 76 of the volume
    // header, and conv=notrunc keeps dd from cutting the image off there.
    FakeDiskutil(tools, "printf 'Z' | dd of=\"$2\" bs=1 seek=1100 conv=notrunc 2>/dev/null", kDiskutilNotMounted);
    Damaged d;
    HfsVolumeLayout layout;
    ASSERT_TRUE(MakeDamaged(kSources[2], &d, &layout));
    QByteArray expected = ExistingFileContents(d.target);
    // The expected image has the byte the unmount wrote and nothing else new: the old value must
    // not be restored from the backup either.
    expected[1100] = 'Z';
    const WriteBackResult r = TreeWriteBack(d.Place(), d.work, d.backups).Run();
    EXPECT_EQ(r.outcome, WriteBackOutcome::Refused);
    EXPECT_EQ(r.refusal, WriteBackRefusal::VolumeChanged);
    EXPECT_TRUE(ExistingFileContents(d.target) == expected);
}

namespace {

// The image with the given byte ranges zeroed, to compare what lies outside them.
QByteArray Outside(QByteArray image, const QList<QPair<qint64, qint64>>& ranges)
{
    // Each range is replaced by zeros of the same length, so later offsets stay valid and two
    // images can be compared directly.
    for (const auto& r : ranges)
        image.replace(r.first, r.second, QByteArray(int(r.second), '\0'));
    return image;
}

} // namespace

// The whole repair: a pass over the damaged copy leaves its trees and their
// record in the work folder without writing to the volume, then the write-back
// job puts them on the volume, which reads as the intact one again.
TEST(TreeWriteBack, APassThenTheWriteBackJobRepairsTheVolume)
{
    UnmountingDiskutil fakes;
    // xorriso's volume holds more than a catalog node of records: the tiny one
    // of the other tests leaves the new tree no room.
    for (const bool xorriso : {true, false}) {
        SCOPED_TRACE(xorriso ? "xorriso, 2048-byte blocks" : "builder, 4096-byte blocks");
        Damaged d;
        HfsVolumeLayout layout;
        if (xorriso) {
            const QString image = d.dir.file(QStringLiteral("intact.img"));
            ASSERT_TRUE(MakeXorrisoHfsPlus(MakeXorrisoTree(d.dir), 2048, image));
            // Make is told where the trees lie in the intact image; the same extents are used
            // below to leave them out of the byte comparison.
            ASSERT_TRUE(d.Make(image, IstatRuns(image, 4), IstatRuns(image, 3)));
        } else {
            ASSERT_TRUE(MakeDamaged(kSources[2], &d, &layout));
        }
        const QByteArray before = ExistingFileContents(d.target);
        const QString intactListing = Listing(d.intact);
        ASSERT_NE(Listing(d.target), intactListing) << "the damage did not show";
        // Unlike a bare TreeWriteBack, this also runs the pass, so the trees written are those
        // gathered from the damaged target.
        const WriteBackResult r = PassThenWriteBack(d.target, d.work, d.backups);
        ASSERT_EQ(r.outcome, WriteBackOutcome::Written) << int(r.refusal) << r.readBackFault.toStdString();

        EXPECT_EQ(Listing(d.target), intactListing) << "no lost-items folder: nothing went into it";
        EXPECT_EQ(Md5s(d.target, UserItems(intactListing)), Md5s(d.intact, UserItems(intactListing)));
        ExpectBackupOf(r.backupFolder, before);
        const QByteArray after = ExistingFileContents(d.target);
        // Byte 32 of the volume header is the file count, big-endian.
        EXPECT_EQ(Be32(after.mid(1024, 512), 32), Be32(ExistingFileContents(d.intact).mid(1024, 512), 32))
            << "file count";

        // The places a write-back may change: the header at byte 1024, the one 1024 bytes before
        // the end, and the extents of both trees. Anything else must be as it was before, so user
        // data and free space are covered too.
        QList<QPair<qint64, qint64>> written{{1024, 512}, {after.size() - 1024, 512}};
        for (const ExtentInfoList* l : {&d.source.catalogExtents, &d.source.extentsExtents})
            for (const ExtentInfo& e : *l)
                written.append({qint64(e.startBlock) * d.blockSize, qint64(e.blockCount) * d.blockSize});
        EXPECT_TRUE(Outside(after, written) == Outside(before, written)) << "bytes outside the trees changed";
    }
}

// A folder whose own record and thread are gone: its files come back under the
// lost-items folder, each with its bytes.
TEST(TreeWriteBack, AFolderWithoutItsRecordsGivesItsFilesToTheLostItemsFolder)
{
    UnmountingDiskutil fakes;
    Damaged d;
    HfsVolumeLayout layout;
    ASSERT_TRUE(MakeDamaged(kSources[2], &d, &layout));
    QByteArray image = ExistingFileContents(d.target);
    // Names in the catalog are UTF-16 in big-endian order, so the four letters take 8 bytes.
    const QByteArray docs = QByteArray("\0d\0o\0c\0s", 8);
    // Folder record: key length 14, parent 2 (the root), 4 units of name, type 1.
    const qint64 folder = image.indexOf(QByteArray("\0\x0e\0\0\0\x02\0\x04", 8) + docs + QByteArray("\0\x01", 2));
    // Thread record: type 3, two reserved bytes, parent 2, the name; its 8-byte key before it.
    const qint64 thread = image.indexOf(QByteArray("\0\x03\0\0\0\0\0\x02\0\x04", 10) + docs) - 8;
    // indexOf gives -1 when the pattern is absent, and the thread's place would then be -9; either
    // must end the test before the replacements below.
    ASSERT_GT(folder, 0);
    ASSERT_GT(thread, 0);
    // The folder goes with its 2-byte key length, its 14-byte key and the 88 bytes of the record.
    // The thread goes with its 8-byte key and 18 bytes: 10 up to the name, and 8 of name.
    image.replace(folder, 2 + 14 + 88, QByteArray(2 + 14 + 88, '\0'));
    image.replace(thread, 8 + 18, QByteArray(8 + 18, '\0'));
    WriteBytes(d.target, image);

    const WriteBackResult r = PassThenWriteBack(d.target, d.work, d.backups);
    ASSERT_EQ(r.outcome, WriteBackOutcome::Written) << int(r.refusal);
    QString expected = Listing(d.intact);
    // The lost-items folder gets an ID of its own that cannot be known beforehand, so the number
    // is replaced by LOST on both sides.
    const QRegularExpression docsLine(QStringLiteral("^d/d \\d+:\\tdocs$"), QRegularExpression::MultilineOption);
    ASSERT_TRUE(expected.contains(docsLine));
    expected.replace(docsLine, QStringLiteral("d/d LOST:\tLostData"));
    expected.replace(QStringLiteral("\tdocs/"), QStringLiteral("\tLostData/"));
    QStringList lines = LinesWithLostItems(Listing(d.target));
    lines.replaceInStrings(QRegularExpression(QStringLiteral("^d/d \\d+:\\tLostData$")), QStringLiteral("d/d LOST:\tLostData"));
    EXPECT_EQ(lines, LinesWithLostItems(expected));
    QStringList sums = Md5s(d.target, UserItems(Listing(d.target)));
    // The real folder name ends in eight hex digits that vary. Mapped back to docs/, the paths can
    // be compared with those of the intact volume; both lists are sorted because the new name can
    // change the order.
    sums.replaceInStrings(QRegularExpression(QStringLiteral("\\tLostData-[0-9a-f]{8}/")), QStringLiteral("\tdocs/"));
    sums.sort();
    QStringList intactSums = Md5s(d.intact, UserItems(Listing(d.intact)));
    intactSums.sort();
    EXPECT_EQ(sums, intactSums);
}

namespace {

// The same image with the primary, or both, volume headers zeroed, and a work
// and backup folder beside it, for a whole pass and write-back.
bool MakeHeaderless(const QString& intact, bool alternateToo, Damaged* d)
{
    // Here the set is filled by hand and no trees are put into the work folder, so a pass has to
    // run before a write-back can. `source` is not filled either.
    d->intact = intact;
    d->target = d->dir.file(QStringLiteral("target.img"));
    d->work = d->dir.file(QStringLiteral("work"));
    d->backups = d->dir.file(QStringLiteral("backups"));
    QDir().mkpath(d->work);
    WriteBytes(d->target, ExistingFileContents(intact));
    ZeroHeaders(d->target, alternateToo);
    // Also serves as the check that losing the headers shows in the listing; false means the test
    // would prove nothing.
    return Listing(d->target) != Listing(intact);
}

QStringList WithoutLostItems(const QString& listing)
{
    // A path follows a tab in the listing, so this drops the lost-items folder and what lies in
    // it, but not an item that has the same text further down its path.
    QStringList lines = listing.split('\n');
    lines.removeIf([](const QString& l) { return l.contains(QLatin1String("\tLostData-")); });
    return lines;
}

} // namespace

// A volume whose primary header, or both headers, were lost: the pass works
// from the alternate or the journal's copy, and the write-back writes both
// headers from it, so that The Sleuth Kit reads the volume whole again.
TEST(TreeWriteBack, LostHeadersComeBackFromTheHeaderThePassUsed)
{
    UnmountingDiskutil fakes;
    const struct {
        const char* name;
        int xorrisoBlockSize;   // 0: the builder, journaled, the journal holding a header copy
        bool alternateToo;
    } cases[] = {
        {"xorriso, primary zeroed", 2048, false},
        {"xorriso, 512-byte blocks, primary zeroed", 512, false},
        {"builder, journaled, primary zeroed", 0, false},
        {"builder, journaled, both zeroed: the journal's copy", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Damaged d;
        QString intact;
        if (c.xorrisoBlockSize) {
            intact = d.dir.file(QStringLiteral("intact.img"));
            ASSERT_TRUE(MakeXorrisoHfsPlus(MakeXorrisoTree(d.dir), c.xorrisoBlockSize, intact)) << "xorriso failed";
        } else {
            HfsVolumeOptions o;
            HfsJournalOptions j;
            HfsJournalBlock junk;
            // The first transaction carries sector 40, which is not the header. The copy of sector
            // 2, byte 1024, comes in the second, so the search has to go past the first
            // transaction to find a header.
            junk.bnum = 40;
            junk.bsize = 512;
            HfsJournalBlock copy;
            copy.bnum = 2;
            copy.bsize = 512;
            HfsJournalTransaction first, second;
            first.blocks = {junk};
            second.blocks = {copy};
            j.transactions = {first, second};
            o.journal = j;
            intact = MakeBuilderVolume(d.dir, QStringLiteral("intact.img"), o);
            ASSERT_FALSE(intact.isEmpty());
        }
        ASSERT_TRUE(MakeHeaderless(intact, c.alternateToo, &d)) << "the damage did not show";
        const WriteBackResult r = PassThenWriteBack(d.target, d.work, d.backups);
        ASSERT_EQ(r.outcome, WriteBackOutcome::Written) << int(r.refusal) << r.readBackFault.toStdString();

        EXPECT_EQ(WithoutLostItems(Listing(d.target)), WithoutLostItems(Listing(intact)));
        const QString items = UserItems(Listing(intact));
        EXPECT_EQ(Md5s(d.target, items, 7), Md5s(intact, items, 7));
        const QByteArray after = ExistingFileContents(d.target);
        const QByteArray primary = after.mid(1024, 512);
        // The two headers are compared with each other first, so the field checks below need to
        // look at the primary one alone.
        EXPECT_TRUE(primary == after.mid(after.size() - 1024, 512)) << "both headers are the same";
        const QByteArray was = ExistingFileContents(intact).mid(1024, 512);
        EXPECT_EQ(primary.left(32), was.left(32)) << "signature, attributes, journal block and dates";
        // The free-block count follows the new allocation file (the damage tests
        // check it against that file); xorriso's headers say 0 whatever it holds.
        EXPECT_EQ(primary.mid(40, 8), was.mid(40, 8)) << "block size and count";
        EXPECT_EQ(Be32(primary, 32), Be32(was, 32)) << "file count";
        EXPECT_EQ(Be32(primary, 36), Be32(was, 36)) << "folder count: no lost-items folder was needed";
        // The catalog's fork record starts at byte 272 of the header. Its 80 bytes are an 8-byte
        // size, a 4-byte clump size, a 4-byte block count and 8 extents of 8 bytes.
        EXPECT_EQ(primary.mid(272, 80), was.mid(272, 80)) << "the catalog's fork";
        EXPECT_TRUE(FindWriteBackMarks(d.backups).isEmpty()) << "the mark goes with a finished write-back";
    }
}

// Only a volume the system has mounted is refused as mounted: a volume whose
// file system no probe reads (its primary header lost) is not.
TEST(TreeWriteBack, OnlyAMountedVolumeIsRefusedAsMounted)
{
    {
        TempDir tools;
        ToolsDirOverride fakes(tools.path());
        // "No" and "Not applicable" both count as not mounted. An unfamiliar word, or an answer
        // without the line, gives Unknown and is not taken for a no.
        const struct {
            QByteArray info;
            MountState state;
        } answers[] = {
            {"echo '   Mounted:                   Yes'", MountState::Mounted},
            {"echo '   Mounted:                   No'", MountState::NotMounted},
            {"echo '   Mounted:                   Not applicable (no file system)'", MountState::NotMounted},
            {"echo '   Mounted:                   Perhaps'", MountState::Unknown},
            {"echo '   Volume Name:               x'", MountState::Unknown},
        };
        for (const auto& a : answers) {
            SCOPED_TRACE(a.info.toStdString());
            FakeDiskutil(tools, kDiskutilUnmounts, a.info);
            EXPECT_EQ(MountStateOf(QStringLiteral("/dev/disk9")), a.state);
        }
    }
    // The stand-in itself, over a loop device holding a volume without its primary header.
    TempDir dir;
    const QString image = MakeBuilderVolume(dir, QStringLiteral("v.img"), HfsVolumeOptions());
    ASSERT_FALSE(image.isEmpty());
    // With the primary header gone, a probe finds no file system on the device; the answer must
    // still be that it is not mounted.
    ZeroHeaders(image, false);
    LoopDeviceLock hold;
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString bsdName = BsdNameOfNode(loop.node());
    ASSERT_FALSE(bsdName.isEmpty());
    EXPECT_EQ(MountStateOf(QStringLiteral("/dev/") + bsdName), MountState::NotMounted);
}

// A device attached read-only is refused as such before anything is backed up or written.
TEST(TreeWriteBack, AReadOnlyDeviceIsRefusedAsReadOnly)
{
    UnmountingDiskutil fakes;
    Damaged d;
    HfsVolumeLayout layout;
    ASSERT_TRUE(MakeDamaged(kSources[2], &d, &layout));
    LoopDeviceLock hold;
    bool ok = false;
    // losetup -f picks a free loop device and --show prints its node, with a line end that has to
    // be trimmed. The -r makes the device read-only, while the image file itself stays writable.
    const QString node = RunHost(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"),
                                                             QStringLiteral("-r"), d.target},
                                 &ok)
                             .trimmed();
    ASSERT_TRUE(ok && !node.isEmpty()) << "losetup -r failed";
    VolumePlace v = d.Place();
    v.devicePath = v.deviceNode = node;
    const QByteArray before = Sha256(d.target);
    const WriteBackResult r = TreeWriteBack(v, d.work, d.backups).Run();
    // Detached before the expectations, since no object here does it at the end of the test.
    RunHost(QStringLiteral("losetup"), {QStringLiteral("-d"), node}, &ok);
    EXPECT_EQ(r.outcome, WriteBackOutcome::Refused);
    EXPECT_EQ(r.refusal, WriteBackRefusal::ReadOnly);
    EXPECT_TRUE(r.backupFolder.isEmpty());
    EXPECT_EQ(Sha256(d.target), before);
}

namespace {

// A device that goes away at its n-th write (a pulled cable, a power cut): that
// write lands half, and nothing after it reaches the device, the restore's
// writes included; or, with `goneAt` 0, once `goneAfter` writes have landed
// whole. What is on the volume then is what a killed write-back leaves.
class VanishingWriter : public VolumeWriter
{
public:
    // With goneAt 2, the first write lands whole, the second by half, and then the device is gone.
    // With goneAt 0 and goneAfter 5, five writes land whole, and the reads, writes and flushes
    // after them fail.
    VanishingWriter(const QString& path, int goneAt, int goneAfter)
        : m_Device(path), m_nGoneAt(goneAt), m_nGoneAfter(goneAt ? goneAt : goneAfter)
    {
    }
    bool Read(quint64 byte, char* out, quint32 bytes) override { return !Gone() && m_Device.Read(byte, out, bytes); }
    bool Write(quint64 byte, const char* data, quint32 bytes) override
    {
        if (Gone())
            return false;
        // The count goes up before the comparison, so writes are numbered from 1 and a goneAt of 0
        // never matches. Writes refused above are not counted, which keeps writes() at the number
        // that reached the device.
        if (++m_nWrites == m_nGoneAt) {
            m_Device.Write(byte, data, bytes / 2);
            m_Device.Flush();
            return false;
        }
        return m_Device.Write(byte, data, bytes);
    }
    bool Flush() override { return !Gone() && m_Device.Flush(); }
    int writes() const { return m_nWrites; }

private:
    bool Gone() const { return m_nWrites >= m_nGoneAfter; }
    DeviceWriter m_Device;
    int m_nGoneAt;
    int m_nGoneAfter;
    int m_nWrites = 0;
};

// Acknowledges every write and keeps it in a cache of its own, which its reads
// answer from; the device never gets them.
class DroppingWriter : public VolumeWriter
{
public:
    explicit DroppingWriter(const QString& path) : m_Device(path) {}
    bool Read(quint64 byte, char* out, quint32 bytes) override
    {
        // The device's bytes are read first and the cached writes laid over them. A cached write
        // of 512 bytes at 1024 fills out[1024] to out[1535] for a read of 4096 bytes at 0; the
        // part outside the range asked for is skipped.
        if (!m_Device.Read(byte, out, bytes))
            return false;
        for (auto it = m_Cache.cbegin(); it != m_Cache.cend(); ++it)
            for (quint32 i = 0; i < quint32(it.value().size()); ++i)
                if (it.key() + i >= byte && it.key() + i < byte + bytes)
                    out[it.key() + i - byte] = it.value().at(int(i));
        return true;
    }
    bool Write(quint64 byte, const char* data, quint32 bytes) override
    {
        // A second write at the same offset replaces the first. Entries are laid over in order of
        // offset, not of time.
        m_Cache.insert(byte, QByteArray(data, int(bytes)));
        return true;
    }
    bool Flush() override { return true; }

private:
    DeviceWriter m_Device;
    QMap<quint64, QByteArray> m_Cache;
};

} // namespace

// A write-back cut short at each of its write steps leaves its mark, an empty
// journal once the first write is done, and a backup that puts the volume back
// exactly as it was.
TEST(TreeWriteBack, AWriteBackCutShortIsPutBackFromItsBackup)
{
    UnmountingDiskutil fakes;
    // This volume is made just to count its tree blocks, because the table of cases needs the
    // counts before the loop makes the volumes it works on.
    Damaged probe;
    HfsVolumeLayout layout;
    ASSERT_TRUE(MakeDamaged(kSources[4], &probe, &layout));
    quint32 catalogUnits = 0;
    quint32 extentsUnits = 0;
    for (const ExtentInfo& e : probe.source.catalogExtents)
        catalogUnits += e.blockCount;
    for (const ExtentInfo& e : probe.source.extentsExtents)
        extentsUnits += e.blockCount;
    const int trees = int(catalogUnits + extentsUnits);
    // Write 1 is the journal header; the catalog, the extents file and the two volume headers
    // follow in that order. With 10 catalog and 4 extents blocks, the catalog takes writes 2 to
    // 11, the extents file 12 to 15, the primary header 16 and the alternate 17.
    const struct {
        const char* name;
        int goneAt;   // the write at which the device goes; 0: once the last has landed
    } cases[] = {
        {"the journal header", 1},
        {"the first catalog unit", 2},
        {"a middle catalog unit", 2 + int(catalogUnits / 2)},
        {"the first extents unit", 2 + int(catalogUnits)},
        {"the primary header", 2 + trees},
        {"the alternate header", 3 + trees},
        {"after the last write", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Damaged d;
        ASSERT_TRUE(MakeDamaged(kSources[4], &d, &layout));
        const QByteArray before = Sha256(d.target);
        VanishingWriter writer(d.target, c.goneAt, 3 + trees);
        TreeWriteBack writeBack(d.Place(), d.work, d.backups);
        writeBack.SetWriter(&writer);
        const WriteBackResult r = writeBack.Run();
        // The restore goes through the same vanished device and fails too, even when the last
        // write had landed, for then the reads and flushes after it fail.
        EXPECT_EQ(r.outcome, WriteBackOutcome::FailedNotRestored);
        EXPECT_EQ(writer.writes(), c.goneAt ? c.goneAt : 3 + trees);
        // In the first case the write cut short is the journal header itself, so nothing is asked
        // of it there.
        if (c.goneAt != 1) {
            const QByteArray jh = ExistingFileContents(d.target).mid(qint64(layout.journal.offset), 24);
            EXPECT_EQ(jh.mid(8, 8), jh.mid(16, 8)) << "the journal is empty: no old transaction is replayed over new trees";
        }
        EXPECT_NE(Sha256(d.target), before) << "the volume is half written";

        // The mark is found from the backup folder alone, as a later run would have to find it.
        // The restore below takes the folder and the device path, so it does not pass through the
        // vanished writer.
        const QList<WriteBackMark> marks = FindWriteBackMarks(d.backups);
        ASSERT_EQ(marks.size(), 1);
        EXPECT_EQ(marks[0].folder, QFileInfo(r.backupFolder).absoluteFilePath());
        EXPECT_EQ(marks[0].devicePath, d.target);
        EXPECT_TRUE(DeviceHoldsMarkedVolume(marks[0]));
        ASSERT_TRUE(RestoreVolumeBackup(marks[0].folder, d.target));
        EXPECT_EQ(Sha256(d.target), before);
    }
}

// A device that acknowledges writes and drops them is caught by the read-back
// past the page cache: a failure, the volume as it was, the mark kept.
TEST(TreeWriteBack, ADeviceThatDropsItsWritesIsAFailure)
{
    UnmountingDiskutil fakes;
    Damaged d;
    HfsVolumeLayout layout;
    ASSERT_TRUE(MakeDamaged(kSources[2], &d, &layout));
    const QByteArray before = Sha256(d.target);
    DroppingWriter writer(d.target);
    TreeWriteBack writeBack(d.Place(), d.work, d.backups);
    // This writer's own reads show the new bytes, so a read-back through it would find nothing
    // wrong.
    writeBack.SetWriter(&writer);
    const WriteBackResult r = writeBack.Run();
    EXPECT_EQ(r.outcome, WriteBackOutcome::NotReadBack);
    EXPECT_FALSE(r.readBackFault.isEmpty());
    EXPECT_EQ(Sha256(d.target), before);
    EXPECT_EQ(FindWriteBackMarks(d.backups).size(), 1) << "the backup stays offered";
}

// The read-back's look at a tree: the builder's catalog and extents trees are
// sound; each damage below is named.
TEST(TreeWriteBack, TheReadBackFindsABrokenTree)
{
    Damaged d;
    HfsVolumeLayout layout;
    ASSERT_TRUE(MakeDamaged(kSources[2], &d, &layout));
    const QByteArray catalog = ExistingFileContents(d.work + QLatin1Char('/') + kCatalogTreeFile);
    // The flag is true for a catalog and false for an extents tree, and an empty text means that
    // no fault was found. Both trees must pass undamaged, or the failures below would say nothing
    // about the damage.
    EXPECT_EQ(WrittenTreeFault(catalog, true), QString());
    EXPECT_EQ(WrittenTreeFault(ExistingFileContents(d.work + QLatin1Char('/') + kExtentTreeFile), false), QString());
    // Offsets into the header node: the node size is at byte 32, the first leaf at 24, the count
    // of leaf records at 20 and the count of nodes at 36.
    const quint32 nodeSize = qFromBigEndian<quint16>(catalog.constData() + 32);
    const quint32 firstLeaf = Be32(catalog, 24);
    const struct {
        const char* name;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"no header node", [](QByteArray& t) { t[8] = 0; }},
        {"a node size that is none", [](QByteArray& t) { qToBigEndian<quint16>(1000, t.data() + 32); }},
        {"more nodes than the file holds", [](QByteArray& t) { qToBigEndian<quint32>(1u << 30, t.data() + 36); }},
        {"the map without the first leaf", [&](QByteArray& t) {
             // Record offsets stand at the end of a node, last record first, two bytes each. The
             // map is the header node's third record, so its offset lies 6 bytes before the node's
             // end.
             const int map = qFromBigEndian<quint16>(t.constData() + nodeSize - 6);
             // One bit stands for a node, highest bit first: for leaf 1 this clears 0x40 in the
             // map's first byte, which marks a node in use as free.
             t[map + int(firstLeaf / 8)] = char(quint8(t.at(map + int(firstLeaf / 8))) & ~(0x80 >> (firstLeaf % 8)));
         }},
        {"a leaf that is no leaf", [&](QByteArray& t) { t[int(firstLeaf * nodeSize + 8)] = 0; }},
        {"the leaf records miscounted", [](QByteArray& t) { qToBigEndian<quint32>(Be32(t, 20) + 1, t.data() + 20); }},
        {"the leaves in a loop", [&](QByteArray& t) { qToBigEndian<quint32>(firstLeaf, t.data() + firstLeaf * nodeSize); }},
        {"no root folder", [&](QByteArray& t) {
             // The root's folder record: key parent 1; its type made a file thread's.
             const int at = t.indexOf(QByteArray("\0\x01\0\x07\0B\0u\0i\0l\0d\0e\0r\0\x01", 20));
             ASSERT_GT(at, 0);
             t[at + 19] = 9;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so the faults do not add up and `catalog` stays sound
        // for the next one.
        QByteArray tree = catalog;
        c.damage(tree);
        EXPECT_FALSE(WrittenTreeFault(tree, true).isEmpty());
    }
}
