/*
 * Reads real HFS and HFS Plus headers out of fixture images, runs them through ConvertMDB and
 * ConvertVib, and compares the decoded numbers with what independent tools say of the same
 * volumes. ReadHeader fetches the raw struct, and Field picks single values out of a tool's text
 * report. Each test keeps an untouched copy of the header, to show which fields the conversion
 * leaves alone and that a second conversion brings the original bytes back.
 */
#include "common/ByteOrder.h"
#include "common/HfsHeaders.h"
#include "common/SectorRead.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>

namespace {

template <class Header> Header ReadHeader(const QString& image, qint64 volumeSector)
{
    Header h{};
    // The header sits at byte 1024 of the volume.
    EXPECT_EQ(ReadDiskForUnicode(image, volumeSector + 2, &h, sizeof h, 0, 512),
              static_cast<qint64>(sizeof h));
    return h;
}

QString Field(const QString& report, const QString& pattern)
{
    // A report without the pattern fails the test here but does not stop it: the caller goes on
    // with an empty string, which toUInt turns into 0.
    const auto m = QRegularExpression(pattern).match(report);
    EXPECT_TRUE(m.hasMatch()) << "no " << pattern.toStdString() << " in\n" << report.toStdString();
    return m.captured(1);
}

TEST(HfsHeaders, ConvertMdbOfARealClassicHfsVolume)
{
    const QString image = FixturePath("hfs.img");
    HFSMasterDirectoryBlock mdb = ReadHeader<HFSMasterDirectoryBlock>(image, 0);
    const HFSMasterDirectoryBlock raw = mdb;
    ConvertMDB(&mdb);

    // Compared as bytes, so the signature must still be in disk order after the conversion, and so
    // must the name, a length byte followed by its characters.
    EXPECT_EQ(0, memcmp(&mdb.drSigWord, "BD", 2));
    EXPECT_EQ(0, memcmp(mdb.drVN, raw.drVN, sizeof mdb.drVN));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(mdb.drVN + 1), mdb.drVN[0]), "Test HFS");
    EXPECT_EQ(mdb.drNmFls, 1);      // a.txt; b.txt lies in Sub
    EXPECT_EQ(mdb.drNmRtDirs, 1);
    EXPECT_EQ(mdb.drFilCnt, 2u);
    EXPECT_EQ(mdb.drDirCnt, 1u);
    EXPECT_EQ(mdb.drAlBlkSiz % 512, 0u);
    // drAlBlSt counts 512-byte sectors but drNmAlBlks counts allocation blocks, so both are
    // brought to bytes, in 64 bits to keep the products from wrapping.
    EXPECT_LE(mdb.drAlBlSt * 512ull + quint64(mdb.drNmAlBlks) * mdb.drAlBlkSiz, 1474560ull);

    // hfsutils' own report of the same volume.
    QFile hvol(FixturePath("hfs.hvol.txt"));
    ASSERT_TRUE(hvol.open(QIODevice::ReadOnly));
    const quint64 freeBytes = Field(QString::fromUtf8(hvol.readAll()), "has (\\d+) bytes free").toULongLong();
    EXPECT_EQ(quint64(mdb.drFreeBks) * mdb.drAlBlkSiz, freeBytes);

    ConvertMDB(&mdb);
    EXPECT_EQ(0, memcmp(&mdb, &raw, sizeof mdb)) << "converting twice restores the block";
}

TEST(HfsHeaders, ConvertVibAgreesWithAnIndependentReader)
{
    const QString image = FixturePath("hfsplus.iso");
    // The image's Apple partition map puts the HFS Plus volume at sector 128.
    const QString report = HostToolOutput("fsstat", {"-o", "128", image});
    HFSPlusVolumeHeader vh = ReadHeader<HFSPlusVolumeHeader>(image, 128);
    const HFSPlusVolumeHeader raw = vh;
    ConvertVib(&vh);

    EXPECT_EQ(0, memcmp(&vh.signature, "H+", 2));
    EXPECT_EQ(vh.version, raw.version);
    EXPECT_EQ(0, memcmp(vh.finderInfo, raw.finderInfo, sizeof vh.finderInfo));
    EXPECT_EQ(vh.blockSize, Field(report, "Allocation Block Size: (\\d+)").toUInt());
    // The report gives the number of the last block, counted from 0, hence one less than the
    // total.
    EXPECT_EQ(vh.totalBlocks - 1, Field(report, "Block Range: 0 - (\\d+)").toUInt());
    EXPECT_EQ(vh.freeBlocks, Field(report, "Number of Free Blocks: (\\d+)").toUInt());
    EXPECT_EQ(vh.fileCount, Field(report, "Number of files: (\\d+)").toUInt());
    EXPECT_EQ(vh.folderCount, Field(report, "Number of folders: (\\d+)").toUInt());
    EXPECT_EQ(QString::number(vh.lastMountedVersion, 16), Field(report, "Last Mounted By: \\S+ \\((\\w+)"));
    const QDateTime created = QDateTime::fromString(
        Field(report, "Creation Date: \\s*(\\S+ \\S+)"), "yyyy-MM-dd HH:mm:ss");
    const qint64 macToUnix = 2082844800;
    // createDate counts seconds from 1904, toSecsSinceEpoch from 1970. The printed clock time is
    // taken as UTC digit for digit, so the host's time zone cannot shift the result.
    EXPECT_EQ(qint64(vh.createDate) - macToUnix, QDateTime(created.date(), created.time(), Qt::UTC).toSecsSinceEpoch());
    EXPECT_GT(vh.catalogFile.logicalSize, 0u);

    ConvertVib(&vh);
    EXPECT_EQ(0, memcmp(&vh, &raw, sizeof vh));
}

} // namespace
