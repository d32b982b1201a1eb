#include "SaveTestSupport.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/carving/CarvingPass.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/ResultStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QByteArray Md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Sources no volume scanner can open, scanned as the drive list hands them
// over (a whole disk, file system code 0): the deep scan searches every
// sector, and the quick scan turns into that deep scan.
TEST(BlankSourceSave, PicturesOnASourceWithoutAVolumeAreFoundAndSavedIntact)
{
    ShippedTypesSelection shipped{ShippedTypesSelection::RecoverEverything};
    const QString dir = FixturePath(QStringLiteral("blank-heads"));
    const QSet<QByteArray> pictures{Md5(ExistingFileContents(dir + QStringLiteral("/photo.jpg"))),
                                    Md5(ExistingFileContents(dir + QStringLiteral("/plasma.png")))};
    struct Case {
        const char* image;
        bool quick;
    } const cases[] = {
        {"fat-wiped.img", false},
        {"random.img", false},
        {"random.img", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.quick ? " quick" : " deep"));
        const QString image = dir + QLatin1Char('/') + QLatin1String(c.image);
        Drive disk{};
        disk.dwKind = 1;
        disk.dwSectorSize = 512;
        disk.llTotalBytes = quint64(QFile(image).size());
        disk.llSectorCount = disk.llTotalBytes / 512;
        disk.dwDevicePathBytes = SetUtf16Field(disk.DevicePath, sizeof disk.DevicePath, image);
        SetScanFlags(c.quick, !c.quick);
        SetSaveFlags();
        FakeTreeView view;
        ResultStore store{&view};
        store.ResetScanState();
        App().m_pCurrentDrive = &disk;
        App().bImageSource = 0;
        MacFileSys fs;
        fs.SetResultStore(&store);
        fs.Reset();
        fs.Initialize(App().CurrentScanRequest());
        if (c.quick)
            fs.StartScan();
        else
            fs.DeepScan();
        EXPECT_EQ(App().bDeepScan, 1);

        App().m_pMacFileSys = &fs;
        TempDir dest;
        QSavingFilesThread thread;
        RunSave(thread, dest.path(), MarkAll());
        QSet<QByteArray> saved;
        for (const QByteArray& bytes : FilesUnder(dest.path()))
            saved.insert(Md5(bytes));
        EXPECT_TRUE(saved.contains(pictures)) << saved.size() << " files saved";

        App().m_pMacFileSys = nullptr;
        App().m_pCurrentDrive = nullptr;
        store.ClearResultLists();
        ClearScanFlags();
        ClearSaveFlags();
    }
}

} // namespace
