#include "AppFlags.h"

#include "support/hfs/HfsToolImages.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QFileInfo>

#include <gtest/gtest.h>

void SetScanFlags(bool quick, bool deep)
{
    GlobalApp& app = App();
    app.bAllCategories = 1;
    app.bStopFlag = 0;
    app.bQuickScan = quick ? 1 : 0;
    app.bDeepScan = deep ? 1 : 0;
}

void ClearScanFlags()
{
    GlobalApp& app = App();
    app.bStopFlag = app.bBusy = 0;
    app.bQuickScan = app.bDeepScan = 0;
    app.bScannerFlagC = 0;
    app.bAllCategories = 1;
    app.m_pCurrentDrive = nullptr;
}

Drive ImageVolumeDrive(const QString& image, quint8 fileSystem, quint64 start, quint64 sectors)
{
    Drive drive{};
    drive.dwParentId = 1;
    drive.dwSectorSize = 512;
    drive.bFileSystem = fileSystem;
    drive.llStartSector = start;
    drive.llSectorCount = sectors;
    SetHfsStart(&drive, start);
    drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
    return drive;
}

Drive ImageVolumeDrive(const QString& image, quint8 fileSystem, const char* partition)
{
    quint64 start = 0;
    quint64 sectors = quint64(QFileInfo(image).size()) / 512;
    if (partition) {
        EXPECT_TRUE(MmlsPartition(image, 512, QString::fromLatin1(partition), &start, &sectors));
    }
    return ImageVolumeDrive(image, fileSystem, start, sectors);
}

void SetRecoverEverything(bool on)
{
    GlobalApp& app = App();
    app.bRecoverEverything = on ? 1 : 0;
    app.BuildExtensionList();
}

void SetSaveFlags()
{
    GlobalApp& app = App();
    app.bListMode = 1;
    app.m_hashEntryAux.clear();
}

void ClearSaveFlags()
{
    GlobalApp& app = App();
    app.bBusy = 0;
    app.bListMode = 0;
    app.m_hashEntryAux.clear();
    app.bSkip = app.bSkipAll = app.bRename = app.bRenameAll = app.bOverwrite = app.bOverwriteAll = 0;
    app.m_CurrentMarkedTotals = ListCounters();
}
