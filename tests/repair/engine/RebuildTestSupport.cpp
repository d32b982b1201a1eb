/*
 * Builds HFS+ test volumes as plain image files, damages them, runs the repair threads over them
 * and reads the results back with The Sleuth Kit's tools. Volumes come from xorriso or from the
 * test builder, and Damaged::Make turns an intact one into a broken copy with a filled work
 * folder. RunPass drives one pass and returns its signal names; PassThenWriteBack chains such a
 * pass to the write-back job through the work folder both use. Listing, Md5s and the line filters
 * turn an image into text that can be compared before and after a repair.
 */
#include "RebuildTestSupport.h"

#include "../../common/PartitionTestSupport.h"
#include "support/hfs/HfsToolImages.h"
#include "TestFiles.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/RepairSectorIO.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

// Lets gtest compare whole extent lists with EXPECT_EQ; two extents are equal when both start and
// length match.
bool operator==(const ExtentInfo& a, const ExtentInfo& b)
{
    return a.startBlock == b.startBlock && a.blockCount == b.blockCount;
}

// gtest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the type
// it prints, here the global one.
void PrintTo(const ExtentInfo& e, std::ostream* out)
{
    *out << "(" << e.startBlock << ", " << e.blockCount << ")";
}

void PrintTo(const QString& s, std::ostream* out)
{
    *out << s.toStdString();
}

QString MakeXorrisoVolume(const TempDir& dir, const QString& name, int blockSize)
{
    // The source tree is named after the volume, so several volumes can be made in one folder
    // without mixing their files.
    const QString tree = dir.file(name + QStringLiteral(".tree"));
    QDir().mkpath(tree + QStringLiteral("/docs"));
    QByteArray text;
    // The numbers run from 0 to 2999 * 7919 = 23748081, which makes 25592 bytes with the newlines.
    // With 2048-byte blocks that is 13 blocks, so the file is more than a single-block one.
    for (int i = 0; i < 3000; ++i)
        text += QByteArray::number(i * 7919) + '\n';
    WriteBytes(tree + QStringLiteral("/docs/numbers.txt"), text);
    WriteBytes(tree + QStringLiteral("/hello.txt"), "hello\n");
    const QString volume = dir.file(name);
    return MakeXorrisoHfsPlus(tree, blockSize, volume) ? volume : QString();
}

QString MakeBuilderVolume(const TempDir& dir, const QString& name, const HfsVolumeOptions& options,
                          HfsVolumeLayout* layout)
{
    HfsVolumeBuilder builder(options);
    const quint32 docs = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("docs"));
    builder.AddFile(docs, QStringLiteral("numbers.txt"), QByteArray(30000, 'n'), 3);
    builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("hello.txt"), "hello\n");
    const QString path = dir.file(name);
    const HfsVolumeLayout written = builder.Write(path);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. The failure is
    // recorded, the layout is still handed out, and the empty path tells the caller to stop.
    EXPECT_TRUE(written.error.isEmpty()) << written.error.toStdString();
    if (layout)
        *layout = written;
    return written.error.isEmpty() ? path : QString();
}

Drive ImageDrive(const QString& path, quint32 sectorSize, quint8 fileSystem)
{
    // Value-initialised, so every field not set below is zero, the CoreStorage flag among them.
    Drive d{};
    d.dwDevicePathBytes = SetUtf16Field(d.DevicePath, sizeof d.DevicePath, path);
    d.dwSectorSize = sectorSize;
    // Integer division drops a partial last sector: 1000 bytes at 512 give 1 sector. The sector
    // size must not be zero.
    d.llSectorCount = quint64(QFileInfo(path).size()) / sectorSize;
    d.bFileSystem = fileSystem;
    return d;
}

ExtentInfoList IstatRuns(const QString& image, int inode)
{
    // Static, so the pattern is compiled once. Each match is one run of the fork, and the list
    // keeps the order in which istat prints them; output without such lines gives an empty list.
    static const QRegularExpression run(QStringLiteral(R"(Starting address: (\d+), length: (\d+))"));
    bool ok = false;
    const QString out = RunHost(QStringLiteral("istat"),
                                {QStringLiteral("-r"), QStringLiteral("-f"), QStringLiteral("hfs"), image,
                                 QString::number(inode)},
                                &ok);
    ExtentInfoList runs;
    auto it = run.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        runs.push_back({m.captured(1).toUInt(), m.captured(2).toUInt()});
    }
    return runs;
}

QByteArray Sha256(const QString& path)
{
    return QCryptographicHash::hash(ExistingFileContents(path), QCryptographicHash::Sha256).toHex();
}

// HFS+ keeps its header 1024 bytes from the start of the volume and the alternate 1024 bytes
// before the end. The image must therefore hold the bare volume, without a partition table. For a
// 1 MiB image the alternate is at byte 1047552.
void ZeroHeaders(const QString& path, bool alternate)
{
    PutBytes(path, 1024, QByteArray(512, '\0'));
    if (alternate)
        PutBytes(path, QFileInfo(path).size() - 1024, QByteArray(512, '\0'));
}

// The signals are recorded through direct connections, so each slot runs on the pass's thread in
// the middle of the emit. A queued slot would run later in the test's thread, too late for
// onSignal to act before the pass takes its next step.
QStringList RunPass(RebuildThread& thread, const Drive& drive, const QString& workDir,
                    const std::function<void(const QString&)>& onSignal)
{
    QMutex lock;
    QStringList names;
    QList<QMetaObject::Connection> connections;
    auto record = [&](const char* name) {
        // The name is captured by value and the rest by reference. The list's lock is released
        // before onSignal runs, so the callback does not hold up other users of the lock.
        return [&, name] {
            {
                QMutexLocker hold(&lock);
                names << QLatin1String(name);
            }
            if (onSignal)
                onSignal(QLatin1String(name));
        };
    };
    const auto direct = Qt::DirectConnection;
    connections << QObject::connect(&thread, &RebuildThread::VolumeAppearsToBeOK, &thread, record("VolumeAppearsToBeOK"), direct)
                << QObject::connect(&thread, &RebuildThread::NotVerifyOk, &thread, record("NotVerifyOk"), direct)
                << QObject::connect(&thread, &RebuildThread::VolumeAppearsOK, &thread, record("VolumeAppearsOK"), direct)
                << QObject::connect(&thread, &RebuildThread::NotRepaired, &thread, record("NotRepaired"), direct)
                << QObject::connect(&thread, &RebuildThread::ColorChangeG1, &thread, record("ColorChangeG1"), direct)
                << QObject::connect(&thread, &RebuildThread::ColorChangeY, &thread, record("ColorChangeY"), direct)
                << QObject::connect(&thread, &RebuildThread::stopButtonClick, &thread, record("stopButtonClick"), direct)
                << QObject::connect(&thread, &RebuildThread::MainInitialSetting, &thread, record("MainInitialSetting"), direct)
                << QObject::connect(&thread, &RebuildThread::SetPgrogessBar, &thread, record("SetPgrogessBar"), direct)
                << QObject::connect(&thread, &RebuildThread::NoVerdict, &thread, record("NoVerdict"), direct)
                << QObject::connect(&thread, &RebuildThread::HeaderCopyNotWritten, &thread,
                                    record("HeaderCopyNotWritten"), direct);
    // The spy exists before the start, so a pass that ends quickly is still counted. The isEmpty
    // check below covers a finish that came before the wait began; otherwise the wait lasts up to
    // four minutes.
    QSignalSpy finished(&thread, &QThread::finished);
    EXPECT_TRUE(thread.SetDestinationPathSettings(drive, workDir));
    EXPECT_TRUE(!finished.isEmpty() || finished.wait(240000)) << "the pass did not end";
    // After this join no slot can run any more, so the list can be read without the lock.
    thread.wait();
    // The slots refer to locals of this function while the thread object lives on in the caller.
    // Left connected, a second pass on the same object would write into dead variables.
    for (const auto& c : connections)
        QObject::disconnect(c);
    return names;
}

// Starts one icat for each chosen file and collects them oldest first, so the sums stay in listing
// order however the processes finish.
QStringList Md5s(const QString& image, const QString& listing, int every)
{
    // Matches allocated regular files such as "r/r 25:" followed by a tab and the path; group 1 is
    // the inode, here 25. Folders and other entry types do not match.
    static const QRegularExpression line(QStringLiteral(R"(^r/r (\d+):.*$)"), QRegularExpression::MultilineOption);
    // One icat per file, several at once: most of a check's time is their starts.
    constexpr size_t kAtOnce = 8;
    std::deque<std::pair<QString, std::unique_ptr<QProcess>>> running;
    QStringList sums;
    // Takes the oldest process off the queue, so the queue must not be empty. A failed icat fails
    // the test but still adds a line, with the hash of whatever was printed.
    const auto finish = [&] {
        auto [text, p] = std::move(running.front());
        running.pop_front();
        const bool ok = p->waitForFinished(60000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        EXPECT_TRUE(ok) << "icat failed: " << p->readAllStandardError().toStdString();
        sums << text + " " + QString::fromLatin1(QCryptographicHash::hash(p->readAllStandardOutput(), QCryptographicHash::Md5).toHex());
    };
    int i = 0;
    for (auto it = line.globalMatch(listing); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Counts matches, not listing lines: with every = 3 the files 0, 3, 6 and so on are read.
        // Zero would divide by zero.
        if (i++ % every != 0)
            continue;
        // A full queue waits for its oldest entry before another process starts, which keeps at
        // most eight running.
        if (running.size() == kAtOnce)
            finish();
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("icat"), {QStringLiteral("-f"), QStringLiteral("hfs"), image, m.captured(1)});
        running.emplace_back(m.captured(0), std::move(p));
    }
    // Up to eight processes are still in the queue when the listing ends.
    while (!running.empty())
        finish();
    return sums;
}

QString MakeXorrisoTree(const TempDir& dir)
{
    // The contents differ in length as well as in value: file 3 of folder 2 holds "2003" four
    // times, 16 bytes, while file 0 of folder 0 holds a single "0".
    const QString tree = dir.file("tree");
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 60; ++i)
            WriteBytesMakingFolders(QStringLiteral("%1/Folder %2/File%3.txt").arg(tree).arg(f).arg(i),
                                    QByteArray::number(f * 1000 + i).repeated(i + 1));
    // Each of these files holds its own name in UTF-8, so a name attached to the wrong data shows
    // up in the checksum.
    for (const QString& n : {QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("file10"),
                             QStringLiteral("file9"), QStringLiteral("\u00C6ther"), QStringLiteral("Caf\u00E9"),
                             QStringLiteral("\u65E5\u672C")})
        WriteBytesMakingFolders(tree + "/" + n, n.toUtf8());
    return tree;
}

// HFS+ stores its numbers big-endian. There is no bounds check: at + 4 must not pass the end of
// the array.
quint32 Be32(const QByteArray& bytes, int at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// Whole blocks are joined in extent order, so the result includes the unused tail of the last
// block. The casts to 64 bits come before the multiplication, since a block number times a block
// size can exceed 32 bits.
QByteArray ExtentBytes(const QByteArray& image, const ExtentInfoList& extents, quint32 blockSize)
{
    QByteArray bytes;
    for (const ExtentInfo& e : extents)
        bytes += image.mid(qint64(e.startBlock) * blockSize, qint64(e.blockCount) * blockSize);
    return bytes;
}

// Walks the runs, taking each one's length off the offset until it falls inside one. With
// 4096-byte blocks and runs (10, 2) and (50, 1), file byte 9000 is past the first 8192 bytes, so
// it lies 808 bytes into block 50, at image byte 205608. File byte 12288 gives -1.
qint64 ImageByte(const ExtentInfoList& extents, quint32 blockSize, qint64 fileByte)
{
    for (const ExtentInfo& e : extents) {
        const qint64 bytes = qint64(e.blockCount) * blockSize;
        if (fileByte < bytes)
            return qint64(e.startBlock) * blockSize + fileByte;
        fileByte -= bytes;
    }
    return -1;
}

ExtentInfoList Extents(const HfsForkLayout& fork)
{
    ExtentInfoList list;
    for (const HfsExtent& e : fork.extents)
        list.push_back({e.startBlock, e.blockCount});
    return list;
}

// The order matters: the trees are taken from the image while it is intact, then the same bytes in
// memory are damaged and written out as the target. The intact file itself is not touched.
bool Damaged::Make(const QString& intactImage, const ExtentInfoList& catalog, const ExtentInfoList& extents)
{
    intact = intactImage;
    target = dir.file(QStringLiteral("target.img"));
    work = dir.file(QStringLiteral("work"));
    backups = dir.file(QStringLiteral("backups"));
    QDir().mkpath(work);
    QByteArray image = ExistingFileContents(intact);
    // Byte 40 of the volume header is the allocation block size.
    blockSize = Be32(image, 1024 + 40);
    const QByteArray catalogTree = ExtentBytes(image, catalog, blockSize);
    WriteBytes(work + QLatin1Char('/') + kCatalogTreeFile, catalogTree);
    WriteBytes(work + QLatin1Char('/') + kExtentTreeFile, ExtentBytes(image, extents, blockSize));
    // The tree's node size is at byte 32 of its header node: 14 bytes of node descriptor, then 18
    // into the header record.
    const quint32 nodeSize = qFromBigEndian<quint16>(catalogTree.constData() + 32);
    for (qint64 node = 0; node * nodeSize < catalogTree.size(); ++node) {
        // Byte 8 of a node is its kind, 0 for an index node, and byte 11 is the low byte of its
        // record count. The count tells a used index node from an unused one full of zeros, whose
        // kind also reads as 0. Leaf nodes are kept, so the files can still be found.
        const bool index = catalogTree.at(node * nodeSize + 8) == 0 && catalogTree.at(node * nodeSize + 11) != 0;
        if (node != 0 && !index)
            continue;
        // A node may cross from one extent into the next, so it is zeroed in 512-byte pieces, each
        // mapped on its own. With 8192-byte nodes, 4096-byte blocks and a first run of 3 blocks,
        // node 1 has its second half in the second run.
        for (qint64 piece = 0; piece < nodeSize; piece += 512)
            image.replace(ImageByte(catalog, blockSize, node * nodeSize + piece), 512, QByteArray(512, '\0'));
    }
    // Bytes 32 to 39 are the file count and the folder count; both headers lose them, so neither
    // can supply the other.
    for (const qint64 header : {qint64(1024), qint64(image.size() - 1024)})
        image.replace(header + 32, 8, QByteArray(8, '\0'));
    WriteBytes(target, image);
    // The header a pass over the copy uses: its primary.
    WriteBytes(work + QLatin1Char('/') + kVolumeHeaderCopyFile, image.mid(1024, 512));

    source.devicePath = target;
    source.sectorSize = 512;
    source.sectorCount = quint64(image.size()) / 512;
    source.blockSize = blockSize;
    source.catalogExtents = catalog;
    source.extentsExtents = extents;
    // The counts come from the intact file, because the target's header has just lost them.
    const QByteArray header = ExistingFileContents(intact).mid(1024, 512);
    source.fileCount = Be32(header, 32);
    source.folderCount = Be32(header, 36);
    source.nextCatalogID = Be32(header, 64);
    // Recorded last, once both trees and the header copy are in the work folder.
    return RecordTreeSource(work, source);
}

// An image file is its own device node, so both names are the target. Make must have run, or the
// path is empty and the sector count is not that of a volume.
VolumePlace Damaged::Place() const
{
    VolumePlace v;
    v.devicePath = v.deviceNode = target;
    v.sectorCount = source.sectorCount;
    return v;
}

// The two answers are pasted into the script as shell code, so they may be any commands and their
// exit status becomes the tool's. Every other verb is refused with status 1.
void FakeDiskutil(const TempDir& tools, const QByteArray& unmount, const QByteArray& info)
{
    WriteScriptTool(tools.path(), QStringLiteral("diskutil"),
                    "case \"$1\" in\nunmount) " + unmount + " ;;\ninfo) " + info
                        + " ;;\n*) echo \"diskutil: $1 refused\" >&2; exit 1 ;;\nesac\n");
}

// The header's extern declarations give these constants external linkage. They are built at
// program start, so an UnmountingDiskutil that is a global in another file could be constructed
// before them.
const QByteArray kDiskutilUnmounts = "echo \"Volume on $2 unmounted\"";
const QByteArray kDiskutilNotMounted = "echo '   Mounted:                   No'";

QString Listing(const QString& image)
{
    bool ok = false;
    const QString out = RunHost(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"),
                                                        QStringLiteral("-f"), QStringLiteral("hfs"), image},
                                &ok);
    // A failure returns text instead of an empty listing, so comparing it with a real listing
    // fails with a readable reason.
    return ok ? out : QStringLiteral("fls failed");
}

// A whole pass over the volume, started with an empty work folder, then
// the write-back job over its trees; the job's result, outcome Refused after a
// test failure.
WriteBackResult PassThenWriteBack(const QString& target, const QString& work, const QString& backups,
                                  RepairCounts* counts)
{
    // With the trees and their record gone, the write-back can find only what this pass makes.
    for (const char* name : {kCatalogTreeFile, kExtentTreeFile, kTreeSourceFile})
        QFile::remove(work + QLatin1Char('/') + QLatin1String(name));
    const QByteArray before = ExistingFileContents(target);
    RebuildThread pass;
    RunPass(pass, ImageDrive(target, 512), work);
    EXPECT_TRUE(pass.CatalogBuild().ok) << pass.CatalogBuild().error.toStdString();
    EXPECT_TRUE(pass.ExtentsBuild().ok) << pass.ExtentsBuild().error.toStdString();
    // Compared inside EXPECT_TRUE, so that a failure does not print two whole images.
    EXPECT_TRUE(ExistingFileContents(target) == before) << "the pass wrote to the volume";
    if (counts)
        *counts = pass.Counts();
    // Without an extents tree there is nothing to write back, so the job is not started.
    if (!pass.ExtentsBuild().ok)
        return WriteBackResult();

    PermissionsThread job;
    job.SetBackupFolder(backups);
    // Both spies are in place before the start, so no signal of a quick job is missed.
    QSignalSpy success(&job, &PermissionsThread::ProcessSuccess);
    QSignalSpy finished(&job, &QThread::finished);
    EXPECT_TRUE(job.SetDestinationPathSettings(ImageDrive(target, 512), 7, work));
    EXPECT_TRUE(!finished.isEmpty() || finished.wait(240000)) << "the write-back did not end";
    job.wait();
    const WriteBackResult r = job.WriteBack();
    // The success signal must come exactly once when the trees were written, and not at all for
    // any other outcome.
    EXPECT_EQ(success.size(), r.outcome == WriteBackOutcome::Written ? 1 : 0);
    return r;
}

// The listing's lines, the lost-items folder's name made "LostData", sorted.
QStringList LinesWithLostItems(const QString& listing)
{
    QStringList lines = listing.split('\n');
    // The eight hex digits can differ between repairs. They are removed before sorting, so they
    // influence neither the text nor the order of the lines.
    lines.replaceInStrings(QRegularExpression(QStringLiteral("LostData-[0-9a-f]{8}")), QStringLiteral("LostData"));
    lines.sort();
    return lines;
}

// The listing without the volume's special files ("$CatalogFile" and the
// like), whose bytes a repair rewrites.
QString UserItems(const QString& listing)
{
    QStringList lines = listing.split('\n');
    // fls puts a tab after the inode, so this matches a path that begins with "$". A user's
    // "docs/$x" stays, because its path begins with "docs".
    lines.removeIf([](const QString& l) { return l.contains(QLatin1String(":\t$")); });
    return lines.join('\n');
}


// Follows the order of a real write-back: backup, mark, first write. The backup must come before
// the overwrite, or it would hold the new bytes and could not bring the old ones back.
WriteBackMark MakeCutShortWriteBack(const QString& devicePath, quint64 sectors, const QString& root, quint64 at)
{
    WriteBackMark mark;
    QList<BackupRange> ranges = HeaderRanges(0, sectors * 512);
    ranges.append({QStringLiteral("catalog-0"), at, 4096, {}});
    // A short read counts as a failure, so the backup cannot take in a partly filled buffer.
    const DeviceRead read = [&](quint64 byte, char* out, quint32 bytes) {
        return ReadSectors(devicePath, byte, 1, out, bytes) == qint64(bytes);
    };
    EXPECT_EQ(MakeVolumeBackup(read, devicePath, devicePath, root, &ranges, &mark.folder), BackupError::None);
    mark.devicePath = mark.deviceNode = devicePath;
    mark.sectorCount = sectors;
    mark.sectorSize = 512;
    // As long as a SHA-256, but not computed from any header.
    mark.newHeaderSha256 = QByteArray(32, '\x01');
    EXPECT_TRUE(SetWriteBackMark(mark));
    // The byte position is turned into a sector number, so it must be a multiple of 512. The
    // default 8192 is sector 16, and the 4096 bytes cover sectors 16 to 23.
    EXPECT_TRUE(WriteDisk(devicePath, at / 512, 512, QByteArray(4096, '\x5a').constData(), 4096));
    return mark;
}
