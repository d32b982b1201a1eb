#include "TestSupport.h"
#include "../recovery/engine/fs/optical/OpticalTestDisc.h"
#include "../recovery/engine/save/SaveTestSupport.h"
#include "../recovery/engine/scanfile/ScanFileTestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

enum class Family { Fat, ExFat, Ntfs, HfsPlus, Optical };

// One file of a listing: "md5 size live|deleted" under its path.
using Listing = QMap<QString, QString>;

QString Line(const QByteArray& bytes, quint64 size, bool deleted)
{
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()))
        .arg(size)
        .arg(deleted ? QStringLiteral("deleted") : QStringLiteral("live"));
}

Listing GoldenListing(const QString& image)
{
    Listing listing;
    QFile f(QStringLiteral(SALVORA_GOLDEN_DIR "/") + image + QStringLiteral(".golden"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << "missing golden listing of " << image.toStdString();
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        listing.insert(line.section(QLatin1Char(' '), 3), line.section(QLatin1Char(' '), 0, 2));
    return listing;
}

// Every file of the result list (of one disc volume kind, if one is given)
// with the bytes our savers wrote for it.
Listing SavedListing(const QString& destination, int discKind = -1)
{
    const QMap<QString, QByteArray> saved = SaveAllFiles(destination);
    Listing listing;
    const tagNTDIR* root = App().m_pEntryList;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
        if (IsFolder(*e) || (discKind >= 0 && e->DiscFsKind != discKind))
            continue;
        const QString path = ScannedVolume::EntryPath(e);
        const auto file = saved.constFind(QStringLiteral("#Root/") + path);
        listing.insert(path, file != saved.cend() ? Line(*file, quint64(e->llSize), e->bFlags & 0x01)
                                                  : QStringLiteral("not saved"));
    }
    return listing;
}

// A quick or deep scan of a FAT, exFAT or NTFS image file, made the program's
// scanner of its kind, as the scan thread leaves it for the savers.
template <class Scanner>
Listing ScanAndSave(const QString& image, bool deep, quint8 fileSystem, Scanner*& slot, const QString& destination)
{
    GlobalApp& app = App();
    Drive drive{};
    drive.llSectorCount = quint64(QFileInfo(image).size()) / 512;
    drive.dwSectorSize = 512;
    drive.dwParentId = 1;
    drive.dwKind = 5;   // the image file is the source
    drive.bFileSystem = fileSystem;
    drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
    app.m_pCurrentDrive = &drive;
    app.bAllCategories = 1;
    app.bStopFlag = 0;
    app.bQuickScan = deep ? 0 : 1;
    app.bDeepScan = deep ? 1 : 0;
    ResultStore store;
    store.ResetScanState();
    Scanner fs;
    fs.SetResultStore(&store);
    fs.Reset();
    fs.Initialize(App().ScanRequestFor(0, drive.llSectorCount, image, false));
    if (deep)
        fs.DeepScan();
    else
        fs.StartScan();
    slot = &fs;
    const Listing listing = SavedListing(destination);
    slot = nullptr;
    fs.FreeScanData();
    store.ClearResultLists();
    store.ResetScanState();
    app.m_pCurrentDrive = nullptr;
    app.bQuickScan = app.bDeepScan = 0;
    return listing;
}

// A disc scanned as the optical drive's, every volume saved; the files of
// the volume of that kind (2 Joliet, 3 UDF), by their paths inside it. The
// ISO 9660 and Joliet volumes of a disc share their folder's name.
Listing DiscListing(const QString& image, quint8 kind, const QString& destination)
{
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bAllCategories = 1;
    SelectedTestDrive test;
    ResultStore store;
    store.ResetScanState();
    std::unique_ptr<CDFilesys> fs = ScanTestDisc(test, store, FixturePath(image));
    app.m_pCDFilesys = fs.get();
    app.bOpticalSource = 1;
    QString volume;
    for (const tagNTDIR* e = app.m_pEntryList; e && volume.isEmpty(); e = e->pNext)
        if (IsFolder(*e) && e->dwId >= 200 && e->dwId < 500 && e->DiscFsKind == kind)
            volume = ScannedVolume::EntryPath(e) + QLatin1Char('/');
    EXPECT_FALSE(volume.isEmpty()) << "no volume of kind " << int(kind) << " on " << image.toStdString();
    const Listing all = fs ? SavedListing(destination, kind) : Listing();
    Listing listing;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (!volume.isEmpty() && it.key().startsWith(volume))
            listing.insert(it.key().mid(volume.size()), it.value());
    app.m_pCDFilesys = nullptr;
    app.bOpticalSource = 0;
    store.ClearResultLists();
    store.ResetScanState();
    app.bQuickScan = 0;
    return listing;
}

Listing OurListing(const QString& image, Family family, bool deep, quint8 discKind, const QString& destination)
{
    GlobalApp& app = App();
    switch (family) {
    case Family::Fat: return ScanAndSave(FixturePath(image), deep, 2, app.m_pDosPartition, destination);
    case Family::ExFat: return ScanAndSave(FixturePath(image), deep, 3, app.m_pExFAT, destination);
    case Family::Ntfs: return ScanAndSave(FixturePath(image), deep, 4, app.m_pNTFileSys, destination);
    case Family::HfsPlus: {
        ScannedVolume scanned(image, true, false, 0, deep);
        return SavedListing(destination);
    }
    case Family::Optical: return DiscListing(image, discKind, destination);
    }
    return {};
}

// How our listing and fls's differ where neither is wrong.
// FAT: a deleted short name starts with "X" here and "_" in fls.
// NTFS: we list the metadata files (records below 16, names starting with
// "$"); the golden listings leave them out.
// Deep scans: what they find of other file systems' folders, in folders of
// their own, is outside the volume's tree that fls reads.
Listing Comparable(const Listing& listing, Family family, bool golden)
{
    Listing out;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
        const QStringList fields = it.value().split(QLatin1Char(' '));
        QString path = it.key();
        if (family == Family::Ntfs && (path.startsWith(QLatin1Char('$')) || path.contains(QStringLiteral("/$"))))
            continue;
        if (path.startsWith(QLatin1String("FATFolder(s)/")) || path.startsWith(QLatin1String("HFSFolder(s)/")))
            continue;
        if (family == Family::Fat) {
            const qsizetype name = path.lastIndexOf(QLatin1Char('/')) + 1;
            if (golden && fields.value(2) == QStringLiteral("deleted") && path.mid(name, 1) == QStringLiteral("_"))
                path[name] = QLatin1Char('X');
        }
        out.insert(path, it.value());
    }
    return out;
}

// The paths missing from ours, found only by us, or listed with another
// size, deleted flag or md5; at most a screenful.
QStringList Differences(const Listing& golden, const Listing& ours)
{
    QStringList lines;
    for (auto it = golden.cbegin(); it != golden.cend(); ++it) {
        if (!ours.contains(it.key()))
            lines << QStringLiteral("missing: %1 (%2)").arg(it.key(), it.value());
        else if (ours.value(it.key()) != it.value())
            lines << QStringLiteral("differs: %1 (fls %2, ours %3)").arg(it.key(), it.value(), ours.value(it.key()));
    }
    for (auto it = ours.cbegin(); it != ours.cend(); ++it)
        if (!golden.contains(it.key()))
            lines << QStringLiteral("ours only: %1 (%2)").arg(it.key(), it.value());
    return lines.mid(0, 40);
}

} // namespace

TEST(GoldenListing, EveryFixtureVolumeScansAndSavesAsTheSleuthKitReadsIt)
{
    const struct {
        const char* image;
        Family family;
        bool deep = false;
        quint8 discKind = 0;   // the disc volume held against the listing
    } cases[] = {
        {"fat12.img", Family::Fat},          {"fat16.img", Family::Fat},
        {"fat32.img", Family::Fat},          {"exfat-512.img", Family::ExFat},
        {"exfat-4k.img", Family::ExFat},     {"exfat-32k.img", Family::ExFat},
        {"exfat-4kn.img", Family::ExFat},    {"ntfs-save-1k.img", Family::Ntfs},
        {"ntfs-save-4k.img", Family::Ntfs},  {"ntfs-tree.img", Family::Ntfs},
        {"hfsplus.iso", Family::HfsPlus},
        {"apm.iso", Family::HfsPlus},        {"golden-hfsplus.iso", Family::HfsPlus},
        {"fat-deep16.img", Family::Fat, true},
        {"fat32.img", Family::Fat, true},    {"ntfs-deep.img", Family::Ntfs, true},
        {"ntfs-tree.img", Family::Ntfs, true},   {"hfsplus.iso", Family::HfsPlus, true},
        {"apm.iso", Family::HfsPlus, true},      {"golden-hfsplus.iso", Family::HfsPlus, true},
        {"exfat-4k.img", Family::ExFat, true},   {"exfat-512.img", Family::ExFat, true},
        {"golden-iso.iso", Family::Optical, false, 2},   // fls reads the Joliet names
        {"golden-udf.iso", Family::Optical, false, 3},
    };
    for (const auto& c : cases) {
        const QString image = QString::fromLatin1(c.image);
        SCOPED_TRACE(std::string(c.image) + (c.deep ? " deep" : " quick"));
        TempDir dir;
        const Listing golden = Comparable(GoldenListing(image), c.family, true);
        ASSERT_FALSE(golden.isEmpty());
        const Listing ours = Comparable(OurListing(image, c.family, c.deep, c.discKind, dir.path()), c.family, false);
        const QStringList differences = Differences(golden, ours);
        EXPECT_TRUE(differences.isEmpty())
            << differences.join(QLatin1Char('\n')).toStdString()
            << "\n(after a change to a fixture script, remake the listings: tests/golden/make-golden.sh)";
    }
}
