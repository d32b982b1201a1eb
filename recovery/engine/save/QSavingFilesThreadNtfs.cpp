#include "recovery/engine/save/QSavingFilesThread.h"

#include "platform/RecoveredFile.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/NtfsRecordInfo.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/save/Lznt1.h"

#include <cstring>

namespace {

constexpr quint8 kCompressed = 0x02;
constexpr quint8 kFoundBySignature = 0x04;
constexpr quint8 kHfsEntry = 8;          // bFileSystemCode of an HFS+ entry
constexpr quint8 kFatEntry = 1;          // bFileSystemCode of a FAT folder's entry
constexpr quint64 kUnitClusters = 16;   // clusters of one compression unit
constexpr quint32 kSector = kNtfsSectorBytes;
constexpr quint16 kMaxSectorsPerCluster = 4096;   // 2 MiB clusters, the largest NTFS has

// A compressed run table as extents in the file's cluster order. A run cut
// at its last full compression unit goes on in a record without an offset of
// its own (marked as a unit's clusters, right after a run of whole units);
// the other records without an offset are sparse, unit fills included.
std::vector<QSavingFilesThread::NtfsExtent> ExtentsOf(const QByteArray& table, quint16 spc)
{
    using Extent = QSavingFilesThread::NtfsExtent;
    std::vector<Extent> extents;
    qint64 start = 0;
    qint64 goesOn = -1;   // where a cut run's clusters go on, or -1
    for (const CompressedRunRecord& r : RunsOf<CompressedRunRecord>(table)) {
        start = RunStartSector(start, r, spc);
        if (r.bOffsetWidth != 0) {
            extents.push_back(Extent{r.dwLength, start, false});
            goesOn = r.bUnitTail == 0 ? start + qint64(r.dwLength) * spc : -1;
        } else if (r.bUnitTail && goesOn >= 0) {
            extents.push_back(Extent{r.dwLength, goesOn, false});
            goesOn = -1;
        } else {
            extents.push_back(Extent{r.dwLength, 0, true});
            goesOn = -1;
        }
    }
    return extents;
}

// Zeros over the part of a piece of the file, `at` bytes into it, that lies
// past the initialized size: NTFS never wrote there, whatever the clusters hold.
void ZeroPastInitialized(char* data, quint64 at, quint64 length, quint64 initialized)
{
    if (at + length > initialized) {
        const quint64 from = initialized > at ? initialized - at : 0;
        std::memset(data + from, 0, size_t(length - from));
    }
}

} // namespace

// HFS+ entries the deep scan met are the HFS scanner's since the hand-over
// of their catalog nodes (it holds their volume's place and block size).
// Files of FAT folders it met lie in FAT clusters, not NTFS ones.
bool QSavingFilesThread::SaveNtfsFile(tagNTDIR* e, quint8 deleted)
{
    if (e->bFileSystemCode == kHfsEntry)
        return SaveHfsFile(e, deleted);
    if (e->bFileSystemCode == kFatEntry)
        return SaveNtfsFatRemnant(e);
    return SaveNtfsWith(App().m_pNTFileSys, e);
}

// A FILE record left on a volume of another file system (FAT, exFAT, APFS,
// HFS+): the NTFS scanner is pointed at the old NTFS volume (its place, the
// voted cluster size, the records the host collected, so records are located
// by sector and not through an $MFT), then saves it as its own.
bool QSavingFilesThread::SaveHostedNtfsFile(tagNTDIR* e, const NtfsHost& host)
{
    NTFileSys* ntfs = App().m_pNTFileSys;
    if (!ntfs || !host.records || host.records->empty()) {
        emit StepPrgValue();
        emit SetProgressMsg3(tr("File") + QStringLiteral(": ") + DestinationName(e->pName));
        NoteFailure(tr("The scanned volume cannot be read."));
        return false;
    }
    ntfs->m_llVolumeStart = ntfs->m_llSavedStart = host.start;
    ntfs->m_llVolumeEnd = ntfs->m_llSavedEnd = host.end;
    ntfs->m_llVolumeSectors = host.end > host.start ? host.end - host.start : 0;
    ntfs->m_strSourcePath = host.sourcePath;
    ntfs->m_bImageSource = host.image ? 1 : 0;
    // The data is read through this thread's source in 512-byte sectors.
    ntfs->m_wSectorsPerCluster = m_dwSectorSize == kSector ? host.sectorsPerCluster : 0;
    // The record list is copied once a job, not once a file.
    if (m_pNtfsHostRecords != host.records || ntfs->m_FoundRecords.size() != host.records->size()) {
        ntfs->FreeScanData();
        ntfs->m_dwFirstRecordNo = 0;
        ntfs->m_FoundRecords.reserve(host.records->size());
        for (const NtfsRecordInfo& r : *host.records) {
            FoundMftRecord found{};
            found.llSector = r.llSector;
            found.dwParentRecord = r.dwParent;
            found.dwRecordNumber = r.dwOwn;
            found.bIsFile = r.bFile;
            ntfs->m_FoundRecords.push_back(found);
        }
        m_pNtfsHostRecords = host.records;
    }
    return SaveNtfsWith(ntfs, e);
}

// One file of an NTFS scan: along the scanner's byte runs where its data is
// stretches of the volume, else (data in the record, compressed data) from
// its record.
bool QSavingFilesThread::SaveNtfsWith(NTFileSys* ntfs, tagNTDIR* e)
{
    GlobalApp& app = App();
    m_pNtfs = ntfs;
    m_nAbortAnswer = -1;
    if (app.bStopFlag)
        return false;
    emit StepPrgValue();
    const quint16 spc = ntfs ? ntfs->m_wSectorsPerCluster : 0;
    if (IsCameraMovie(*e)) {
        if (!ntfs || spc == 0 || m_dwSectorSize != kSector) {
            NoteFailure(tr("The scanned volume cannot be read."));
            return false;
        }
        return WriteDataFork(e);
    }
    if (!ntfs || spc == 0 || spc > kMaxSectorsPerCluster) {
        NoteFailure(tr("The scanned volume cannot be read."));
        return false;
    }
    ByteRuns runs;
    if (ntfs->EntryByteRuns(*e, false, &runs))
        return WritePlannedFile(e, &runs);
    if (e->bFlags & kFoundBySignature)
        return WritePlannedFile(e, nullptr);
    return SaveNtfsRecordData(ntfs, e);
}

// Data kept in the record, or compressed unit by unit (sparse units as zeros).
bool QSavingFilesThread::SaveNtfsRecordData(NTFileSys* ntfs, tagNTDIR* e)
{
    // The scanner may rewrite the entry's compression flag: it gets a copy.
    StoredNTDIR entry = *e;
    quint32 tableBytes = 0;
    quint32 clusters = 0;
    quint64 initialized = ~quint64(0);
    unsigned char value[kNtfsRecordBytes] = {};
    const QByteArray table = ntfs->ReadFileRunList(&entry, &tableBytes, &clusters, value, &initialized);
    const bool resident = table.isEmpty() && tableBytes != 0;
    const bool compressed = !table.isEmpty() && (entry.bFlags & kCompressed);
    if (!resident && !compressed)
        return WritePlannedFile(e, nullptr);

    char16_t name[kNameBufferUnits] = {};
    RecoveredFile file;
    if (!BeginFile(DestinationName(e->pName), qMax<unsigned long>(1, clusters), name, &file))
        return false;
    WriteEnd end = resident ? CopyNtfsResident(value, tableBytes, e->llSize, &file)
                            : CopyNtfsUnits(ExtentsOf(table, ntfs->m_wSectorsPerCluster), e->llSize, initialized,
                                            &file);
    const QByteArray finder = FinderInfoOf(*e);
    if ((end == WriteEnd::Complete || end == WriteEnd::Incomplete) && !finder.isEmpty()
        && !file.SetMacParts(QByteArray(), finder))
        end = WriteEnd::Failed;
    if (!file.Close() && end == WriteEnd::Complete)
        end = WriteEnd::Failed;
    FinishAbortAnswer();
    return ReportWriteEnd(end, file);
}

// Data kept in the record itself, its value as the scanner read it from
// behind the attribute's header. A size the value cannot have is not the record's.
QSavingFilesThread::WriteEnd QSavingFilesThread::CopyNtfsResident(const unsigned char* value, quint32 attribute,
                                                                  quint64 bytes, RecoveredFile* file)
{
    const quint64 room = attribute + 24u < quint32(kNtfsRecordBytes) ? kNtfsRecordBytes - (attribute + 24u) : 0;
    const quint64 put = qMin(bytes, room);
    if (!file->Append(value, qint64(put)))
        return WriteEnd::Failed;
    emit StepPrgTemp();
    return put == bytes ? WriteEnd::Complete : WriteEnd::Incomplete;
}

// Reads clusters at a volume sector. Clusters outside the volume count as
// unreadable; unreadable sectors stay zero, set damaged and ask the
// read-error question. False when the answer skips the file.
bool QSavingFilesThread::ReadNtfsClusters(qint64 sector, quint64 clusters, char* buffer, bool* damaged)
{
    const NTFileSys* ntfs = m_pNtfs;
    const quint64 sectors = clusters * ntfs->m_wSectorsPerCluster;
    const quint64 bytes = sectors * kSector;
    if (sector < 0 || quint64(sector) > ntfs->m_llVolumeSectors || sectors > ntfs->m_llVolumeSectors - quint64(sector)) {
        std::memset(buffer, 0, size_t(bytes));
        *damaged = true;
        return ReadErrorGoesOn(ntfs->m_llVolumeStart + quint64(qMax<qint64>(sector, 0)));
    }
    return ReadRun(ntfs->m_llVolumeStart + quint64(sector), quint32(bytes), buffer, damaged);
}

// Compressed data, one compression unit of 16 clusters at a time: a unit
// without sparse clusters is stored as it is, a unit of sparse clusters only
// is zeros, and the clusters of any other unit hold its LZNT1 data. A unit
// that does not decode keeps what was decoded, zeros after it, and leaves
// the file incomplete. What lies past the initialized size is zeros.
QSavingFilesThread::WriteEnd QSavingFilesThread::CopyNtfsUnits(const std::vector<NtfsExtent>& extents,
                                                               quint64 bytes, quint64 initialized,
                                                               RecoveredFile* file)
{
    const quint16 spc = m_pNtfs->m_wSectorsPerCluster;
    const quint64 clusterBytes = quint64(spc) * kSector;
    const quint64 unitBytes = kUnitClusters * clusterBytes;
    QByteArray input(qsizetype(unitBytes), '\0');
    QByteArray output(qsizetype(unitBytes), '\0');
    quint64 due = bytes;
    quint64 done = 0;
    bool damaged = false;
    size_t x = 0;
    quint64 usedOfX = 0;
    while (due > 0) {
        if (AbortRequested())
            return WriteEnd::Stopped;
        // The unit's clusters: the allocated ones packed into the input.
        quint64 clusters = 0;
        quint64 allocated = 0;
        while (clusters < kUnitClusters && x < extents.size()) {
            const NtfsExtent& ext = extents[x];
            const quint64 take = qMin(kUnitClusters - clusters, ext.clusters - usedOfX);
            if (!ext.sparse) {
                char* at = input.data() + allocated * clusterBytes;
                if (!ReadNtfsClusters(ext.sector + qint64(usedOfX * spc), take, at, &damaged))
                    return WriteEnd::Ignored;
                allocated += take;
            }
            clusters += take;
            usedOfX += take;
            if (usedOfX == ext.clusters) {
                ++x;
                usedOfX = 0;
            }
        }
        if (clusters == 0)
            break;
        char* data = input.data();
        if (allocated == 0) {
            std::memset(output.data(), 0, size_t(unitBytes));
            data = output.data();
        } else if (allocated < clusters) {
            std::memset(output.data(), 0, size_t(unitBytes));
            quint32 count = quint32(unitBytes);
            if (!DecodeLznt1(reinterpret_cast<quint8*>(output.data()), &count,
                             reinterpret_cast<const quint8*>(input.constData()), quint32(allocated * clusterBytes)))
                damaged = true;
            data = output.data();
        }
        const quint64 put = qMin(due, clusters * clusterBytes);
        ZeroPastInitialized(data, bytes - due, put, initialized);
        if (!file->Append(data, qint64(put)))
            return WriteEnd::Failed;
        due -= put;
        done += clusters;
        emit SavingProgress((unsigned long)done);
    }
    return due > 0 || damaged ? WriteEnd::Incomplete : WriteEnd::Complete;
}
