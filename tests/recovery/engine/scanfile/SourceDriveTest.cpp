#include "ScanFileTestSupport.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

struct DriveFields {
    quint32 parent = 0;       // 0 whole disk
    quint32 kind = 1;
    quint32 origin = 0;
    quint8 external = 0;
    quint8 special = 0;
    quint64 start = 0;
    quint64 sectors = 0;
    quint64 totalBytes = 0;
    const char* model = "Model A";
    const char* media = "Media A";
    const char* size = "500 GB";
    QString display = QStringLiteral("Disk A");
    QString volume = QStringLiteral("Vol A1");
    QString device = QStringLiteral("/dev/rdisk2s1");
};

Drive* MakeDrive(const DriveFields& s)
{
    auto* d = new Drive();
    d->dwParentId = s.parent;
    d->dwKind = s.kind;
    d->dwFoundBySearch = s.origin;
    d->bExternal = s.external;
    d->bSpecialMedia = s.special;
    d->llStartSector = s.start;
    d->llSectorCount = s.sectors;
    d->llTotalBytes = s.totalBytes;
    std::strncpy(d->SerialNumber, s.model, sizeof d->SerialNumber - 1);
    std::strncpy(d->MediaName, s.media, sizeof d->MediaName - 1);
    std::strncpy(d->SizeText, s.size, sizeof d->SizeText - 1);
    d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, s.display);
    SetUtf16Field(d->VolumeName, sizeof d->VolumeName, s.volume);
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, s.device);
    return d;
}

// The program's drive list for one case, put back empty afterwards.
class DriveListScope
{
public:
    explicit DriveListScope(const std::vector<DriveFields>& drives)
    {
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        for (const DriveFields& s : drives)
            AppendToDriveList(MakeDrive(s));
    }
    ~DriveListScope()
    {
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }
};

} // namespace

TEST(SourceDrive, TheSavedSourceMatchesOnlyTheDriveItWasMadeFrom)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("disk.img"));
    WriteBytes(image, QByteArray(4096, '\0'));
    auto with = [](std::function<void(DriveFields&)> change) {
        DriveFields s;
        change(s);
        return s;
    };
    const DriveFields volume = with([](DriveFields& s) { s.parent = 1; s.start = 2048; });
    const DriveFields lostVolume = with([](DriveFields& s) { s.parent = 1; s.origin = 1; s.start = 4096; });
    const DriveFields foundOnDisk = with([](DriveFields& s) {
        s.parent = 1; s.origin = 1; s.start = 4096; s.sectors = 1000; s.device = QStringLiteral("/dev/rdisk2");
    });
    const auto diskOf = [&](quint64 sectors) {
        return with([=](DriveFields& s) { s.totalBytes = sectors * 512; s.size = "2.5 MB"; s.device = QStringLiteral("/dev/rdisk2"); });
    };

    struct Case {
        const char* what;
        DriveFields saved;
        std::vector<DriveFields> connected;
        bool found;
        QString hint;   // when not found
    } cases[] = {
        {"an image file that is there", with([&](DriveFields& s) { s.kind = 5; s.device = image; }), {}, true, {}},
        {"an image file that was moved", with([&](DriveFields& s) { s.kind = 5; s.device = image + QStringLiteral("x"); s.display = QStringLiteral("Image A"); }),
         {}, false, QStringLiteral("Image A")},
        {"a volume by model, start and size", volume,
         {with([](DriveFields& s) { s.parent = 1; s.start = 2048; s.display = QStringLiteral("Renamed"); })}, true, {}},
        {"a volume at another start", volume, {with([](DriveFields& s) { s.parent = 1; s.start = 63; })}, false,
         QStringLiteral("Vol A1")},
        {"an external volume that is missing", with([](DriveFields& s) { s.parent = 1; s.external = 1; }), {}, false,
         QStringLiteral("Disk A")},
        {"a whole disk is no volume", volume, {DriveFields()}, false, QStringLiteral("Vol A1")},
        {"a found volume whose name differs in case",
         with([](DriveFields& s) { s.parent = 1; s.origin = 0; s.external = 1; s.display = QStringLiteral("Disk a"); s.model = "Other"; }),
         {with([](DriveFields& s) { s.parent = 1; s.origin = 1; })}, false, QStringLiteral("Disk a")},
        {"an internal disk by media, size and model", DriveFields(), {DriveFields()}, true, {}},
        {"an internal disk of another size", DriveFields(), {with([](DriveFields& s) { s.size = "1 TB"; })}, false,
         QStringLiteral("Media A")},
        {"an external disk by name, size and model", with([](DriveFields& s) { s.external = 1; }),
         {with([](DriveFields& s) { s.external = 1; s.media = "Other"; })}, true, {}},
        {"an optical disc never matches", with([](DriveFields& s) { s.kind = 2; }), {with([](DriveFields& s) { s.kind = 2; })},
         false, QStringLiteral("Disk A")},
        {"a lost volume with no drive connected", lostVolume, {}, false, QStringLiteral("Vol A1")},
        {"a lost volume found where it was", lostVolume, {lostVolume}, true, {}},
        {"a lost volume on a drive of another model", lostVolume,
         {with([](DriveFields& s) { s.parent = 1; s.origin = 1; s.start = 4096; s.model = "Model B"; })}, false,
         QStringLiteral("Vol A1")},
        {"a lost volume on its disk, whose reload lists no finds", foundOnDisk, {diskOf(5096)}, true, {}},
        {"a lost volume that would run past its disk's end", foundOnDisk, {diskOf(5095)}, false,
         QStringLiteral("Vol A1")},
        {"a lost volume whose disk is at another name", foundOnDisk,
         {with([](DriveFields& s) { s.totalBytes = 5096 * 512; s.device = QStringLiteral("/dev/rdisk3"); })}, false,
         QStringLiteral("Vol A1")},
        {"a device name that now names another disk", volume,
         {with([](DriveFields& s) { s.parent = 1; s.start = 2048; s.device = QStringLiteral("/dev/rdisk3s1"); })}, false,
         QStringLiteral("Vol A1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveListScope list(c.connected);
        std::unique_ptr<Drive> saved(MakeDrive(c.saved));
        App().strDriveHint = QStringLiteral("before");
        ThreadForSavingScanInfo thread;
        EXPECT_EQ(thread.FindSourceDrive(*saved), c.found);
        EXPECT_EQ(App().strDriveHint, c.found ? QStringLiteral("before") : c.hint);
    }
    App().strDriveHint.clear();
}
