#pragma once
#include "ScanFixture.h"
#include "recovery/engine/fs/hfs/HfsTestVolume.h"

#include <memory>

// The HFS Plus volume of a fixture image as the program's HFS scanner.
class HfsScanFixture : public ScanFixture
{
protected:
    // driveKind and name are the drive record's; an empty name leaves it unset.
    bool OpenHfs(const QString& fixture, quint32 driveKind, const QString& name = QString())
    {
        return OpenHfsImage(FixturePath(fixture), driveKind, name);
    }
    // The same for an image at any path.
    bool OpenHfsImage(const QString& path, quint32 driveKind, const QString& name = QString())
    {
        UseScanSettings();
        quint64 length = 0;
        image = path;
        if (!MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), &start, &length))
            return false;
        volume = std::make_unique<HfsTestVolume>(image, start, length, 512, false);
        volume->drive->dwKind = driveKind;
        if (!name.isEmpty())
            volume->drive->dwNameBytes =
                SetUtf16Field(volume->drive->DisplayName, sizeof volume->drive->DisplayName, name);
        GlobalApp& app = App();
        savedScanner = app.m_pMacFileSys;
        app.m_pMacFileSys = &volume->fs;
        return true;
    }
    void CloseHfs()
    {
        GlobalApp& app = App();
        app.m_pMacFileSys = savedScanner;
        app.m_mapMac.clear();
        ResetScanFlags();
        volume.reset();
    }

    QString image;
    quint64 start = 0;
    std::unique_ptr<HfsTestVolume> volume;
    MacFileSys* savedScanner = nullptr;
};
