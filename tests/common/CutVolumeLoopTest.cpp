// An HFS Plus volume of an Apple map cut inside a file (xorriso's image, cut
// short with truncate) on a loop device: the drive list offers it under its
// own name, and its scan and save read what the device holds.
#include "ScopeGuards.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "recovery/engine/fs/AppFlags.h"
#include "recovery/engine/fs/ResultListing.h"
#include "recovery/engine/save/SaveTestSupport.h"
#include "support/hfs/HfsToolImages.h"

#include "common/DriveList.h"
#include "common/FileSystemCodes.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ThreadMacFileSys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr qint64 kCut = 430080;
const QString kName = QStringLiteral("CUT VOLUME");

QByteArray SeededBytes(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = char(seed >> 16);
    }
    return out;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file of the volume as icat reads it, and the bytes of the image istat
// places its data at: from its first block to the end of its last.
struct VolumeFile {
    QByteArray bytes;
    qint64 first = 0, end = 0;
};

QMap<QString, VolumeFile> VolumeFiles(const QString& image, quint64 start)
{
    const QString offset = QString::number(start);
    const QString fsstat = HostToolOutput(QStringLiteral("fsstat"), {"-o", offset, image});
    const qint64 blockSize = FsstatValue(fsstat, QStringLiteral("Allocation Block Size")).toLongLong();
    QMap<QString, VolumeFile> files;
    const QString fls = HostToolOutput(QStringLiteral("fls"), {"-r", "-p", "-o", offset, image});
    const QRegularExpression fileLine(QStringLiteral("^r/r (\\d+):\\t([^$].*)$"), QRegularExpression::MultilineOption);
    for (auto m = fileLine.globalMatch(fls); m.hasNext();) {
        const QRegularExpressionMatch line = m.next();
        const QString istat = HostToolOutput(QStringLiteral("istat"), {"-o", offset, image, line.captured(1)});
        const QString blocks = istat.section(QStringLiteral("Data Fork Blocks:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
        QList<qint64> numbers;
        for (const QString& n : blocks.split(QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts))
            numbers << n.toLongLong();
        if (numbers.isEmpty())
            continue;
        VolumeFile& f = files[line.captured(2)];
        f.bytes = HostToolBytes(QStringLiteral("icat"), {"-o", offset, image, line.captured(1)});
        f.first = qint64(start) * 512 + *std::min_element(numbers.cbegin(), numbers.cend()) * blockSize;
        f.end = qint64(start) * 512 + (*std::max_element(numbers.cbegin(), numbers.cend()) + 1) * blockSize;
    }
    return files;
}

// The volumes discovery lists for the loop disk at `node`, as "name: tag", and
// the first one's record; the caller holds the drive-list lock.
QStringList VolumesOfDisk(const QString& node, Drive* first)
{
    QString bsd;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == node)
            bsd = m.bsdName;
    quint32 diskId = 0;
    QStringList volumes;
    for (const Drive* d = pDriveListStart; d && !bsd.isEmpty(); d = d->pNext) {
        const QString path = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
        if (d->dwParentId == 0 && path == QLatin1String("/dev/r") + bsd) {
            diskId = d->dwId;
        } else if (diskId && d->dwParentId == diskId && !d->bFreeOrSystem) {
            if (volumes.isEmpty())
                *first = *d;
            volumes << GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes) + QStringLiteral(": ")
                    + QString::fromLatin1(GetTextField(d->FileSystemName, sizeof d->FileSystemName));
        }
    }
    return volumes;
}

// The quick scan of the record as the scan thread runs it; false when it did not end.
bool ScanRecord(MacFileSys& fs)
{
    ThreadMacFileSys thread([&fs] { return &fs; });
    std::atomic<bool> ended{false};
    QObject::connect(&thread, &ScanThread::ShowRootChildItems, [&ended](bool) { ended = true; });
    if (!thread.StartThread(false))
        return false;
    QElapsedTimer t;
    t.start();
    while (!(ended && thread.isFinished()) && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return thread.isFinished();
}

} // namespace

// Files whole inside the cut come back as icat reads them, the file across it
// with what the device holds and counted incomplete, the one past it failed.
TEST(CutVolumeLoop, ACutHfsPlusVolumeIsListedUnderItsNameAndSavesWhatTheDiskHolds)
{
    TempDir dir;
    const QString tree = dir.file(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/Sub")));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/a.txt"), "a file of a cut volume\n"));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/big.bin"), SeededBytes(300000, 1)));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/Sub/mid.bin"), SeededBytes(100000, 2)));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/Sub/z.txt"), "past the cut\n"));

    LoopDeviceLock loopLock;
    for (const int blockSize : {2048, 512}) {
        SCOPED_TRACE(blockSize);
        const QString block = QString::number(blockSize);
        const QString intact = dir.file(QStringLiteral("hfs%1.iso").arg(blockSize));
        bool ok = false;
        const QString out = RunHost(QStringLiteral("xorriso"),
                                    {"-as", "mkisofs", "-quiet", "-hfsplus", "-apm-block-size", block,
                                     "-hfsplus-block-size", block, "-V", kName, "-o", intact, tree},
                                    &ok);
        ASSERT_TRUE(ok) << "xorriso failed: " << out.toStdString();
        quint64 start = 0, length = 0;
        ASSERT_TRUE(MmlsPartition(intact, blockSize, QStringLiteral("Apple_HFS"), &start, &length));
        start *= blockSize / 512;
        length *= blockSize / 512;
        ASSERT_GT(start * 512 + length * 512, quint64(kCut)) << "the cut lies inside the volume";
        const QMap<QString, VolumeFile> files = VolumeFiles(intact, start);
        QStringList whole, across, past;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            (it->end <= kCut ? whole : it->first >= kCut ? past : across) << it.key();
        ASSERT_EQ(across, QStringList{QStringLiteral("Sub/mid.bin")}) << "the cut lies inside a file";

        const QString image = dir.file(QStringLiteral("cut%1.iso").arg(blockSize));
        ASSERT_TRUE(QFile::copy(intact, image) && QFile::resize(image, kCut));
        const QMap<QString, QString> listedByFls = FlsListing(image, start);
        AttachedLoop loop(image, false, true);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();

        Drive record;
        {
            QMutexLocker listLock(&DriveListLock());
            AtExit freeList([] { FreeDriveList(); });
            GetDisk();
            GetVol vol;
            vol.GetMainDriveVolumes();
            ASSERT_EQ(VolumesOfDisk(loop.node(), &record).join(QStringLiteral(", ")).toStdString(),
                      (kName + QStringLiteral(": HFS+")).toStdString());
        }
        ASSERT_EQ(record.bFileSystem, kDriveHfsPlus);
        record.pNext = nullptr;

        GlobalApp& app = App();
        ScopedValue<Drive*> current(app.m_pCurrentDrive, &record);
        SetScanFlags(true, false);
        SetRecoverEverything(true);
        SetSaveFlags();
        FakeTreeView view;
        ResultStore store{&view};
        AtExit restore([&store, &app] {
            store.ClearResultLists();
            app.m_mapMac.clear();
            app.bQuickScan = app.bDeepScan = 0;
            ClearScanFlags();
            SetRecoverEverything(false);
            ClearSaveFlags();
        });
        store.ResetScanState();
        MacFileSys fs;
        fs.Reset();
        fs.Initialize(app.CurrentScanRequest());
        fs.SetResultStore(&store);
        app.bQuickScan = 1;
        ASSERT_TRUE(ScanRecord(fs));
        EXPECT_EQ(ResultListing(), listedByFls);

        ScopedValue<MacFileSys*> scanner(app.m_pMacFileSys, &fs);
        TempDir dest;
        QSavingFilesThread saving;
        RunSave(saving, dest.path(), MarkAll());
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        for (const QString& path : whole)
            EXPECT_TRUE(saved.value(path) == files.value(path).bytes) << qPrintable(path);
        const VolumeFile cut = files.value(across.first());
        const QByteArray cutFile = saved.value(across.first());
        const qsizetype held = qsizetype(kCut - cut.first);
        EXPECT_EQ(cutFile.size(), cut.bytes.size());
        EXPECT_TRUE(cutFile.left(held) == cut.bytes.left(held)) << "what the device holds";
        EXPECT_EQ(saving.IncompleteFiles(), 1u);
        EXPECT_EQ(saving.FailedFiles(), quint32(past.size()));
        EXPECT_EQ(saving.SavedFiles(), quint32(whole.size()));
        EXPECT_FALSE(saving.AllSaved());
        EXPECT_TRUE(saving.FailureNotes().join('|').contains(QStringLiteral("Sub/mid.bin: Part of its data lies past the end of the source")))
            << qPrintable(saving.FailureNotes().join('|'));
    }
}
