// Volumes of Apple partition maps on loop devices, whose partitions the kernel
// does not list: each is named by its own file system, as the system would.
#include "TestSupport.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"

#include <QDir>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The names of the HFS volumes in the drive list. Loop devices of other test
// runs on the machine come and go, so the list is searched by name only.
QStringList HfsVolumeNames()
{
    QStringList names;
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId != 0 && GetTextField(d->FileSystemName, sizeof d->FileSystemName).startsWith("HFS"))
            names << GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes);
    return names;
}

} // namespace

TEST(VolumeNamesLoop, HfsPlusVolumesOfAnAppleMapTakeTheirOwnNames)
{
    LoopDeviceLock lock;
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("tree/folder")));
    // xorriso makes both maps alike (the same entry names); only the volume names differ.
    const QStringList names = {"FIRSTVOLUME", "SECOND VOL"};
    std::vector<std::unique_ptr<AttachedLoop>> loops;
    for (const QString& name : names) {
        const QString image = dir.file(QString(name).remove(' ') + ".iso");
        bool ok = false;
        const QString out = RunHost("xorriso", {"-as", "mkisofs", "-quiet", "-hfsplus", "-V", name, "-o", image,
                                                dir.file("tree")}, &ok);
        ASSERT_TRUE(ok) << "xorriso failed (scripts/setup-deps.sh installs it): " << out.toStdString();
        loops.push_back(std::make_unique<AttachedLoop>(image));
        ASSERT_TRUE(loops.back()->error().isEmpty()) << loops.back()->error().toStdString();
    }

    QMutexLocker listLock(&DriveListLock());
    GetDisk();
    GetVol vol;
    vol.GetMainDriveVolumes();
    const QStringList shown = HfsVolumeNames();
    for (const QString& name : names)
        EXPECT_TRUE(shown.contains(name)) << name.toStdString() << " not among " << shown.join(", ").toStdString();
    FreeDriveList();
}
