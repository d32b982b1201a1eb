// Savers of the cluster-based volumes: FAT12/16/32, exFAT and APFS (read by
// signatures alone). A file is planned as stretches of the source, then copied
// in large reads; an unreadable sector asks the read-error question and is
// written as zeros, never as bytes left from an earlier read.
#include "recovery/save/QSavingFilesThread.h"

#include "platform/RecoveredFile.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/apfs/CApfs.h"
#include "recovery/fs/exfat/CexFAT.h"
#include "recovery/fs/fat/CDosPartition.h"
#include "recovery/fs/ntfs/NTFileSys.h"
#include "recovery/fs/ntfs/NtfsRecords.h"
#include "recovery/results/tagNTDIR.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr quint8 kDeleted = 0x01;
constexpr quint8 kFollowFat = 0x02;          // exFAT: the allocation is chained in the FAT
constexpr quint8 kFoundBySignature = 0x04;
constexpr quint8 kHfsRecord = 8;             // bFileSystemCode of an HFS catalog record
constexpr quint64 kNtfsRecordMarker = 0x00FFFFFE;

using Runs = std::vector<std::pair<quint64, quint64>>;

// Appends a stretch, cut at the volume's end and joined to the last one when
// it follows it.
void AddRun(Runs* runs, quint64 at, quint64 bytes, quint64 end)
{
    if (at >= end || bytes == 0)
        return;
    bytes = qMin(bytes, end - at);
    if (!runs->empty() && runs->back().first + runs->back().second == at)
        runs->back().second += bytes;
    else
        runs->emplace_back(at, bytes);
}

// A file of a FAT folder met on another volume: one stretch from its first
// cluster, counted from that folder's data-area origin (sectors of the volume
// that starts at byte `volume`) with the cluster size the folder gave.
void AddRemnantRun(Runs* runs, quint64 volume, const tagNTDIR& e, quint64 sectorSize, quint64 end)
{
    const quint64 first = quint64(e.llLocation) & 0xFFFFFFFFu;
    const quint64 start = e.llOrigin + quint64(e.bSectorsPerCluster) * first;
    AddRun(runs, volume + start * sectorSize, e.llSize, end);
}

// The clusters of a scanner's list as stretches covering at most `size`.
template <typename ByteOf>
void AddClusters(Runs* runs, quint32* list, quint32 listBytes, quint64 clusterBytes, quint64 size, quint64 end,
                 ByteOf byteOf)
{
    quint64 covered = 0;
    for (quint32 i = 0; list && i < listBytes / 4 && covered < size; ++i) {
        if (list[i] < 2)
            break;
        const quint64 at = byteOf(list[i]);
        if (at >= end || clusterBytes > end - at)
            break;
        AddRun(runs, at, clusterBytes, end);
        covered += clusterBytes;
    }
    std::free(list);
}

CDosPartition* FatScanner(quint8 kind)
{
    GlobalApp& app = App();
    return kind == 6 ? static_cast<CDosPartition*>(app.m_pApfs) : app.m_pDosPartition;
}

// A volume read without a FAT: every file is one contiguous stretch.
bool WithoutFat(const CDosPartition& fs)
{
    return fs.m_nSectorsPerCluster == 1 && fs.m_dwSectorsPerFat == 1 && fs.m_dwReservedSectors == 0
           && fs.m_dwRootDirSectors == 0 && fs.m_nFatSource == 2;
}

// The old NTFS volume under a FAT, exFAT or APFS volume: the same sectors,
// counted in 512-byte sectors as the records were collected.
QSavingFilesThread::NtfsHost NtfsHostOf(quint8 kind)
{
    QSavingFilesThread::NtfsHost host;
    if (kind == 3) {
        const CexFAT* fs = App().m_pExFAT;
        if (!fs)
            return host;
        host.start = fs->m_qwStartSector * fs->m_dwSourceSectorSize / kNtfsSectorBytes;
        host.end = host.start + fs->m_qwVolumeBytes / kNtfsSectorBytes;
        host.sectorsPerCluster = fs->m_wNtfsClusterSectors;
        host.sourcePath = App().strSourcePath;
        host.image = fs->m_bImageSource != 0;
        host.records = &fs->NtfsRecords();
        return host;
    }
    const CDosPartition* fs = FatScanner(kind);
    if (!fs || fs->SectorSize() != kNtfsSectorBytes)
        return host;
    host.start = fs->m_qwStartSector;
    host.end = fs->m_qwEndSector;
    host.sectorsPerCluster = fs->m_wNtfsSectorsPerCluster;
    host.sourcePath = App().strSourcePath;
    host.image = fs->m_bImageSource != 0;
    host.records = &fs->m_NtfsRemnants.m_Records;
    return host;
}

} // namespace

bool QSavingFilesThread::SaveFatFile(tagNTDIR* e, quint8 deleted)
{
    return SaveClusterFile(e, deleted);
}

bool QSavingFilesThread::SaveExFatFile(tagNTDIR* e, quint8 deleted)
{
    return SaveClusterFile(e, deleted);
}

bool QSavingFilesThread::SaveApfsFile(tagNTDIR* e, quint8 deleted)
{
    return SaveClusterFile(e, deleted);
}

// Who writes the entry: the camera-movie writer, the HFS saver for catalog
// records the deep scan met, or the cluster copy below.
bool QSavingFilesThread::SaveClusterFile(tagNTDIR* e, quint8 deleted)
{
    GlobalApp& app = App();
    const bool exfat = m_SourceKind == 3;
    m_nAbortAnswer = -1;
    m_bFileDamageAccepted = false;
    app.bSkip = 0;
    if (!exfat && app.bStopFlag)
        return false;
    if (IsCameraMovie(*e)) {
        emit StepPrgValue();
        quint64 sector = 0;
        if (!FoundEntrySector(*e, &sector)) {
            NoteFailure(tr("Its data could not be found on the volume."));
            return false;
        }
        tagNTDIR at = *e;
        at.llLocation = qint64(sector);
        return WriteDataFork(&at);
    }
    if (exfat && app.bStopFlag)
        return false;
    if (e->bFileSystemCode == kHfsRecord)
        return SaveHfsFile(e, deleted);
    if (e->llOrigin == kNtfsRecordMarker)
        return SaveHostedNtfsFile(e, NtfsHostOf(m_SourceKind));
    emit StepPrgValue();
    ByteRuns runs;
    const bool planned = PlanFileRuns(*e, deleted, &runs);
    if (m_SourceKind == 2 && app.bStopFlag)
        return false;
    return WritePlannedFile(e, planned ? &runs : nullptr);
}

// A file of a FAT folder that the NTFS deep scan met: its clusters, one run
// from its first, counted from the data-area origin and with the cluster size
// that scan worked out (volume-relative 512-byte sectors of the NTFS volume).
bool QSavingFilesThread::SaveNtfsFatRemnant(tagNTDIR* e)
{
    m_nAbortAnswer = -1;
    m_bFileDamageAccepted = false;
    App().bSkip = 0;
    if (App().bStopFlag)
        return false;
    emit StepPrgValue();
    const NTFileSys* ntfs = App().m_pNTFileSys;
    if (!ntfs || e->bSectorsPerCluster == 0 || m_dwSectorSize != kNtfsSectorBytes)
        return WritePlannedFile(e, nullptr);
    ByteRuns runs;
    const quint64 end = (ntfs->m_llVolumeStart + ntfs->m_llVolumeSectors) * kNtfsSectorBytes;
    AddRemnantRun(&runs, ntfs->m_llVolumeStart * kNtfsSectorBytes, *e, kNtfsSectorBytes, end);
    return WritePlannedFile(e, &runs);
}

// Writes an entry from its planned stretches (none: it could not be planned
// and counts failed), then the previews a found entry carries, also when the
// name question skipped the file.
bool QSavingFilesThread::WritePlannedFile(tagNTDIR* e, const ByteRuns* plan)
{
    const QString wanted = DestinationName(e->pName);
    if (!plan) {
        emit SetProgressMsg3(tr("File") + QStringLiteral(": ") + wanted);
        NoteFailure(tr("Its data could not be found on the volume."));
        return false;
    }
    const ByteRuns& runs = *plan;
    unsigned long pieces = 0;
    for (const auto& run : runs)
        pieces += (unsigned long)((run.second + kChunkBytes - 1) / kChunkBytes);

    char16_t name[kNameBufferUnits] = {};
    RecoveredFile file;
    const bool begun = BeginFile(wanted, qMax(1ul, pieces), name, &file);
    WriteEnd end = WriteEnd::Failed;
    if (begun) {
        end = CopyByteRuns(runs, e->llSize, &file);
        if (end != WriteEnd::Failed && end != WriteEnd::Stopped && !file.SetMacParts(QByteArray(), FinderInfoOf(*e)))
            end = WriteEnd::Failed;
        if (!file.Close() && end == WriteEnd::Complete)
            end = WriteEnd::Failed;
    }
    if (e->bFlags & kFoundBySignature)
        SaveEmbeddedImages(*e, wanted);
    FinishAbortAnswer();
    return begun && ReportWriteEnd(end, file);
}

// Where the entry's bytes lie on the source, from its first cluster: a run of
// consecutive clusters where the allocation is not known (found by signature,
// deleted, no FAT), else the chain. False when there is no scanner to ask.
bool QSavingFilesThread::PlanFileRuns(const tagNTDIR& e, quint8 deleted, ByteRuns* runs)
{
    const quint64 size = e.llSize;
    const quint32 first = quint32(quint64(e.llLocation) & 0xFFFFFFFFu);
    const bool guessed = (e.bFlags & (kFoundBySignature | kDeleted)) || deleted;
    quint32 listBytes = 0;

    if (m_SourceKind == 3) {
        CexFAT* fs = App().m_pExFAT;
        if (!fs || fs->m_dwSectorSize == 0)
            return false;
        const quint64 volume = fs->m_qwStartSector * fs->m_dwSourceSectorSize;
        const quint64 end = volume + fs->m_qwVolumeBytes;
        const quint64 ss = fs->m_dwSectorSize;
        // A file of a FAT folder found on the volume: its clusters counted
        // from the sector that folder's geometry gives.
        if (e.llOrigin != 0) {
            AddRemnantRun(runs, volume, e, ss, end);
            return true;
        }
        if (size == 0)
            return true;
        const bool run = guessed || fs->m_nFatMode == 2 || !(e.bFlags & kFollowFat);
        quint32* list = run ? fs->GetClusterList(first, &listBytes, size, true) : fs->GetClusterChain(first, &listBytes);
        AddClusters(runs, list, listBytes, fs->ClusterBytes(), size, end,
                    [&](quint32 c) { return volume + fs->ClusterToSector(c) * ss; });
        return true;
    }

    CDosPartition* fs = FatScanner(m_SourceKind);
    if (!fs || fs->SectorSize() == 0)
        return false;
    const quint64 ss = fs->SectorSize();
    const quint64 base = fs->m_bAbsoluteSectors ? 0 : fs->m_qwStartSector;
    const quint64 end = (fs->m_qwStartSector + fs->m_qwTotalSectors) * ss;
    if (size == 0)
        return true;
    if (WithoutFat(*fs)) {
        if (first >= 2)
            AddRun(runs, (base + fs->ClusterToSector(first)) * ss, size, end);
        return true;
    }
    const bool run = guessed || fs->m_nFatSource == 2;
    quint32* list = run ? fs->GetClusterList(first, &listBytes, size, true) : fs->GetClusterChain(first, &listBytes);
    AddClusters(runs, list, listBytes, fs->ClusterBytes(), size, end,
                [&](quint32 c) { return (base + fs->ClusterToSector(c)) * ss; });
    return true;
}

// The source sector (in this job's sector size) where a found entry starts.
bool QSavingFilesThread::FoundEntrySector(const tagNTDIR& e, quint64* sector)
{
    tagNTDIR probe = e;
    probe.llSize = 1;
    probe.bFlags |= kFoundBySignature;
    ByteRuns runs;
    if (!PlanFileRuns(probe, 0, &runs) || runs.empty() || runs.front().first % m_dwSectorSize)
        return false;
    *sector = runs.front().first / m_dwSectorSize;
    return true;
}

// Copies the stretches in reads of up to a megabyte. The buffer is cleared
// before each read, so what cannot be read is zeros; such a file, and one
// whose stretches end before its size, is reported incomplete.
QSavingFilesThread::WriteEnd QSavingFilesThread::CopyByteRuns(const ByteRuns& runs, quint64 bytes,
                                                              RecoveredFile* file)
{
    const quint32 ss = m_dwSectorSize;
    // No larger than the file in whole sectors: a megabyte for each of many
    // small files costs more than their data.
    const quint64 bufferBytes = qMin<quint64>(kChunkBytes, (bytes + ss - 1) / ss * ss);
    QByteArray buffer(qsizetype(bufferBytes), '\0');
    quint64 due = bytes;
    bool damaged = false;
    for (const auto& run : runs) {
        quint64 at = run.first;
        quint64 left = qMin(run.second, due);
        if (at % ss)
            return WriteEnd::Failed;
        while (left > 0) {
            if (AbortRequested())
                return WriteEnd::Stopped;
            const quint64 put = qMin<quint64>(left, kChunkBytes);
            const quint32 readBytes = quint32((put + ss - 1) / ss * ss);
            std::memset(buffer.data(), 0, readBytes);
            if (!ReadRun(at / ss, readBytes, buffer.data(), &damaged))
                return WriteEnd::Incomplete;
            if (!file->Append(buffer.constData(), qint64(put)))
                return WriteEnd::Failed;
            at += put;
            left -= put;
            due -= put;
            emit StepPrgTemp();
        }
        if (due == 0)
            break;
    }
    return due > 0 || damaged ? WriteEnd::Incomplete : WriteEnd::Complete;
}
