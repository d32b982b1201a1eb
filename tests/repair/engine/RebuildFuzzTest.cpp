#include "../../common/PartitionTestSupport.h"
#include "RebuildFuzzInput.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

void Feed(void (*target)(const uint8_t*, size_t), const QByteArray& bytes)
{
    target(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

} // namespace

// The rebuild's tree build, the old extents file's scan and the write-back's
// reading of a work folder, each over whole volumes and over copies whose
// bytes were changed all over (the same changes every run).
TEST(RebuildFuzz, DamagedVolumesAndWorkFoldersRunThrough)
{
    TempDir dir;
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    QList<QByteArray> volumes;
    volumes << FileContents(MakeXorrisoVolume(dir, QStringLiteral("a.img"), 512))
            << FileContents(MakeXorrisoVolume(dir, QStringLiteral("b.img"), 2048))
            << ExistingFileContents(FixturePath(QStringLiteral("damaged/hfsplus-root-loop.img")));
    quint32 state = 88;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (const QByteArray& volume : volumes) {
        ASSERT_GT(volume.size(), 8192);
        for (int round = 0; round < 3; ++round) {
            QByteArray damaged = volume;
            for (int i = 0; round > 0 && i < 256 * round; ++i)
                damaged[int(next() % quint32(damaged.size()))] = char(next() >> 24);
            Feed(FuzzCatalogTreeBuild, damaged);
            Feed(FuzzExtentsScan, damaged);
        }
    }
    // Found by the fuzz target: an extents fork of billions of blocks past the
    // source's end was read a megabyte of zeros at a time; so was one whose
    // blocks of almost 4 GiB put it where no read can be tried.
    for (const char* name : {"extents-fork-past-end.bin", "extents-fork-beyond-offsets.bin"}) {
        const QByteArray pastEnd = ExistingFileContents(QStringLiteral(MENDORA_TEST_DATA "/") + QLatin1String(name));
        ASSERT_FALSE(pastEnd.isEmpty()) << name;
        Feed(FuzzExtentsScan, pastEnd);
    }
    const QByteArray workFolder = ExistingFileContents(QStringLiteral(SALVORA_FUZZ_SEED_DIR "/write-back.bin"));
    ASSERT_FALSE(workFolder.isEmpty());
    for (int round = 0; round < 8; ++round) {
        QByteArray damaged = workFolder;
        for (int i = 0; round > 0 && i < 16 * round; ++i)
            damaged[int(next() % quint32(damaged.size()))] = char(next() >> 24);
        Feed(FuzzWriteBackWorkFolder, damaged);
    }
}
