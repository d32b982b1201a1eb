#include "ExpectedFind.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

void ExpectFinds(const QList<ExpectedFind>& cases, const SelectedFileTypesPtr& types, quint32 seed,
                 TitleCheck titles)
{
    QList<QByteArray> samples;
    for (const ExpectedFind& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << "missing sample for " << c.what << " (run the fixtures)";
        samples << c.bytes;
    }
    quint64 longest = 0;
    for (const ExpectedFind& c : cases)
        longest = std::max(longest, c.length);
    TempDir dir;
    const PlacedSamples placed =
        PlaceSamples(dir.file(QStringLiteral("samples.img")), samples, seed, 512, int(longest));
    const QList<CarvedFind> finds = CarveImage(placed.path, types);
    for (int i = 0; i < cases.size(); ++i) {
        const ExpectedFind& c = cases[i];
        SCOPED_TRACE(c.what);
        const CarvedFind* f = FindAtSector(finds, placed.sectors[i]);
        if (c.length == 0) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->length, c.length);
        EXPECT_EQ(f->extension, QLatin1String(c.extension));
        if (titles == TitleCheck::WhenGiven && c.title.isNull())
            continue;
        EXPECT_EQ(f->title, c.title.isEmpty() ? QString() : c.title + '-' + QString::number(placed.sectors[i]));
    }
}

void ExpectFinds(const QList<ExpectedFind>& cases, std::initializer_list<int> typeIds, quint32 seed,
                 TitleCheck titles)
{
    ExpectFinds(cases, ShippedTypes(typeIds), seed, titles);
}

void ExpectFindsOnlyInSamples(const QList<CarvedFind>& finds, const QList<quint64>& sectors,
                              const QList<qint64>& sizes, quint32 sectorSize)
{
    for (const CarvedFind& f : finds) {
        bool inside = false;
        for (int i = 0; i < sectors.size(); ++i) {
            const quint64 first = sectors[i] * sectorSize;
            inside = inside || (f.sector * sectorSize >= first && f.sector * sectorSize < first + sizes[i]);
        }
        EXPECT_TRUE(inside) << "find at sector " << f.sector << " type " << int(f.typeId);
    }
}

QByteArray DocSample(const char* name)
{
    return FileContents(FixturePath(QStringLiteral("carving-docs/") + QLatin1String(name)));
}
