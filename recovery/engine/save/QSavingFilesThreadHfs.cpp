#include "recovery/engine/save/QSavingFilesThread.h"

#include "platform/RecoveredFile.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/HfsCatalogRecords.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ntfs/NtfsRecords.h"
#include "recovery/engine/results/SizeField.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QByteArray>

namespace {

constexpr quint8 kFoundBySignature = 0x04;
constexpr quint64 kNtfsRecordMarker = 0x00FFFFFE;
// Resource forks go to an attribute or an AppleDouble file, held whole in
// memory; a damaged size beyond this is not believed.
constexpr quint64 kMaxResourceFork = 256ull << 20;

} // namespace

bool QSavingFilesThread::SaveHfsFile(tagNTDIR* e, quint8 deleted)
{
    GlobalApp& app = App();
    m_nAbortAnswer = -1;
    app.bSkip = 0;
    if (app.bStopFlag)
        return false;
    // NTFS records the sector pass met are read by the NTFS saver, on the
    // sectors of this volume with the cluster size voted from the records.
    if (e->llOrigin == kNtfsRecordMarker && m_pMac) {
        NtfsHost host;
        host.start = m_pMac->m_llVolumeStart;
        host.end = m_pMac->m_llVolumeStart + m_pMac->m_llVolumeSectors;
        host.sectorsPerCluster = m_pMac->SectorSize() == kNtfsSectorBytes ? m_pMac->m_wNtfsClusterSectors : 0;
        host.sourcePath = m_pMac->m_strDevicePath;
        host.image = m_pMac->m_bImageSource != 0;
        host.records = &m_pMac->m_NtfsRecords;
        return SaveHostedNtfsFile(e, host);
    }
    emit StepPrgValue();
    if (e->bFlags & kFoundBySignature)
        return IsCameraMovie(*e) ? WriteDataFork(e) : SaveCarvedFile(e);
    if (!m_pMac) {
        NoteFailure(tr("The scanned volume cannot be read."));
        return false;
    }
    // Desktop database files of the old system are left behind.
    const QString shown = DestinationName(e->pName);
    if (shown == QLatin1String(".DS_Store"))
        return false;

    ByteRuns data;
    const bool placed = m_pMac->EntryByteRuns(*e, deleted != 0, &data);
    quint64 limit = ~quint64(0);
    if (placed)
        PlanHfsShortfall(*e, data, &limit);
    // The resource fork is read into memory once the data fork is whole.
    const auto resource = [this, e](QByteArray* fork) {
        ByteRuns runs;
        const quint64 want = qMin(e->llResourceForkSize, kMaxResourceFork);
        if (!m_pMac->ForkByteRuns(*e, true, &runs))
            return WriteEnd::Incomplete;
        const WriteEnd r = CopyByteRuns(runs, want, nullptr, fork);
        return r == WriteEnd::Complete && want < e->llResourceForkSize ? WriteEnd::Incomplete : r;
    };
    return WritePlannedFile(e, placed ? &data : nullptr, e->llResourceForkSize ? resource : ForkReader(), limit);
}

// A size the scan trimmed to the extents was read from a field that claimed
// more; a size the extents found do not reach (further extents not found)
// is written no further than they go; a file of a volume whose start nothing
// placed is written as the scan counted its blocks, but not counted saved.
void QSavingFilesThread::PlanHfsShortfall(const tagNTDIR& e, const ByteRuns& runs, quint64* limit)
{
    const quint64 field = EntrySizeField(e);
    if (field) {
        m_strShortReason = SizeFieldReason(field, field >= m_pMac->VolumeBytes());
        return;
    }
    quint64 held = 0;
    for (const auto& run : runs)
        held += run.second;
    if (held >= e.llSize) {
        // Written from where the scan counted the blocks from, but not vouched for.
        if (m_pMac->m_bStartUnknown && e.llSize)
            m_strShortReason = tr("where the volume starts on the disk is not known");
        return;
    }
    *limit = held;
    m_strShortReason = tr("only %1 of its %2 bytes could be placed: its further extents were not found")
                           .arg(held)
                           .arg(e.llSize);
}

QString QSavingFilesThread::SizeFieldReason(quint64 bytes, bool volume)
{
    return volume ? ::SizeFieldReason(bytes)
                  : tr("its size field reads %1 bytes, more than its extents hold").arg(bytes);
}
