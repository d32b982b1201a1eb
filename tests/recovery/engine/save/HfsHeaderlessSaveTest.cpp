#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../fs/ResultListing.h"
#include "../fs/carving/CarvingPass.h"
#include "support/hfs/HfsVolumeBuilder.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kTree = QStringLiteral("hfsplus-tree.iso");

// Every file of the intact volume by path: its size as fls lists it.
QMap<QString, QString> FlsFiles(const QMap<QString, QString>& fls)
{
    QMap<QString, QString> files;
    for (auto it = fls.cbegin(); it != fls.cend(); ++it)
        if (it.value() != QStringLiteral("d"))
            files.insert(it.key(), it.value());
    return files;
}

// Writes the volume `build` makes, intact and with both headers zeroed
// (`build`'s flag), into `work`; false when either fails.
bool WriteIntactAndBlank(const TempDir& work, const std::function<QString(bool, const QString&)>& build,
                         QString* intact, QString* blank)
{
    *intact = work.file(QStringLiteral("intact.img"));
    *blank = work.file(QStringLiteral("blank.img"));
    return build(false, *intact).isEmpty() && build(true, *blank).isEmpty();
}

} // namespace

// hfsplus-tree with both volume headers zeroed, or with both placing the
// catalog past the volume's end, its catalog B-tree intact: the deep search
// of the whole range lists what fls lists of the intact volume, no more and
// no less, and the save writes every file as icat reads it.
TEST(HfsHeaderlessSave, AVolumeWithoutUsableHeadersListsAndSavesWhatFlsAndIcatRead)
{
    const QString intact = FixturePath(kTree);
    quint64 start = 0, length = 0;
    ASSERT_TRUE(MmlsPartition(intact, 512, QStringLiteral("Apple_HFS"), &start, &length));
    const QMap<QString, QString> fls = FlsListing(intact, start);
    ASSERT_GT(fls.size(), 2000);
    const QMap<QString, QString> files = FlsFiles(fls);
    QMap<QString, QByteArray> icat = IcatFiles(intact, start, QStringLiteral("dir07"));
    icat.insert(IcatFiles(intact, start, QStringLiteral("large.bin")));
    icat.insert(IcatFiles(intact, start, QStringLiteral("Spécial ünïcödé").normalized(QString::NormalizationForm_D)));
    ASSERT_EQ(icat.size(), 100 + 1 + 2);

    for (const bool zero : {true, false}) {
        SCOPED_TRACE(zero ? "headers zeroed" : "catalog past the end");
        TempDir dir;
        const QString image = dir.file(QStringLiteral("damaged.iso"));
        ASSERT_TRUE(CopyWithoutUsableHeaders(intact, start, zero, image));
        ScannedVolume v(image, true, false, 0, true);
        const QMap<QString, QString> listed = ResultListing();
        QStringList extra, missing;
        for (auto it = listed.cbegin(); it != listed.cend(); ++it)
            if (fls.value(it.key()) != it.value())
                extra << it.key() + QLatin1Char('=') + it.value();
        for (auto it = fls.cbegin(); it != fls.cend(); ++it)
            if (listed.value(it.key()) != it.value())
                missing << it.key() + QLatin1Char('=') + it.value();
        EXPECT_TRUE(extra.isEmpty() && missing.isEmpty())
            << extra.size() << " not in fls: " << qPrintable(extra.mid(0, 10).join('|')) << "\n"
            << missing.size() << " not listed: " << qPrintable(missing.mid(0, 10).join('|'));

        TempDir dest;
        QSavingFilesThread thread;
        const quint32 marked = MarkAll();
        EXPECT_EQ(marked, quint32(files.size()));
        RunSave(thread, dest.path(), marked);
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        QMap<QString, QString> savedSizes;
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            savedSizes.insert(it.key(), QStringLiteral("r ") + QString::number(it.value().size()));
        EXPECT_TRUE(savedSizes == files) << savedSizes.size() << " saved against " << files.size();
        for (auto it = icat.cbegin(); it != icat.cend(); ++it)
            EXPECT_TRUE(saved.value(it.key()) == it.value()) << qPrintable(it.key());
        EXPECT_EQ(thread.SavedFiles(), marked);
        EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u) << qPrintable(thread.FailureNotes().join('|'));
    }
}

// A file of more extents than its record holds, the rest in the extents
// overflow file keyed by the file's own ID, reached through hard links (its
// catalog record moves to the private folder as "iNode<id>"): the quick and
// the deep scan give each link the file's forks, overflow extents included,
// and the links save as icat reads them. The private folder has the ID 18
// that volumes usually give it, or another one.
TEST(HfsHeaderlessSave, HardLinksOfAFragmentedFileSaveItsOverflowExtents)
{
    const QByteArray data = YesBytes("hard-linked fragmented line", 70000);
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more ? "private folder of another ID" : "private folder 18");
        TempDir work;
        HfsVolumeBuilder builder;   // 4 KiB blocks; IDs from 16 on, the private folder's last
        QStringList paths{QStringLiteral("frag.bin"), QStringLiteral("frag link.bin")};
        quint32 linkParent = HfsVolumeBuilder::kRootFolder;
        if (more) {
            builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("plain.txt"), data.left(5000));
            linkParent = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("docs"));
            paths = QStringList{QStringLiteral("plain.txt"), QStringLiteral("frag.bin"), QStringLiteral("docs/frag link.bin")};
        }
        const quint32 frag = builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("frag.bin"), data, 14);
        builder.AddHardLink(linkParent, QStringLiteral("frag link.bin"), frag);
        const QString image = work.file(QStringLiteral("links.img"));
        const HfsVolumeLayout layout = builder.Write(image);
        ASSERT_TRUE(layout.error.isEmpty()) << qPrintable(layout.error);
        ASSERT_GT(layout.files.value(frag).extents.size(), 8) << "the fork must go on in the overflow file";
        const HfsCatalogPlace* inode = layout.Record(QStringLiteral("iNode%1").arg(frag), 2);
        ASSERT_TRUE(inode);
        EXPECT_EQ(inode->parent == 18, !more);
        QMap<QString, QByteArray> icat;
        for (const QString& path : paths)
            icat.insert(IcatFiles(image, 0, path));
        ASSERT_EQ(icat.size(), paths.size());
        ASSERT_EQ(icat.value(paths.last()), data);

        for (const bool deep : {false, true}) {
            SCOPED_TRACE(deep ? "deep scan" : "quick scan");
            ScannedVolume v(image, false, false, 0, deep);
            TempDir dest;
            QSavingFilesThread thread;
            const quint32 marked = MarkAll();
            RunSave(thread, dest.path(), marked);
            const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
            EXPECT_EQ(QStringList(saved.keys()), QStringList(icat.keys()));
            for (auto it = icat.cbegin(); it != icat.cend(); ++it)
                EXPECT_TRUE(saved.value(it.key()) == it.value())
                    << qPrintable(it.key()) << ": " << saved.value(it.key()).size() << " bytes";
            EXPECT_EQ(thread.SavedFiles(), quint32(paths.size()));
            EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u) << qPrintable(thread.FailureNotes().join('|'));
        }
    }
}

// Built volumes with both headers zeroed and a file that goes on in the
// extents overflow file, in blocks and catalog nodes of the sizes volumes
// use: the deep search finds the catalog's leaves (the extents leaf and the
// catalog's header node after it make no catalog leaf of twice the size),
// tells the block from the file records, finds the overflow file's leaf and
// saves the files as icat reads them from the intact volume. With that leaf zeroed as well, the file is written as far
// as its record's extents go, counted incomplete and named with its reason.
TEST(HfsHeaderlessSave, AForkWhoseOverflowLeafIsGoneIsCutAndNamed)
{
    const QByteArray data = YesBytes("overflowing fork line", 90000);
    struct Geometry {
        quint32 blockSize, nodeSize;
    };
    for (const Geometry geometry : {Geometry{4096, 4096}, Geometry{4096, 8192}, Geometry{2048, 8192}}) {
        SCOPED_TRACE(qPrintable(QStringLiteral("blocks %1, nodes %2").arg(geometry.blockSize).arg(geometry.nodeSize)));
        HfsVolumeOptions options;
        options.blockSize = geometry.blockSize;
        options.catalogNodeSize = geometry.nodeSize;
        HfsVolumeBuilder intactBuilder(options);
        intactBuilder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("one.txt"), data.left(3000));
        const quint32 frag = intactBuilder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("frag.bin"), data, 12);
        options.zeroPrimaryHeader = options.zeroAlternateHeader = true;
        HfsVolumeBuilder blankBuilder(options);
        blankBuilder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("one.txt"), data.left(3000));
        blankBuilder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("frag.bin"), data, 12);
        TempDir work;
        const QString intact = work.file(QStringLiteral("intact.img"));
        const QString blank = work.file(QStringLiteral("blank.img"));
        const HfsVolumeLayout layout = intactBuilder.Write(intact);
        ASSERT_TRUE(layout.error.isEmpty()) << qPrintable(layout.error);
        ASSERT_TRUE(blankBuilder.Write(blank).error.isEmpty());
        const HfsForkLayout fork = layout.files.value(frag);
        ASSERT_GT(fork.extents.size(), 8) << "the fork must go on in the overflow file";
        QMap<QString, QByteArray> icat = IcatFiles(intact, 0, QStringLiteral("one.txt"));
        icat.insert(IcatFiles(intact, 0, QStringLiteral("frag.bin")));
        ASSERT_EQ(icat.value(QStringLiteral("frag.bin")), data);
        quint64 inRecord = 0;   // what the record's own eight extents hold
        for (int k = 0; k < 8; ++k)
            inRecord += quint64(fork.extents[k].blockCount) * layout.blockSize;

        for (const bool leafGone : {false, true}) {
            SCOPED_TRACE(leafGone ? "overflow leaf zeroed" : "overflow leaf intact");
            if (leafGone) {
                const quint32 nodeSize = layout.extentsTree.nodeSize;
                QFile f(blank);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                for (quint32 n = 1; n < layout.extentsTree.totalNodes; ++n) {
                    ASSERT_TRUE(f.seek(qint64(layout.NodeOffset(layout.extentsFile, nodeSize, n))));
                    f.write(QByteArray(int(nodeSize), '\0'));
                }
            }
            ScannedVolume v(blank, false, false, 0, true);
            TempDir dest;
            QSavingFilesThread thread;
            const quint32 marked = MarkAll();
            ASSERT_EQ(marked, 2u);
            RunSave(thread, dest.path(), marked);
            const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
            EXPECT_EQ(QStringList(saved.keys()), QStringList(icat.keys()));
            EXPECT_TRUE(saved.value(QStringLiteral("one.txt")) == icat.value(QStringLiteral("one.txt")));
            const QByteArray written = saved.value(QStringLiteral("frag.bin"));
            // The image holds the volume alone, but no map, header or
            // signature says so: what is written is not counted saved.
            const QString unplaced = QStringLiteral("#Root/one.txt: where the volume starts on the disk is not known");
            EXPECT_EQ(thread.SavedFiles(), 0u);
            EXPECT_EQ(thread.IncompleteFiles(), 2u);
            QStringList notes = thread.FailureNotes();
            notes.sort();
            if (!leafGone) {
                EXPECT_TRUE(written == data) << written.size() << " bytes";
                EXPECT_EQ(notes.join(QLatin1Char('|')).toStdString(),
                          (QStringLiteral("#Root/frag.bin: where the volume starts on the disk is not known|") + unplaced).toStdString());
                continue;
            }
            EXPECT_EQ(quint64(written.size()), inRecord);
            EXPECT_TRUE(written == data.left(written.size())) << "the part the record places is icat's";
            EXPECT_EQ(notes.join(QLatin1Char('|')).toStdString(),
                      QStringList({QStringLiteral("#Root/frag.bin: only %1 of its %2 bytes could be placed: its further extents were not found")
                                       .arg(inRecord).arg(data.size()), unplaced}).join(QLatin1Char('|')).toStdString());
        }
    }
}

// A journaled volume with both headers zeroed, 1 MiB into a disk whose map
// is gone: the deep scan of the whole disk meets no header copy, and the
// journal's info block, which gives the journal header's offset from the
// volume's start, and the header it names tell where the volume's blocks
// count from; the files save as icat reads them from the intact volume.
TEST(HfsHeaderlessSave, TheJournalTellsWhereAVolumeWithoutHeadersStartsInADisk)
{
    constexpr quint64 kStart = 2048;
    const QByteArray data = YesBytes("journaled volume line", 40000);
    TempDir work;
    const auto build = [&](bool blank, const QString& path) {
        HfsVolumeOptions options;
        options.blockSize = 2048;
        options.journal = HfsJournalOptions{};
        options.zeroPrimaryHeader = options.zeroAlternateHeader = blank;
        HfsVolumeBuilder builder(options);
        builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("one.txt"), data.left(7000));
        const quint32 docs = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("docs"));
        builder.AddFile(docs, QStringLiteral("two.bin"), data, 3);
        return builder.Write(path).error;
    };
    QString intact, blank;
    ASSERT_TRUE(WriteIntactAndBlank(work, build, &intact, &blank));
    ASSERT_FALSE(FsstatValue(HostToolOutput(QStringLiteral("fsstat"), {intact}), QStringLiteral("Journal Info Block")).isEmpty());
    QMap<QString, QByteArray> icat = IcatFiles(intact, 0, QStringLiteral("one.txt"));
    icat.insert(IcatFiles(intact, 0, QStringLiteral("docs")));
    ASSERT_EQ(icat.size(), 2);
    const QString disk = work.file(QStringLiteral("disk.img"));
    WriteBytes(disk, QByteArray(int(kStart * 512), '\0') + FileContents(blank) + QByteArray(1 << 20, '\0'));

    ScannedVolume v(disk, false, false, 0, true);
    EXPECT_EQ(v.volume->fs.m_llVolumeStart + v.volume->fs.m_llBlockOffset, kStart);
    TempDir dest;
    QSavingFilesThread thread;
    const quint32 marked = MarkAll();
    RunSave(thread, dest.path(), marked);
    const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
    EXPECT_EQ(QStringList(saved.keys()), QStringList(icat.keys()));
    for (auto it = icat.cbegin(); it != icat.cend(); ++it)
        EXPECT_TRUE(saved.value(it.key()) == it.value()) << qPrintable(it.key());
    EXPECT_EQ(thread.SavedFiles(), 2u);
    EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u) << qPrintable(thread.FailureNotes().join('|'));
}

// An unjournaled volume with both headers zeroed, in a disk whose map is
// gone (or alone in its image): files that begin with a known signature
// place the volume by their first blocks, and the files save as icat reads
// them; with no such file nothing places it, and no file is counted saved.
TEST(HfsHeaderlessSave, FilesWithKnownSignaturesTellWhereAnUnjournaledVolumeStarts)
{
    const QByteArray text = YesBytes("unjournaled volume line", 30000);
    const QByteArray jpeg = FileContents(FixturePath(QStringLiteral("hfs-deep-sample.jpg")));
    const QByteArray png = FileContents(FixturePath(QStringLiteral("hfs-deep-sample.png")));
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8\xFF") && png.startsWith("\x89PNG"));
    // The types a deep scan carves by default are the signatures known.
    const ShippedTypesSelection shipped;
    struct Case {
        const char* name;
        quint64 start;    // sectors before the volume
        bool pictures;
    };
    for (const Case c : {Case{"pictures, 1 MiB in", 2048, true}, Case{"pictures, at the start", 0, true},
                         Case{"text only, 1 MiB in", 2048, false}}) {
        SCOPED_TRACE(c.name);
        TempDir work;
        const auto build = [&](bool blank, const QString& path) {
            HfsVolumeOptions options;
            options.blockSize = 4096;
            options.zeroPrimaryHeader = options.zeroAlternateHeader = blank;
            HfsVolumeBuilder builder(options);
            builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("notes.txt"), text.left(9000));
            const quint32 docs = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("docs"));
            builder.AddFile(docs, QStringLiteral("long.txt"), text, 2);
            if (c.pictures) {
                builder.AddFile(docs, QStringLiteral("photo.jpg"), jpeg);
                builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("icon.png"), png);
            }
            return builder.Write(path).error;
        };
        QString intact, blank;
        ASSERT_TRUE(WriteIntactAndBlank(work, build, &intact, &blank));
        ASSERT_TRUE(FsstatValue(HostToolOutput(QStringLiteral("fsstat"), {intact}), QStringLiteral("Journal Info Block")).isEmpty());
        QMap<QString, QByteArray> icat = IcatFiles(intact, 0, QStringLiteral("notes.txt"));
        icat.insert(IcatFiles(intact, 0, QStringLiteral("docs")));
        if (c.pictures)
            icat.insert(IcatFiles(intact, 0, QStringLiteral("icon.png")));
        ASSERT_EQ(icat.size(), c.pictures ? 4 : 2);
        const QString disk = work.file(QStringLiteral("disk.img"));
        WriteBytes(disk, QByteArray(int(c.start * 512), '\0') + FileContents(blank) + QByteArray(1 << 20, '\0'));

        ScannedVolume v(disk, false, false, 0, true);
        TempDir dest;
        QSavingFilesThread thread;
        // The catalog's files; the pictures are also carved under "Raw Data".
        const quint32 marked = v.Mark(c.pictures ? QStringList{QStringLiteral("notes.txt"), QStringLiteral("docs"), QStringLiteral("icon.png")}
                                                 : QStringList{QStringLiteral("notes.txt"), QStringLiteral("docs")});
        ASSERT_EQ(marked, quint32(icat.size()));
        RunSave(thread, dest.path(), marked);
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        if (c.pictures) {
            EXPECT_EQ(v.volume->fs.m_llVolumeStart + v.volume->fs.m_llBlockOffset, c.start);
            EXPECT_EQ(QStringList(saved.keys()), QStringList(icat.keys()));
            for (auto it = icat.cbegin(); it != icat.cend(); ++it)
                EXPECT_TRUE(saved.value(it.key()) == it.value()) << qPrintable(it.key());
            EXPECT_EQ(thread.SavedFiles(), marked);
            EXPECT_TRUE(thread.AllSaved()) << qPrintable(thread.FailureNotes().join('|'));
            continue;
        }
        EXPECT_FALSE(thread.AllSaved());
        EXPECT_EQ(thread.SavedFiles(), 0u);
        EXPECT_EQ(thread.IncompleteFiles(), marked);
        QStringList notes = thread.FailureNotes();
        notes.sort();
        EXPECT_EQ(notes.join(QLatin1Char('|')).toStdString(),
                  QStringLiteral("#Root/docs/long.txt: where the volume starts on the disk is not known|"
                                 "#Root/notes.txt: where the volume starts on the disk is not known")
                      .toStdString());
    }
}

// xorriso's HFS Plus volume (no journal; its files are text and random
// bytes, none a known type) with both headers zeroed, lifted out of its map
// and put 1 MiB into a disk of its own: signatures met by chance inside its
// random bytes agree on no start that fits its catalog's nodes, so nothing
// places it; the save writes every file but counts none saved.
TEST(HfsHeaderlessSave, AVolumeOfAnotherToolInADiskThatNothingPlacesIsNotCountedSaved)
{
    constexpr quint64 kStart = 2048;
    const QString intact = FixturePath(kTree);
    quint64 start = 0, length = 0;
    ASSERT_TRUE(MmlsPartition(intact, 512, QStringLiteral("Apple_HFS"), &start, &length));
    ASSERT_TRUE(FsstatValue(HostToolOutput(QStringLiteral("fsstat"), {QStringLiteral("-o"), QString::number(start), intact}),
                            QStringLiteral("Journal Info Block")).isEmpty());
    const ShippedTypesSelection shipped;
    TempDir dir;
    const QString damaged = dir.file(QStringLiteral("damaged.iso"));
    ASSERT_TRUE(CopyWithoutUsableHeaders(intact, start, true, damaged));
    const QByteArray volume = FileContents(damaged).mid(qint64(start * 512), qint64(length * 512));
    ASSERT_EQ(quint64(volume.size()), length * 512);
    const QString disk = dir.file(QStringLiteral("disk.img"));
    WriteBytes(disk, QByteArray(int(kStart * 512), '\0') + volume + QByteArray(1 << 20, '\0'));

    ScannedVolume v(disk, false, false, 0, true);
    EXPECT_TRUE(v.volume->fs.m_bStartUnknown);
    EXPECT_EQ(v.volume->fs.m_llBlockOffset, 0u);
    TempDir dest;
    QSavingFilesThread thread;
    const quint32 marked = v.Mark({QStringLiteral("dir07"), QStringLiteral("large.bin")});
    ASSERT_EQ(marked, 100u + 1u);
    RunSave(thread, dest.path(), marked);
    EXPECT_FALSE(thread.AllSaved());
    EXPECT_EQ(thread.SavedFiles(), 0u);
    EXPECT_EQ(thread.IncompleteFiles() + thread.FailedFiles(), marked);
    // The notes kept (the first few) all give that reason.
    const QStringList notes = thread.FailureNotes();
    EXPECT_FALSE(notes.isEmpty());
    for (const QString& note : notes)
        EXPECT_TRUE(note.endsWith(QStringLiteral(": where the volume starts on the disk is not known"))) << qPrintable(note);
}

// xorriso's HFS Plus volume of pictures and text, both headers zeroed, 1 MiB
// into a disk whose map is gone: the pictures place it, and every file
// saves as icat reads it from the intact volume.
TEST(HfsHeaderlessSave, XorrisosVolumeInADiskIsPlacedByItsPictures)
{
    constexpr quint64 kStart = 2048;
    const ShippedTypesSelection shipped;
    TempDir dir;
    const QString tree = dir.file(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/docs")));
    WriteBytes(tree + QStringLiteral("/notes.txt"), YesBytes("xorriso volume line", 5000));
    WriteBytes(tree + QStringLiteral("/docs/long.txt"), YesBytes("another line", 40000));
    WriteBytes(tree + QStringLiteral("/docs/photo.jpg"), FileContents(FixturePath(QStringLiteral("hfs-deep-sample.jpg"))));
    WriteBytes(tree + QStringLiteral("/icon.png"), FileContents(FixturePath(QStringLiteral("hfs-deep-sample.png"))));
    const QString intact = dir.file(QStringLiteral("intact.img"));
    ASSERT_TRUE(MakeXorrisoHfsPlus(tree, 2048, intact));
    ASSERT_TRUE(FsstatValue(HostToolOutput(QStringLiteral("fsstat"), {intact}), QStringLiteral("Journal Info Block")).isEmpty());
    QMap<QString, QByteArray> icat = IcatFiles(intact, 0, QStringLiteral("notes.txt"));
    icat.insert(IcatFiles(intact, 0, QStringLiteral("docs")));
    icat.insert(IcatFiles(intact, 0, QStringLiteral("icon.png")));
    ASSERT_EQ(icat.size(), 4);
    const QString blank = dir.file(QStringLiteral("blank.img"));
    ASSERT_TRUE(CopyWithoutUsableHeaders(intact, 0, true, blank));
    const QString disk = dir.file(QStringLiteral("disk.img"));
    WriteBytes(disk, QByteArray(int(kStart * 512), '\0') + FileContents(blank) + QByteArray(1 << 20, '\0'));

    ScannedVolume v(disk, false, false, 0, true);
    EXPECT_EQ(v.volume->fs.m_llVolumeStart + v.volume->fs.m_llBlockOffset, kStart);
    TempDir dest;
    QSavingFilesThread thread;
    const quint32 marked = v.Mark({QStringLiteral("notes.txt"), QStringLiteral("docs"), QStringLiteral("icon.png")});
    ASSERT_EQ(marked, 4u);
    RunSave(thread, dest.path(), marked);
    const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
    EXPECT_EQ(QStringList(saved.keys()), QStringList(icat.keys()));
    for (auto it = icat.cbegin(); it != icat.cend(); ++it)
        EXPECT_TRUE(saved.value(it.key()) == it.value()) << qPrintable(it.key());
    EXPECT_TRUE(thread.AllSaved()) << qPrintable(thread.FailureNotes().join('|'));
}
