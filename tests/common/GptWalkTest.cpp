// Damaged and unusual GUID partition tables, made from the sgdisk fixture or by hand.
#include "PartitionTestSupport.h"
#include "TestSupport.h"

#include "common/FileSystemCodes.h"

#include <QFile>
#include <QMap>
#include <QtEndian>

#include <gtest/gtest.h>

#include <iterator>

namespace {

QStringList Names(const QList<FoundVolume>& v)
{
    QStringList n;
    for (const FoundVolume& f : v)
        n << f.name;
    return n;
}

QByteArray GptEntry(const QByteArray& type, quint64 first, quint64 last, const QString& name)
{
    QByteArray e(128, '\0');
    e.replace(0, type.size(), type);
    e[16] = 1;   // unique GUID
    qToLittleEndian<quint64>(first, e.data() + 32);
    qToLittleEndian<quint64>(last, e.data() + 40);
    e.replace(56, name.size() * 2, QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2));
    return e;
}

const QByteArray kEfi("\x28\x73\x2A\xC1\x1F\xF8\xD2\x11\xBA\x4B\x00\xA0\xC9\x3E\xC9\x3B", 16);
const QByteArray kBasicData("\xA2\xA0\xD0\xEB\xE5\xB9\x33\x44\x87\xC0\x68\xB6\xB7\x26\x99\xC7", 16);
const QByteArray kHfsPlus("\x00\x53\x46\x48\x00\x00\xAA\x11\xAA\x11\x00\x30\x65\x43\xEC\xAC", 16);

} // namespace

TEST(GptWalk, DamagedTablesYieldWhatCanBeRead)
{
    QFile src(FixturePath(QStringLiteral("gpt.img")));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray head = src.read(34 * 512);

    struct Case { const char* what; QByteArray image; QStringList names; };
    QByteArray inverted = head;
    qToLittleEndian<quint64>(100, inverted.data() + 2 * 512 + 2 * 128 + 40);   // DATAEX ends before it starts
    QByteArray endless = head;
    qToLittleEndian<quint64>(~quint64(0), endless.data() + 2 * 512 + 3 * 128 + 40);
    const Case cases[] = {
        // Cut inside entry 4: the walk stops at the last whole entry.
        {"truncated table", head.left(3 * 512 + 64),
         {QStringLiteral("DATAFAT"), QStringLiteral("DATAEX"), QStringLiteral("MacHD")}},
        {"entry that ends before it starts", inverted,
         {QStringLiteral("DATAFAT"), QStringLiteral("MacHD"), QStringLiteral("Linux")}},
        {"entry that runs to the last possible sector", endless,
         {QStringLiteral("DATAFAT"), QStringLiteral("DATAEX"), QStringLiteral("Linux")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString img = dir.file(QStringLiteral("gpt.img"));
        PutBytes(img, 0, c.image);
        EXPECT_EQ(Names(WalkImage(img)), c.names);
    }
}

TEST(GptWalk, FourKiBSectors)
{
    TempDir dir;
    const QString img = dir.file(QStringLiteral("gpt4k.img"));
    QByteArray mbr(4096, '\0');
    mbr[446 + 4] = char(0xEE);
    mbr[510] = char(0x55);
    mbr[511] = char(0xAA);
    PutBytes(img, 0, mbr);
    PutBytes(img, 4096, QByteArray("EFI PART"));
    PutBytes(img, 8192, GptEntry(kEfi, 6, 63, QStringLiteral("EFI")) + GptEntry(kBasicData, 64, 127, QStringLiteral("DATA4K"))
                            + GptEntry(kHfsPlus, 128, 255, QStringLiteral("MAC4K")));
    PutBytes(img, 128 * 4096 + 1024, QByteArray("HX"));
    PutBytes(img, 256 * 4096 - 1, QByteArray(1, '\0'));

    const QList<FoundVolume> v = WalkImage(img, 4096);
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v[0].name, QLatin1String("DATA4K"));
    EXPECT_EQ(v[0].start, 64u);
    EXPECT_EQ(v[0].sectors, 64u);
    EXPECT_EQ(v[1].fileSystem, QLatin1String("HFSX"));   // header at byte 1024, inside sector 128
}

// Each partition of a table sgdisk makes is tagged by the file system its own
// signature shows; a type that names no one file system (basic data, Linux)
// tags nothing without one, while the HFS Plus type names HFS Plus unless
// another file system's boot sector stands there.
TEST(GptWalk, PartitionsAreTaggedByTheirOwnSignature)
{
    TempDir dir;
    constexpr qint64 kPartSectors = 16384;   // 8 MiB
    const QString fat = dir.file(QStringLiteral("fat.img"));
    const QString exfat = dir.file(QStringLiteral("exfat.img"));
    const QString ntfs = dir.file(QStringLiteral("ntfs.img"));
    for (const QString& img : {fat, exfat, ntfs}) {
        QFile f(img);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(kPartSectors * 512));
    }
    bool ok = false;
    RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"),
                                        QStringLiteral("1"), fat}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat failed";
    RunHost(QStringLiteral("mkfs.exfat"), {exfat}, &ok);
    ASSERT_TRUE(ok) << "mkfs.exfat failed";
    RunHost(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), ntfs}, &ok);
    ASSERT_TRUE(ok) << "mkntfs failed";
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QByteArray hfsPlus(2048, '\0');
    hfsPlus.replace(1024, 4, QByteArray("H+\x00\x04", 4));
    QByteArray hfsx(2048, '\0');
    hfsx.replace(1024, 4, QByteArray("HX\x00\x05", 4));
    const struct { const char* what; QByteArray head; } contents[] = {
        {"nothing", QByteArray(2048, '\0')}, {"FAT16", read(fat)}, {"exFAT", read(exfat)},
        {"NTFS", read(ntfs)},                {"HFS+", hfsPlus},    {"HFSX", hfsx},
    };
    struct Want { const char* type; const char* contents; const char* tag; quint8 code; };
    const Want want[] = {
        {"0700", "nothing", "", kDriveUnnamed}, {"0700", "FAT16", "FAT16", kDriveFat},
        {"0700", "exFAT", "ExFAT", kDriveExFat}, {"0700", "NTFS", "NTFS", kDriveNtfs},
        {"0700", "HFS+", "HFS+", kDriveHfsPlus}, {"0700", "HFSX", "HFSX", kDriveHfsPlus},
        {"8300", "nothing", "", kDriveUnnamed}, {"8300", "FAT16", "FAT16", kDriveFat},
        {"8300", "exFAT", "ExFAT", kDriveExFat}, {"8300", "NTFS", "NTFS", kDriveNtfs},
        {"8300", "HFS+", "HFS+", kDriveHfsPlus}, {"8300", "HFSX", "HFSX", kDriveHfsPlus},
        {"AF00", "nothing", "HFS+", kDriveHfsPlus}, {"AF00", "FAT16", "FAT16", kDriveFat},
        {"AF00", "exFAT", "ExFAT", kDriveExFat}, {"AF00", "NTFS", "NTFS", kDriveNtfs},
        {"AF00", "HFS+", "HFS+", kDriveHfsPlus}, {"AF00", "HFSX", "HFSX", kDriveHfsPlus},
        {"AB00", "nothing", "", kDriveUnnamed}, {"AB00", "HFS+", "HFS+", kDriveHfsPlus},
    };
    const QString img = dir.file(QStringLiteral("gpt.img"));
    {
        QFile f(img);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize((2048 + (std::size(want) + 1) * kPartSectors) * 512));
    }
    QStringList args;
    for (size_t i = 0; i < std::size(want); ++i) {
        const int n = int(i) + 1;
        const qint64 first = 2048 + qint64(i) * kPartSectors;
        args << QStringLiteral("-n") << QStringLiteral("%1:%2:%3").arg(n).arg(first).arg(first + kPartSectors - 1)
             << QStringLiteral("-t") << QStringLiteral("%1:%2").arg(n).arg(QLatin1String(want[i].type))
             << QStringLiteral("-c") << QStringLiteral("%1:P%1").arg(n);
    }
    RunHost(QStringLiteral("sgdisk"), args << img, &ok);
    ASSERT_TRUE(ok) << "sgdisk failed";
    for (size_t i = 0; i < std::size(want); ++i)
        for (const auto& c : contents)
            if (qstrcmp(c.what, want[i].contents) == 0)
                PutBytes(img, (2048 + qint64(i) * kPartSectors) * 512, c.head);

    const QList<FoundVolume> v = WalkImage(img);
    ASSERT_EQ(v.size(), qsizetype(std::size(want)));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(std::string(want[i].type) + " holding " + want[i].contents);
        EXPECT_EQ(v[i].name, QStringLiteral("P%1").arg(i + 1));
        EXPECT_EQ(v[i].fileSystem, QLatin1String(want[i].tag));
        EXPECT_EQ(v[i].fsCode, want[i].code);
    }
    // The other way round: every partition tagged with a file system holds what
    // blkid names so, or is an HFS Plus partition by its type.
    static const QMap<QString, QString> kBlkid{{"FAT16", "vfat"}, {"ExFAT", "exfat"}, {"NTFS", "ntfs"},
                                               {"HFS+", "hfsplus"}, {"HFSX", "hfsplus"}};
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i].fileSystem.isEmpty() || (qstrcmp(want[i].type, "AF00") == 0 && qstrcmp(want[i].contents, "nothing") == 0))
            continue;
        if (v[i].fileSystem.startsWith(QLatin1String("HFS")))
            continue;   // a bare header: blkid wants the whole of it
        const QString type = HostToolOutput(
            QStringLiteral("blkid"), {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"),
                                      QStringLiteral("-s"), QStringLiteral("TYPE"), QStringLiteral("-O"),
                                      QString::number(v[i].start * 512), img}).trimmed();
        EXPECT_EQ(type, kBlkid.value(v[i].fileSystem)) << v[i].name.toStdString();
    }
}
