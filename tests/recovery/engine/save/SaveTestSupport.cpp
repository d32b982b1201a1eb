/*
 * Prepares the application state a save reads, marks entries for saving, runs a save to its end
 * and collects both what it wrote and what The Sleuth Kit's tools say it should have written. The
 * pieces meet in the global App() object: a scan fills its result list, the marking functions set
 * check states in that list, and RunSave hands the same list to the saving thread. A scan
 * therefore comes first, then the marking, then the save. The expected bytes come from running
 * fls, istat and icat on the image, so they do not depend on the engine under test.
 */
#include "SaveTestSupport.h"

#include "TestFiles.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/ResultListing.h"
#include "../fs/fat/FatTestVolume.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "support/hfs/HfsVolumeBuilder.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>

#include <gtest/gtest.h>

ScannedVolume::ScannedVolume(const QString& fixture, bool apm, bool hfs, quint64 sectors, bool deep,
                             const QString& device)
{
    SetScanFlags(!deep, deep);
    SetRecoverEverything(true);
    SetSaveFlags();
    store.ResetScanState();
    const QString image = FixturePath(fixture);
    // Without a sector count the volume runs to the end of the image, counted in 512-byte sectors.
    // With apm set, start and length are handed to the partition lookup to be filled in from the
    // map.
    quint64 length = sectors ? sectors : quint64(QFile(image).size() / 512);
    if (apm) {
        EXPECT_TRUE(MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), &start, &length));
    }
    // A device replaces just the path that is read; start and length are still worked out from the
    // image file.
    volume = std::make_unique<HfsTestVolume>(device.isEmpty() ? image : device, start, length, 512, hfs);
    volume->fs.SetResultStore(&store);
    if (deep) {
        // The volume's setup clears the deep flag.
        App().bDeepScan = 1;
        volume->TakeDeepRequest();
        volume->fs.DeepScan();
    } else {
        EXPECT_TRUE(volume->fs.OpenVolume()) << fixture.toStdString();
        volume->fs.BuildResultTrees();
    }
    // The pointer leads into a member of this object, so it is good no longer than the
    // ScannedVolume itself.
    App().m_pMacFileSys = &volume->fs;
}

ScannedVolume::~ScannedVolume()
{
    // The destructor's body runs before the members are destroyed, so the global pointer and the
    // result lists are cleared while the volume and the store still exist.
    App().m_pMacFileSys = nullptr;
    store.ClearResultLists();
    App().m_mapMac.clear();
    ClearScanFlags();
    SetRecoverEverything(false);
    ClearSaveFlags();
}

QString ScannedVolume::EntryPath(const tagNTDIR* e)
{
    // Climbs the parent ids and puts each folder's name in front: "f05.txt", "sub1/f05.txt",
    // "dir03/sub1/f05.txt". The root's own name is left out. A parent that is not listed ends the
    // path early, and the limit of 256 steps ends the walk if damaged parent ids form a loop.
    const tagNTDIR* root = App().m_pEntryList;
    QString path = EntryName(e);
    quint32 parent = e->dwParentId;
    for (int depth = 0; root && parent != root->dwId && depth < 256; ++depth) {
        const tagNTDIR* folder = FolderEntry(parent);
        if (!folder)
            break;
        path = EntryName(folder) + QLatin1Char('/') + path;
        parent = folder->dwParentId;
    }
    return path;
}

quint32 ScannedVolume::Mark(const QStringList& prefixes)
{
    quint32 files = 0;
    const tagNTDIR* root = App().m_pEntryList;
    // A scan leaves everything marked; the test marks what it names.
    for (tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext)
        e->bCheckState = e->bCheckStateFileList = e->bCheckStateFiltered = 1;
    for (tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
        const QString path = EntryPath(e);
        for (const QString& p : prefixes) {
            // The added slash makes the prefix end at a whole name, so "dir1" takes in "dir1/a"
            // but not "dir10".
            if (path == p || path.startsWith(p + QLatin1Char('/'))) {
                e->bCheckState = 2;
                files += (e->bAttributes & 0x10) ? 0 : 1;
                break;
            }
            // For the prefix "dir03/sub1" the folder dir03 gets 3. The loop goes on to the other
            // prefixes, so one that covers the folder itself can still raise it to 2.
            if (p.startsWith(path + QLatin1Char('/')) && (e->bAttributes & 0x10) && e->bCheckState != 2)
                e->bCheckState = 3;
        }
    }
    return files;
}

QMap<QString, QByteArray> FilesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        // The extra 1 drops the slash after the folder, so the folder has to be passed without a
        // trailing slash.
        files.insert(path.mid(folder.size() + 1), f.readAll());
    }
    return files;
}

const tagNTDIR* FileNamed(const QString& name)
{
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (!IsFolder(*e) && EntryName(e) == name)
            return e;
    return nullptr;
}

QMap<QString, QByteArray> SavedByLowerPath(const QString& destination)
{
    QMap<QString, QByteArray> saved;
    const auto files = FilesUnder(destination + QStringLiteral("/#Root"));
    // Paths that differ in case alone share a key here, and the later one replaces the earlier.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        saved.insert(it.key().toLower(), it.value());
    return saved;
}

quint32 MarkAll()
{
    quint32 files = 0;
    // Starts at the head of the list, so the root entry is marked along with the rest, unlike in
    // Mark.
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        e->bCheckState = 2;
        files += IsFolder(*e) ? 0 : 1;
    }
    return files;
}

quint32 MarkLiveFiles()
{
    quint32 files = 0;
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        // The deleted bit is looked at for files alone; a folder gets 2 whether or not it carries
        // the bit.
        const bool deletedFile = !IsFolder(*e) && (e->bFlags & 0x01);
        e->bCheckState = deletedFile ? 1 : 2;
        files += !IsFolder(*e) && !deletedFile ? 1 : 0;
    }
    return files;
}

qint64 NextLiveStart(const QString& image, qint64 sector)
{
    qint64 next = 0;
    const auto listing = FatFlsListing(image);
    for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
        if (it->deleted)
            continue;
        const QList<qint64> sectors = IstatSectors(image, it->inode);
        // Zero stands for "none found yet". With sector 100 and first sectors 90, 140 and 120,
        // next becomes 140 and then 120. Data that begins exactly at the given sector does not
        // count, and entries without sectors are passed over.
        if (!sectors.isEmpty() && sectors.first() > sector && (next == 0 || sectors.first() < next))
            next = sectors.first();
    }
    return next;
}

QByteArray YesBytes(const QByteArray& text, int bytes)
{
    QByteArray out;
    // Whole lines are added until there is enough, then the end is cut: "ab" and 7 bytes build
    // "ab", "ab", "ab" with their line ends, 9 bytes, and the result ends after the third "a".
    while (out.size() < bytes)
        out += text + '\n';
    return out.left(bytes);
}

BlankHeaderVolume WriteBlankHeaderVolume(const TempDir& dir)
{
    const QByteArray text = YesBytes("a file of a volume inside a disk", 30000);
    // One lambda builds both images from the same options and files, so the blanked header is the
    // sole difference asked of the builder.
    const auto build = [&](bool blank, const QString& path) {
        HfsVolumeOptions options;
        options.blockSize = 2048;
        options.zeroPrimaryHeader = blank;
        HfsVolumeBuilder builder(options);
        builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("one.bin"), text.left(9000));
        builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("two.bin"), text, 3);
        EXPECT_TRUE(builder.Write(path).error.isEmpty());
    };
    const BlankHeaderVolume v{dir.file(QStringLiteral("intact.img")), dir.file(QStringLiteral("blank.img"))};
    build(false, v.intact);
    build(true, v.blank);
    return v;
}

QMap<QString, QByteArray> IcatFiles(const QString& image, quint64 offset, const QString& under)
{
    QMap<QString, QByteArray> files;
    const QString listing = HostToolOutput(QStringLiteral("fls"),
        {QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-o"), QString::number(offset), image});
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString path = line.section(QLatin1Char('\t'), 1);
        // A line such as "r/r 25:", a tab and "dir03/a.txt" gives "25": the text after the first
        // space, up to the colon.
        const QString inode = line.section(QLatin1Char(' '), 1).section(QLatin1Char(':'), 0, 0);
        if (!line.startsWith(QLatin1String("r/r")) || !(path == under || path.startsWith(under + QLatin1Char('/'))))
            continue;
        files.insert(path, HostToolBytes(QStringLiteral("icat"),
                                         {QStringLiteral("-o"), QString::number(offset), image, inode}));
    }
    return files;
}

QMap<QString, QByteArray> NtfsRootFilesByIcat(const QString& image, const QString& prefix)
{
    QMap<QString, QByteArray> files;
    const QString fls = HostToolOutput(QStringLiteral("fls"), {image});
    for (const QString& line : fls.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 2 || !line.startsWith(QStringLiteral("r/r")) || f[1].startsWith(QLatin1Char('$')))
            continue;
        // An NTFS line carries an address such as "64-128-2"; the part before the first dash is
        // the file's number, which is all icat needs for its default data.
        const QString inode = f[0].section(QLatin1Char(' '), 1).section(QLatin1Char('-'), 0, 0);
        files.insert(prefix + f[1], HostToolBytes(QStringLiteral("icat"), {image, inode}));
    }
    return files;
}

void RunSave(QSavingFilesThread& thread, const QString& destination, quint32 markedFiles, const SaveHooks& hooks)
{
    // The connections are direct, so a hook runs on the saving thread and has written its answer
    // through the pointers before the emit returns. A hook that is not set is not connected, and
    // that question goes unanswered. The lambdas hold hooks by reference, so it has to outlive the
    // wait below.
    QList<QMetaObject::Connection> links;
    if (hooks.fileExists)
        links << QObject::connect(&thread, &QSavingFilesThread::FileExistAction, &thread,
                                  [&hooks](QChar* n, QChar* f) { hooks.fileExists(n, f); }, Qt::DirectConnection);
    if (hooks.abort)
        links << QObject::connect(&thread, &QSavingFilesThread::AbortSaving, &thread,
                                  [&hooks](QString, int* a) { hooks.abort(a); }, Qt::DirectConnection);
    if (hooks.readError)
        links << QObject::connect(&thread, &QSavingFilesThread::ErrorInfoMsg, &thread,
                                  [&hooks](int* r, int* c, QString) { hooks.readError(r, c); }, Qt::DirectConnection);
    ASSERT_TRUE(thread.StartThread(destination, 0, App().m_pEntryList, markedFiles));
    ASSERT_TRUE(thread.wait(300000));
    // A test may run the same thread object several times; connections left in place would call
    // the hooks more than once for one question.
    for (const auto& l : links)
        QObject::disconnect(l);
}

QList<qint64> IstatSectors(const QString& image, quint32 inode)
{
    QList<qint64> sectors;
    const QString out = HostToolOutput(QStringLiteral("istat"), {image, QString::number(inode)});
    // Takes what follows the "Sectors:" heading and splits it at white space, so "120 121 122 0 0"
    // gives 120, 121 and 122. A word that is no number converts to 0 and is dropped as well.
    for (const QString& word : out.section(QStringLiteral("Sectors:\n"), 1).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                                    Qt::SkipEmptyParts))
        if (word.toLongLong() != 0)   // istat pads its last line with zeros
            sectors << word.toLongLong();
    return sectors;
}
