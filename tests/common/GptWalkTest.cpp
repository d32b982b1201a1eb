// Damaged and unusual GUID partition tables, made from the sgdisk fixture or by hand.
#include "PartitionTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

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
