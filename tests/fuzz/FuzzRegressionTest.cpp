// Faults the fuzz targets found, each held where the code was wrong.
#include "MemorySource.h"

#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/TiffDirectory.h"
#include "recovery/engine/fs/carving/WindowReader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <atomic>

// A carved file's window held 20 MiB of zeros past the end of a short source,
// and the CRW and X3F searches walked all of them for every candidate.
TEST(FuzzRegression, TiffWindowHoldsOnlyTheSectorsOfTheSource)
{
    struct Case {
        int sourceBytes;
        quint32 expectedWindow;   // whole 512-byte sectors the source has, the last one partly
    } const cases[] = {{4096, 4096}, {3696, 4096}, {14, 512}};
    for (const Case& c : cases) {
        const QByteArray bytes(c.sourceBytes, 'x');
        MemorySource source(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        ASSERT_TRUE(source.ok());
        WindowReader reader(512);
        reader.Attach(source.fd());
        std::atomic<quint8> stop{0};
        RawFileSys raw(reader, stop);
        TiffWindow w(raw, 0, 40960, 0);   // 20 MiB asked
        ASSERT_TRUE(w.Load(0)) << c.sourceBytes;
        EXPECT_EQ(w.Size(), c.expectedWindow) << c.sourceBytes;
        EXPECT_FALSE(w.Holds(c.expectedWindow, 1)) << c.sourceBytes;
    }
}
