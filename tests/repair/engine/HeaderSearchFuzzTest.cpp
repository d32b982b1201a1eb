#include "../../common/PartitionTestSupport.h"
#include "HeaderSearchFuzzInput.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// The same changes each run: a small linear congruential generator.
struct Lcg {
    quint32 state;
    quint32 Next() { return state = state * 1664525u + 1013904223u; }
};

} // namespace

// Volumes and their damaged variants, with the bytes the header search reads
// (both headers, the journal info block's area, the journal's start) overwritten,
// and with bytes all over the volume overwritten for the catalog scan.
TEST(HeaderSearchFuzz, DamagedVolumesEndTheSearch)
{
    TempDir dir;
    QList<QByteArray> seeds;
    seeds << FileContents(MakeXorrisoVolume(dir, QStringLiteral("a.img"), 512))
          << FileContents(MakeXorrisoVolume(dir, QStringLiteral("b.img"), 2048));
    for (const char* name : {"hfsplus-truncated.img", "hfsplus-huge-counts.img", "hfsplus-catalog-past-end.img"})
        seeds << ExistingFileContents(FixturePath(QStringLiteral("damaged/") + QLatin1String(name)));
    // A journal whose newest transaction holds the header's sector, both headers zeroed.
    HfsVolumeOptions journaled;
    journaled.blockSize = 512;
    journaled.journal = HfsJournalOptions();
    journaled.journal->size = 64 * 1024;
    for (int i = 0; i < 2; ++i) {
        HfsJournalTransaction t;
        HfsJournalBlock b;
        b.bnum = i == 0 ? 100 : 2;
        b.bsize = 512;
        if (i == 0)
            b.data = QByteArray(512, '\x11');
        t.blocks << b;
        journaled.journal->transactions << t;
    }
    journaled.zeroPrimaryHeader = journaled.zeroAlternateHeader = true;
    HfsVolumeLayout layout;
    seeds << FileContents(MakeBuilderVolume(dir, QStringLiteral("journaled.img"), journaled, &layout));
    const int journalAt = int(layout.journal.offset);
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    Lcg random{59};
    for (const QByteArray& seed : seeds) {
        ASSERT_GT(seed.size(), 8192);
        const auto* bytes = reinterpret_cast<const uint8_t*>(seed.constData());
        FuzzHeaderSearch(bytes, size_t(seed.size()));
        for (int round = 0; round < 4; ++round) {
            QByteArray damaged = seed;
            for (int i = 0; i < 64; ++i) {
                const int area = int(random.Next() % 4);
                const int at = area == 0 ? 1024 + int(random.Next() % 512)
                             : area == 1 ? damaged.size() - 1024 + int(random.Next() % 512)
                             : area == 2 || journalAt + 40000 > damaged.size() ? 4096 + int(random.Next() % 4096)
                                                                               : journalAt + int(random.Next() % 40000);
                damaged[at] = char(random.Next() >> 24);
            }
            FuzzHeaderSearch(reinterpret_cast<const uint8_t*>(damaged.constData()), size_t(damaged.size()));
        }
        // Catalog nodes hit anywhere, the headers left whole.
        for (int round = 0; round < 2; ++round) {
            QByteArray damaged = seed;
            for (int i = 0; i < 2048; ++i)
                damaged[4096 + int(random.Next() % quint32(damaged.size() - 8192))] = char(random.Next() >> 24);
            FuzzHeaderSearch(reinterpret_cast<const uint8_t*>(damaged.constData()), size_t(damaged.size()));
        }
    }
}
