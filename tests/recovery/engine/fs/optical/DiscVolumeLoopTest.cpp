// A disc image on a loop device without a partition map: the device load
// lists its volume as ISO 9660, and the volume's disk is scanned by the disc
// readers as a disc.
#include "OpticalTestDisc.h"
#include "../ResultListing.h"
#include "TestSupport.h"

#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "platform/BlockDevices.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

namespace {

TEST(DiscVolumeLoop, IsoOnABareLoopDeviceIsListedAndScannedAsADisc)
{
    LoopDeviceLock lock;
    AttachedLoop loop(FixturePath(QStringLiteral("optical/plain.iso")), false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    QString bsd;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == loop.node())
            bsd = m.bsdName;
    ASSERT_FALSE(bsd.isEmpty()) << loop.node().toStdString();

    Drive volume{};
    {
        QMutexLocker listLock(&DriveListLock());
        GetDisk();
        GetVol vol;
        vol.GetMainDriveVolumes();
        const Drive* disk = nullptr;
        const Drive* found = nullptr;
        for (const Drive* d = pDriveListStart; d; d = d->pNext) {
            const QString path = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
            if (d->dwParentId == 0 && path == QStringLiteral("/dev/r") + bsd)
                disk = d;
            else if (disk && d->dwParentId == disk->dwId)
                found = d;
        }
        if (found)
            volume = *found;
        FreeDriveList();
    }
    ASSERT_NE(volume.dwParentId, 0u) << "no volume listed on " << bsd.toStdString();
    EXPECT_EQ(GetTextField(volume.FileSystemName, sizeof volume.FileSystemName), QByteArray("ISO 9660"));
    ASSERT_TRUE(IsDiscVolume(volume));

    OpticalDriveContext context;
    OpticalDeviceRecord* disc = RegisterDiscVolume(&context, volume);
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(RegisterDiscVolume(&context, volume), disc) << "a second scan registers the disk again";
    context.pSelectedDrive = disc;
    OpticalDriveContext* previous = App().m_pOpticalContext;
    App().m_pOpticalContext = &context;
    ResultStore store;
    store.ResetScanState();
    {
        CDFilesys fs;
        fs.SetResultStore(&store);
        fs.SetDevice(OpenOpticalDevice(QString::fromUtf8(disc->RawDevicePath)));
        fs.ScanDisc();
    }
    App().m_pOpticalContext = previous;
    const QMap<QString, QString> listing = ResultListing();
    EXPECT_EQ(listing.value("Session 1/Track 1/PLAINVOL (Rock Ridge)/a.txt"), "r 6");
    EXPECT_EQ(listing.value("Session 1/Track 1/PLAINVOL (Rock Ridge)/sub/b.bin"), "r 5000");
    store.ClearResultLists();
}

} // namespace
