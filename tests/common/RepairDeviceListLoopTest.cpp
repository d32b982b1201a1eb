// The repair program's device load over a GUID-partitioned loop device made by
// sgdisk: an HFS Plus partition with a volume copied in, a CoreStorage partition,
// a FAT one and an APFS container, with gaps between them. mmls and sgdisk are
// the oracles.
#include "PartitionTestSupport.h"
#include "TestSupport.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "common/RepairDeviceList.h"
#include "platform/BlockDevices.h"
#include "platform/ToolRunner.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

struct Area {
    quint64 start = 0;
    quint64 length = 0;
    QString text;
    bool operator==(const Area& o) const { return start == o.start && length == o.length && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const Area& a)
{
    return os << a.start << "+" << a.length << " " << a.text.toStdString();
}

constexpr quint64 kHfsStart = 2048, kHfsEnd = 34815;
constexpr quint64 kCoreStorageStart = 40960, kCoreStorageEnd = 57343;
constexpr quint64 kFatStart = 69632, kFatEnd = 102399;
constexpr quint64 kApfsStart = 110592, kApfsEnd = 126975;

// mmls's rows: unallocated space and the primary table's header and entries.
QList<Area> MmlsAreas(const QString& image)
{
    QList<Area> areas;
    static const QRegularExpression row(QStringLiteral(R"(^\d+:\s+\S+\s+(\d+)\s+\d+\s+(\d+)\s+(.*)$)"));
    for (const QString& line : HostToolOutput("mmls", {image}).split('\n')) {
        const QRegularExpressionMatch m = row.match(line.trimmed());
        if (m.hasMatch())
            areas.append({m.captured(1).toULongLong(), m.captured(2).toULongLong(), m.captured(3).trimmed()});
    }
    return areas;
}

struct SgdiskFacts {
    quint64 sectors = 0, firstUsable = 0, lastUsable = 0;
    QList<Area> partitions;   // start and length, text = the number
};

SgdiskFacts SgdiskPrint(const QString& image)
{
    SgdiskFacts f;
    const QString out = HostToolOutput("sgdisk", {"-p", image});
    f.sectors = QRegularExpression(R"(: (\d+) sectors)").match(out).captured(1).toULongLong();
    const QRegularExpressionMatch usable = QRegularExpression(R"(First usable sector is (\d+), last usable sector is (\d+))").match(out);
    f.firstUsable = usable.captured(1).toULongLong();
    f.lastUsable = usable.captured(2).toULongLong();
    static const QRegularExpression row(QStringLiteral(R"(^\s+(\d+)\s+(\d+)\s+(\d+)\s)"));
    for (const QString& line : out.split('\n')) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            f.partitions.append({m.captured(2).toULongLong(),
                                 m.captured(3).toULongLong() - m.captured(2).toULongLong() + 1, m.captured(1)});
    }
    return f;
}

// The free areas of the table: mmls's unallocated rows within the usable sectors.
QList<Area> FreeAreas(const QList<Area>& mmls, const SgdiskFacts& sg)
{
    QList<Area> free;
    for (const Area& a : mmls) {
        if (a.text != "Unallocated")
            continue;
        const quint64 start = std::max(a.start, sg.firstUsable);
        const quint64 end = std::min(a.start + a.length - 1, sg.lastUsable);
        if (start <= end)
            free.append({start, end - start + 1, QString()});
    }
    return free;
}

QString Display(const Drive& d)
{
    return GetUtf16Field(d.DisplayName, sizeof d.DisplayName, d.dwNameBytes);
}

class RepairDeviceListLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        image = dir.file("gpt.img");
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(64 << 20));
        f.close();
        bool ok = false;
        const QString out = RunHost("sgdisk", {"-n1:2048:34815", "-t1:AF00", "-c1:MacHD", "-n2:40960:57343",
                                               "-t2:AF05", "-n3:69632:102399", "-t3:0700", "-n4:110592:126975",
                                               "-t4:AF0A", "-c4:Container", image}, &ok);
        ASSERT_TRUE(ok) << "sgdisk failed (scripts/setup-deps.sh installs gdisk): " << out.toStdString();
        const QByteArray hfs = HfsPlusVolume(dir.path(), "REPAIRME");
        ASSERT_FALSE(hfs.isEmpty());
        ASSERT_LE(quint64(hfs.size()), (kHfsEnd - kHfsStart + 1) * 512);
        PutBytes(image, qint64(kHfsStart) * 512, hfs);
        loop = std::make_unique<AttachedLoop>(image);
        ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
        RunHost("mkfs.fat", {"-F", "16", "-n", "FATVOL", loop->node() + "p3"}, &ok);
        ASSERT_TRUE(ok) << "mkfs.fat failed (scripts/setup-deps.sh installs dosfstools)";
        bsdName = BsdNameOf(loop->node());
        ASSERT_FALSE(bsdName.isEmpty());
    }

    static QString BsdNameOf(const QString& node)
    {
        for (const BlockMedium& m : ListWholeMedia())
            if (m.node == node)
                return m.bsdName;
        return QString();
    }

    // The volume records of the disk at /dev/r + bsd, in list order.
    static QList<const Drive*> VolumesOf(const QString& bsd)
    {
        quint32 id = 0;
        QList<const Drive*> volumes;
        for (const Drive* d = pDriveListStart; d; d = d->pNext) {
            if (d->dwParentId == 0 && GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes)
                                          == "/dev/r" + bsd)
                id = d->dwId;
            else if (id != 0 && d->dwParentId == id)
                volumes.append(d);
        }
        return volumes;
    }

    void TearDown() override
    {
        loop.reset();
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }

    LoopDeviceLock lock;
    TempDir dir;
    QString image;
    std::unique_ptr<AttachedLoop> loop;
    QString bsdName;
};

} // namespace

TEST_F(RepairDeviceListLoop, TheStandInShowsTheTableAsMmlsAndSgdiskSeeIt)
{
    const ToolResult r = RunTool("gpt", {"-r", "show", bsdName});
    ASSERT_TRUE(r.ok()) << r.err.toStdString();
    QList<Area> shown;
    static const QRegularExpression row(QStringLiteral(R"(^\s*(\d+)\s+(\d+)\s*(.*)$)"));
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            shown.append({m.captured(1).toULongLong(), m.captured(2).toULongLong(), m.captured(3).trimmed()});
    }

    const QList<Area> mmls = MmlsAreas(image);
    const SgdiskFacts sg = SgdiskPrint(image);
    QList<Area> want;
    for (const Area& a : mmls)
        if (a.text == "GPT Header" || a.text == "Partition Table")
            want.append({a.start, a.length, a.text == "GPT Header" ? "Pri GPT header" : "Pri GPT table"});
    const quint64 tableLength = want.value(1).length;
    for (const Area& a : FreeAreas(mmls, sg))
        want.append(a);
    for (const Area& p : sg.partitions)
        want.append({p.start, p.length, p.text});
    want.append({sg.lastUsable + 1, tableLength, "Sec GPT table"});
    want.append({sg.sectors - 1, 1, "Sec GPT header"});
    std::sort(want.begin(), want.end(), [](const Area& a, const Area& b) { return a.start < b.start; });

    // A partition row's text is its index and type: only the index is compared.
    for (Area& a : shown)
        if (a.text.contains("GPT part"))
            a.text = a.text.section(' ', 0, 0);
    EXPECT_EQ(shown, want);
}

TEST_F(RepairDeviceListLoop, TheLoadListsTheVolumesTheFreeAreasAndTheCoreStoragePartition)
{
    QMutexLocker listLock(&DriveListLock());
    LoadRepairDeviceList(dir.path());   // no version file there: no protection query

    const Drive* disk = nullptr;
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId == 0 && GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes)
                                      == "/dev/r" + bsdName)
            disk = d;
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->repair.bEncrypted, 1);

    QList<Area> volumes, free;
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        if (d->dwParentId != disk->dwId)
            continue;
        const Area a{d->llStartSector, d->llSectorCount,
                     Display(*d) + "/" + QString::fromLatin1(GetTextField(d->FileSystemName, sizeof d->FileSystemName))};
        (d->bFreeOrSystem ? free : volumes).append(a);
    }
    const QList<Area> wantVolumes = {
        {kHfsStart, kHfsEnd - kHfsStart + 1, "REPAIRME/HFS+"},
        {kCoreStorageStart, kCoreStorageEnd - kCoreStorageStart + 1, "Untitled Volume/ENCRYPTED"},
        {kFatStart, kFatEnd - kFatStart + 1, "FATVOL/FAT16"},
        {kApfsStart, kApfsEnd - kApfsStart + 1, "Container/APFS"},
    };
    EXPECT_EQ(volumes, wantVolumes);

    // The list starts at the first partition: the alignment gap before it is no free area.
    QList<Area> wantFree;
    for (const Area& a : FreeAreas(MmlsAreas(image), SgdiskPrint(image)))
        if (a.start > kHfsStart)
            wantFree.append({a.start, a.length, QString("FreeSpace%1/").arg(wantFree.size())});
    EXPECT_EQ(free, wantFree);
}

TEST_F(RepairDeviceListLoop, EachProgramWalksTheDisksItsOwnWay)
{
    // An unmapped disk beside the mapped one.
    const QString blankImage = dir.file("blank.img");
    QFile blankFile(blankImage);
    ASSERT_TRUE(blankFile.open(QIODevice::WriteOnly) && blankFile.resize(8 << 20));
    blankFile.close();
    AttachedLoop blankLoop(blankImage, false);
    ASSERT_TRUE(blankLoop.error().isEmpty()) << blankLoop.error().toStdString();
    const QString blank = BsdNameOf(blankLoop.node());
    ASSERT_FALSE(blank.isEmpty());

    int freeAreas = 0;
    for (const Area& a : FreeAreas(MmlsAreas(image), SgdiskPrint(image)))
        freeAreas += a.start > kHfsStart ? 1 : 0;
    const auto at = [this](quint64 start) -> const Drive* {
        for (const Drive* d : VolumesOf(bsdName))
            if (d->llStartSector == start && !d->bFreeOrSystem)
                return d;
        return nullptr;
    };
    struct Row {
        const char* difference;
        std::function<QString()> fact;
        QString recovery;
        QString repair;
    };
    const Row rows[] = {
        {"free areas of the GUID table are listed",
         [&] {
             int n = 0;
             for (const Drive* d : VolumesOf(bsdName))
                 n += d->bFreeOrSystem && Display(*d).startsWith("FreeSpace") ? 1 : 0;
             return QString::number(n);
         },
         "0", QString::number(freeAreas)},
        {"the APFS container partition is a volume",
         [&] {
             const Drive* d = at(kApfsStart);
             return d ? Display(*d) + "/" + QString::fromLatin1(GetTextField(d->FileSystemName, sizeof d->FileSystemName))
                      : QString("not listed");
         },
         "not listed", "Container/APFS"},
        {"the system's volume name is the volume's name, not only the shown one",
         [&] {
             const Drive* d = at(kFatStart);
             return d ? GetUtf16Field(d->VolumeName, sizeof d->VolumeName, sizeof d->VolumeName).section(QChar(0), 0, 0)
                      : QString("not listed");
         },
         "Untitled Volume", "FATVOL"},
        {"the unmapped disk is described by diskutil", [&] { return QString::number(VolumesOf(blank).size()); },
         "1", "0"},
    };
    for (const bool repair : {false, true}) {
        QMutexLocker listLock(&DriveListLock());
        if (repair) {
            LoadRepairDeviceList(dir.path());
        } else {
            GetDisk();
            GetVol vol;
            vol.GetMainDriveVolumes();
        }
        for (const Row& row : rows)
            EXPECT_EQ(row.fact(), repair ? row.repair : row.recovery)
                << (repair ? "repair: " : "recovery: ") << row.difference;
        FreeDriveList();
    }
}
