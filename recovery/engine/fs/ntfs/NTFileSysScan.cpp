/*
 * Starts an NTFS scan: it settles the volume's geometry, loads the run list of the $MFT and
 * chooses how the result tree is built. LoadMftRuns tries the table's own first record and then
 * the mirror's, each through CollectMftRuns. It fills m_MftRuns and m_RecordState, which record
 * lookup and marking rely on, so it must succeed before a tree is built. A scan that ends with no
 * entries and was not stopped goes on to the deep scan.
 */
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int L = kNtfsRecordBytes;

bool IsUsableClusterSize(quint32 sectorsPerCluster)
{
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8.
    return sectorsPerCluster != 0 && sectorsPerCluster <= 4096 && (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
}

} // namespace

void NTFileSys::StartScan()
{
    GlobalApp& app = App();
    const ScanRequest::NtfsGeometry& hint = Request().ntfs;
    m_wSectorsPerCluster = hint.clusterSectors;
    m_llMftSector = hint.mftSector;
    m_llMftMirrSector = hint.mftMirrorSector;
    if (!IsUsableClusterSize(m_wSectorsPerCluster) && !ReadBootSector()) {
        if (!Request().Stopped())
            SwitchToDeepScan(m_pResultsLink);
        return;
    }
    if (Request().kinds.all) {
        SetPhase(tr("Phase 1 of 1"), 2);
        emit ResetProgress();
        if (LoadMftRuns())
            BuildTreeFromRoot();
    } else if (LoadMftRuns()) {
        SetPhase(tr("Phase 1 of 2"), 1);
        emit ResetProgress();
        LoadMftRecords();
        SetPhase(tr("Phase 2 of 2"), 2);
        BuildTreeFromLists();
        emit ResetProgress();
    }
    if (app.dwScanCountC != 0 || Request().Stopped())
        return;
    SwitchToDeepScan(m_pResultsLink);
}

// Works on local runs and sets m_MftRuns and m_dwMftSectors only on success, so a failed first try
// leaves nothing behind for the mirror's.
bool NTFileSys::CollectMftRuns(quint64 sector, bool mirror)
{
    unsigned char record[L];
    std::memset(record, 0, L);
    ReadSectors(sector, 2, record);
    AttrLocator locator;
    bool listed = false;
    if (!IsFileRecord(record) || !FindDataAttributeInBuffer(record, &locator, &listed) || locator.bResident)
        return false;
    // The record list is taken before the runs: both apply the fix-up, which must happen once.
    const QVector<quint32> extents = listed ? GetAttributeListRecords(record) : QVector<quint32>();
    std::vector<RunRecord> runs;
    quint64 sectors = CollectRuns(record, &locator, &runs, false);
    for (int i = 1; i < extents.size() && !runs.empty(); ++i) {
        unsigned char extent[L];
        quint64 second = 0;
        // Extension records are themselves found through the runs gathered so far, so they must be
        // taken in list order.
        const quint64 at = RunListLookup(extents[i], &second, runs);
        if (at != 0)
            ReadRecord(at, second, extent);
        if (at == 0 || !IsFileRecord(extent)) {
            // A mirror whose extension records are not there is not trusted at all.
            if (mirror) {
                runs.clear();
                sectors = 0;
            }
            break;
        }
        AttrLocator at2;
        if (!FindDataAttributeInBuffer(extent, &at2) || at2.bResident)
            break;
        sectors += CollectRuns(extent, &at2, &runs, true);
    }
    // The run list must begin where the boot sector puts the table.
    if (runs.empty() || runs.front().bMark != 'S' ||
        quint64(m_wSectorsPerCluster) * runs.front().dwRawOffset != m_llMftSector)
        return false;
    m_MftRuns = std::move(runs);
    // A damaged run list cannot make the table larger than the volume.
    m_dwMftSectors = quint32(std::min<quint64>({sectors, m_llVolumeSectors, 0xFFFFFFFEu}));
    return true;
}

bool NTFileSys::LoadMftRuns()
{
    m_MftRuns.clear();
    m_RecordState.clear();
    m_dwMftSectors = 0;
    if (!CollectMftRuns(m_llMftSector, false) && !CollectMftRuns(m_llMftMirrSector, true))
        return false;
    // At least two entries, because the next line marks records 0 and 1, the $MFT and its mirror,
    // whatever the table's size.
    m_RecordState.assign(std::max<quint32>(2, RecordCount()), 0);
    m_RecordState[0] = m_RecordState[1] = 1;
    return true;
}
