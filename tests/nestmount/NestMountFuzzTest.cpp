#include "NestMountFuzzInput.h"
#include "TestSupport.h"

#include <QByteArray>

#include <gtest/gtest.h>

// The firmware's list and the mount table, as the seeds hold them and cut or
// changed (the same changes every run).
TEST(NestMountFuzz, FirmwareListsAndMountTablesRunThrough)
{
    const struct {
        const char* file;
        void (*target)(const uint8_t*, size_t);
    } seeds[] = {
        {"firmware-list.plist", FuzzFirmwareList},
        {"firmware-option.bin", FuzzFirmwareList},
        {"mountinfo.txt", FuzzMountTable},
    };
    quint32 state = 28;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (const auto& seed : seeds) {
        const QByteArray bytes = ExistingFileContents(QStringLiteral(SALVORA_FUZZ_SEED_DIR "/") + QLatin1String(seed.file));
        ASSERT_FALSE(bytes.isEmpty()) << seed.file;
        for (int round = 0; round < 12; ++round) {
            QByteArray changed = round % 3 == 2 ? bytes.left(int(next() % quint32(bytes.size()))) : bytes;
            for (int i = 0; round % 3 == 1 && i < round; ++i)
                changed[int(next() % quint32(changed.size()))] = char(next() >> 24);
            seed.target(reinterpret_cast<const uint8_t*>(changed.constData()), size_t(changed.size()));
        }
    }
}
