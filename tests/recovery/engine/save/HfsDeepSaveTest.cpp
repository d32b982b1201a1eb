#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "support/hfs/HfsVolumeBuilder.h"
#include "../fs/ResultListing.h"
#include "../fs/carving/CarvingPass.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QString Md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The file's bytes as the saver writes them for a preview.
QByteArray Saved(const tagNTDIR* entry, const QString& name)
{
    TempDir dest;
    QSavingFilesThread thread;
    const QString saved = thread.ExtractEntry(const_cast<tagNTDIR*>(entry), dest.path(), name);
    EXPECT_FALSE(saved.isEmpty()) << name.toStdString();
    EXPECT_EQ(thread.IncompleteFiles() + thread.FailedFiles(), 0u) << name.toStdString();
    return saved.isEmpty() ? QByteArray() : FileContents(saved);
}

// The inode fls gives a file in the volume's root.
QString RootInode(const QString& image, const QString& name)
{
    const QString listing = HostToolOutput(QStringLiteral("fls"), {image});
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.section(QLatin1Char('\t'), 1) == name)
            return line.section(QLatin1Char(' '), 1).section(QLatin1Char(':'), 0, 0);
    return QString();
}

// Files of the volume's root, found by the scan, save as icat reads them from `image`.
void ExpectSavedAsIcat(std::initializer_list<const char*> names, const QString& image)
{
    for (const char* name : names) {
        const tagNTDIR* entry = FileNamed(QString::fromLatin1(name));
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(Md5(Saved(entry, QString::fromLatin1(name))),
                  Md5(HostToolBytes(QStringLiteral("icat"), {image, RootInode(image, QString::fromLatin1(name))})))
            << name;
    }
}

// A deep scan of built HFS Plus volumes whose fragmented file goes on in the
// extents overflow file: the leaf nodes of that file that the sector pass
// found give the fork its further extents, and the saved file is icat's.
TEST(HfsDeepSave, ForksGoOnInTheExtentsLeavesTheSectorPassFound)
{
    TempDir work;
    const QByteArray text = YesBytes("fragmented data fork line", 61000);
    struct Case {
        quint32 blockSize;
        int fragments;
    } const cases[] = {{4096, 12}, {512, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        HfsVolumeOptions options;
        options.blockSize = c.blockSize;
        options.freeBlocks = 64;
        HfsVolumeBuilder builder(options);
        builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("one.bin"), text.left(9000));
        builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("frag.bin"), text, c.fragments);
        const QString image = work.file(QStringLiteral("frag-%1.img").arg(c.blockSize));
        const HfsVolumeLayout layout = builder.Write(image);
        ASSERT_TRUE(layout.error.isEmpty()) << layout.error.toStdString();
        ASSERT_GT(layout.files.last().extents.size(), 8) << "the fork must go on in the overflow file";

        ScannedVolume v(image, false, false, 0, true);
        ASSERT_NE(v.volume->fs.m_pExtentsNodeHead, nullptr) << "no extents leaf node found";
        ExpectSavedAsIcat({"one.bin", "frag.bin"}, image);
    }
}

// A built HFS Plus volume 1 MiB into a disk, its header at byte 1,024 blank:
// the deep scan of the whole disk finds no header at the disk's start, so
// the copy at the volume's end, which the pass meets, says where its blocks
// count from and how large they are; the files save as icat reads them from
// the volume intact, also with an older copy of its catalog before it.
TEST(HfsDeepSave, ABlankHeadersVolumeInADiskCountsBlocksFromTheCopyAtItsEnd)
{
    TempDir work;
    const BlankHeaderVolume built = WriteBlankHeaderVolume(work);
    const QString& intact = built.intact;
    const QString& blank = built.blank;
    constexpr quint64 kStart = 2048;
    const QByteArray volume = FileContents(intact);
    // The catalog file: the header's first catalog extent, in 2 KiB blocks.
    const QByteArray catalog = volume.mid(qFromBigEndian<quint32>(volume.constData() + 1024 + 288) * 2048,
                                          qFromBigEndian<quint32>(volume.constData() + 1024 + 292) * 2048);
    ASSERT_FALSE(catalog.isEmpty());
    for (const bool copyBefore : {false, true}) {
        SCOPED_TRACE(copyBefore ? "a catalog copy before it" : "alone");
        QByteArray before(int(kStart * 512), '\0');
        if (copyBefore)
            before.replace(100 * 512, catalog.size(), catalog);
        const QString disk = work.file(QStringLiteral("disk.img"));
        WriteBytes(disk, before + FileContents(blank) + QByteArray(1 << 20, '\0'));

        ScannedVolume v(disk, false, false, 0, true);
        EXPECT_EQ(v.volume->fs.m_llVolumeStart + v.volume->fs.m_llBlockOffset, kStart);
        EXPECT_EQ(v.volume->fs.m_dwSectorsPerBlock, 4u);
        ExpectSavedAsIcat({"one.bin", "two.bin"}, intact);
    }
}

// Plain HFS volumes made by hformat and hcopy: the deep scan finds the
// catalog's 512-byte leaf nodes and lists what hls lists (the quick scan's
// tests hold that), hfs-frag.img also the old records of files it deleted;
// it saves the files whole, the fragmented one through its overflow extents,
// and carves a JPEG pasted into free blocks of hfs.img.
TEST(HfsDeepSave, ClassicHfsVolumesAreListedCarvedAndSaved)
{
    const ShippedTypesSelection shipped;
    TempDir work;
    const QByteArray jpeg = FileContents(FixturePath(QStringLiteral("hfs-deep-sample.jpg")));
    ASSERT_GT(jpeg.size(), 1000);
    constexpr quint64 kJpegSector = 2400;   // in the free blocks at the volume's end
    const QString withJpeg = PatchedFixture(work, QStringLiteral("hfs.img"), [&](QByteArray& img) {
        img.replace(qsizetype(kJpegSector * 512), jpeg.size(), jpeg);
    });
    struct Case {
        QString image;
        quint64 sectors;
        QMap<QString, QString> listed;   // what hls lists
        bool whole;                      // the deep scan lists nothing else but the JPEG
        const char* file;
        QByteArray bytes;
    } const cases[] = {
        {withJpeg, 2880, {{"a.txt", "r 6"}, {"Sub", "d"}, {"Sub/b.txt", "r 6"}}, true, "b.txt", "hello\n"},
        {QStringLiteral("hfs-frag.img"), 1600, {{"big.bin", "r 60000"}}, false, "big.bin",
         FileContents(FixturePath(QStringLiteral("hfs-frag-big.bin")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.toStdString());
        ASSERT_FALSE(c.bytes.isEmpty());
        ScannedVolume v(c.image, false, true, c.sectors, true);
        ASSERT_NE(v.volume->fs.m_pFoundRunHead, nullptr) << "no catalog leaf node found";
        EXPECT_EQ(v.volume->fs.m_pFoundRunHead->dwNodeSize, 512u);
        auto listing = ResultListing();
        for (auto it = c.listed.cbegin(); it != c.listed.cend(); ++it)
            EXPECT_EQ(listing.value(it.key()), it.value()) << it.key().toStdString();
        const tagNTDIR* entry = FileNamed(QString::fromLatin1(c.file));
        ASSERT_TRUE(entry);
        EXPECT_EQ(Md5(Saved(entry, QString::fromLatin1(c.file))), Md5(c.bytes));
        if (!c.whole)
            continue;
        QStringList carved;
        for (auto it = listing.cbegin(); it != listing.cend();) {
            if (it.key().startsWith(QLatin1String("Raw Data/JPEG/"))) {
                carved << it.key();
                EXPECT_EQ(it.value(), QStringLiteral("r %1").arg(jpeg.size()));
            }
            it = it.key().startsWith(QLatin1String("Raw Data")) ? listing.erase(it) : std::next(it);
        }
        EXPECT_EQ(listing, c.listed);
        ASSERT_EQ(carved.size(), 1);
        const tagNTDIR* found = FileNamed(carved[0].section(QLatin1Char('/'), -1));
        ASSERT_TRUE(found);
        EXPECT_EQ(Md5(Saved(found, QStringLiteral("found.jpg"))), Md5(jpeg));
    }
}

} // namespace
