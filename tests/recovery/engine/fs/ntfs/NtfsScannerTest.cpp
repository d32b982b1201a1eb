#include "NtfsTestRecord.h"

#include "common/StoredRecord.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(NtfsScanner, InitKeepsTheSavedRangeAndFreesTheLastScan)
{
    SavedAppState saved;
    NTFileSys fs;
    fs.FreeScanData();
    EXPECT_TRUE(fs.m_MftRuns.empty() && fs.m_FoundRecords.empty() && fs.m_FreeRuns.empty());

    fs.SetVolumeRange(2048, 2048 + 1000000, QStringLiteral("/dev/null"), true);
    EXPECT_EQ(fs.m_llVolumeSectors, 1000000u);
    EXPECT_EQ(fs.m_nRootRecord, 5);
    EXPECT_EQ(fs.m_bImageSource, 1);
    EXPECT_EQ(App().strSourcePath, QStringLiteral("/dev/null"));

    fs.m_MftRuns.push_back(RunRecord{0, 4, 100, 1, 'S'});
    fs.m_FoundRecords.push_back(FoundMftRecord{16, 10, 5, 0, 1, 0});
    fs.m_FreeRuns.push_back(FreeClusterRun{1, 2});
    fs.m_CarvedFiles.push_back(CarvedFileNode{});
    fs.m_LogFileRuns.push_back(LogFileRun{1, 2});
    App().dwBadSectors = 3;
    fs.Init();
    EXPECT_TRUE(fs.m_MftRuns.empty() && fs.m_FoundRecords.empty() && fs.m_FreeRuns.empty() &&
                fs.m_CarvedFiles.empty() && fs.m_LogFileRuns.empty());
    EXPECT_EQ(fs.m_llVolumeStart + fs.m_llVolumeEnd + fs.m_llVolumeSectors, 0u);
    EXPECT_EQ(fs.m_llSavedStart, 2048u);
    EXPECT_EQ(fs.m_llSavedEnd, 2048u + 1000000u);
    EXPECT_EQ(App().dwBadSectors, 0);
}

TEST(NtfsScanner, RestoresItsStateFromAScanFile)
{
    SavedAppState saved;
    std::vector<unsigned char> header(2246, 0);
    auto put = [&](int at, auto value) { std::memcpy(header.data() + at, &value, sizeof value); };
    put(192, quint16(8));
    header[87] = 4;
    header[91] = 1;
    put(142, quint64(63));
    put(150, quint64(63 + 4096));
    put(158, quint64(4096));
    put(126, quint64(32));
    put(134, quint64(16));
    put(24, quint32(12));
    const QString image = QStringLiteral("/tmp/scan.img");
    put(280, quint32(image.size() * 2));
    std::memcpy(header.data() + 1316, image.utf16(), size_t(image.size() * 2));

    for (quint8 kind : {0, 1, 2}) {
        header[97] = kind;
        NTFileSys fs;
        fs.RestoreVolumeState(header.data(), quint32(header.size()));
        EXPECT_EQ(fs.m_wSectorsPerCluster, 8);
        EXPECT_EQ(fs.m_bClusterGuess, 4);
        EXPECT_EQ(fs.m_llVolumeStart, 63u);
        EXPECT_EQ(fs.m_llVolumeEnd, 63u + 4096u);
        EXPECT_EQ(fs.m_llVolumeSectors, 4096u);
        EXPECT_EQ(fs.m_llMftSector, 32u);
        EXPECT_EQ(fs.m_llMftMirrSector, 16u);
        EXPECT_EQ(fs.m_dwFirstRecordNo, 12u);
        EXPECT_EQ(fs.m_nFsSubtype, 7);
        EXPECT_EQ(App().bQuickScan, kind == 1);
        EXPECT_EQ(App().bDeepScan, kind == 2);
        EXPECT_EQ(App().strSourcePath, image);
    }

    NTFileSys fs;
    RunRecord run{0xDEAD, 4, 100, 1, 'S'};
    FoundMftRecord found{16, 10, 5, 0, 1, 0};
    const QByteArray runs = StoredBytes(run) + StoredBytes(run);
    fs.RestoreTables(runs + QByteArray(3, 'x'), StoredBytes(found));
    ASSERT_EQ(fs.m_MftRuns.size(), 2u);
    EXPECT_EQ(Value(fs.m_MftRuns[1].dwLinkSlot), 0u) << "a stored pointer slot is cleared";
    EXPECT_EQ(Value(fs.m_MftRuns[1].dwRawOffset), 100u);
    ASSERT_EQ(fs.m_FoundRecords.size(), 1u);
    EXPECT_EQ(Value(fs.m_FoundRecords[0].llSector), 16u);
}
