// Faults the fuzz targets found, each held where the code was wrong.
#include "FuzzInputs.h"
#include "MemorySource.h"

#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/TiffDirectory.h"
#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The validators over bytes held in memory, read through a window reader as
// in a deep scan.
struct MemoryCarver {
    explicit MemoryCarver(const QByteArray& bytes)
        : source(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), raw(reader, stop)
    {
        reader.Attach(source.fd());
    }
    MemorySource source;
    WindowReader reader{512};
    std::atomic<quint8> stop{0};
    RawFileSys raw;
};

} // namespace

// A carved file's window held 20 MiB of zeros past the end of a short source,
// and the CRW and X3F searches walked all of them for every candidate.
TEST(FuzzRegression, TiffWindowHoldsOnlyTheSectorsOfTheSource)
{
    struct Case {
        int sourceBytes;
        quint32 expectedWindow;   // whole 512-byte sectors the source has, the last one partly
    } const cases[] = {{4096, 4096}, {3696, 4096}, {14, 512}};
    for (const Case& c : cases) {
        MemoryCarver carver(QByteArray(c.sourceBytes, 'x'));
        ASSERT_TRUE(carver.source.ok());
        TiffWindow w(carver.raw, 0, 40960, 0);   // 20 MiB asked
        ASSERT_TRUE(w.Load(0)) << c.sourceBytes;
        EXPECT_EQ(w.Size(), c.expectedWindow) << c.sourceBytes;
        EXPECT_FALSE(w.Holds(c.expectedWindow, 1)) << c.sourceBytes;
    }
}

// A 7z signature within 32 bytes of the source's end: the start header's
// fields were read before it was known to be whole (24 bytes found it).
TEST(FuzzRegression, SevenZipStartHeaderCutByTheSourcesEnd)
{
    for (const int sourceBytes : {6, 12, 24, 31}) {
        QByteArray bytes("7z\xBC\xAF\x27\x1C\x00\x04", 8);
        bytes.append(QByteArray(sourceBytes - 8 > 0 ? sourceBytes - 8 : 0, '\x5A'));
        bytes.truncate(sourceBytes);
        MemoryCarver carver(bytes);
        ASSERT_TRUE(carver.source.ok());
        tagNTDIR entry{};
        ASSERT_TRUE(carver.raw.CheckSevenZip(&entry, 0, 64)) << sourceBytes;
        EXPECT_EQ(entry.llSize, 64u * 1024) << "the average size, as for any start header that does not check out";
        FuzzCarvingValidators(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
}
