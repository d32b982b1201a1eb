#include "recovery/save/QSavingFilesThread.h"

#include "platform/RecoveredFile.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/hfs/HfsCatalogRecords.h"
#include "recovery/fs/hfs/MacFileSys.h"
#include "recovery/fs/ntfs/NtfsRecords.h"
#include "recovery/results/tagNTDIR.h"

#include <QByteArray>

#include <cstring>

namespace {

constexpr quint8 kFoundBySignature = 0x04;
constexpr quint64 kNtfsRecordMarker = 0x00FFFFFE;
// Resource forks go to an attribute or an AppleDouble file, held whole in
// memory; a damaged size beyond this is not believed.
constexpr quint64 kMaxResourceFork = 256ull << 20;

// Frees an extent list however the saver ends.
struct ExtentsHolder {
    ExtentList list;
    ~ExtentsHolder() { list.Free(); }
};

// Blocks past the volume's end belong to no file of it: a fork that reaches
// there was given a wrong block size or place, and what lies there cannot be
// the file.
bool InsideVolume(const MacFileSys& mac, const ExtentList& extents)
{
    if (mac.m_llVolumeSectors == 0)
        return true;
    const quint64 end = mac.m_llVolumeStart + mac.m_llVolumeSectors;
    for (const ExtentListNode* x = extents.pHead; x; x = x->pNext)
        if (mac.BlockToSector(x->start + x->count) > end)
            return false;
    return true;
}

} // namespace

bool QSavingFilesThread::ReadVolumeSectors(quint32 block, quint64 sectorOffset, quint32 bytes, void* buffer)
{
    if (!m_pMac)
        return false;
    return ReadSource(m_pMac->BlockToSector(block) + sectorOffset, buffer, bytes);
}

ExtentList QSavingFilesThread::BuildDataForkExtents(const tagNTDIR& entry)
{
    return BuildForkExtents(entry, false);
}

ExtentList QSavingFilesThread::BuildResourceForkExtents(const tagNTDIR& entry)
{
    return BuildForkExtents(entry, true);
}

ExtentList QSavingFilesThread::BuildForkExtents(const tagNTDIR& e, bool resource)
{
    ExtentList list;
    if (!m_pMac)
        return list;
    GlobalApp& app = App();
    const quint64 size = resource ? e.llResourceForkSize : e.llSize;
    const quint64 blockBytes = quint64(m_pMac->m_dwSectorsPerBlock) * m_dwSectorSize;
    const int slotCount = m_pMac->m_bHfsVolume ? 3 : kEntryExtentSlots;
    quint64 covered = 0;
    for (int k = 0; k < slotCount && covered < size; ++k) {
        const quint32 start = EntryExtentStart(e, resource, k);
        const quint32 count = EntryExtentCount(e, resource, k);
        // A plain HFS volume numbers its blocks from 0; HFS Plus block 0 holds no file.
        if (count == 0 || (start == 0 && !m_pMac->m_bHfsVolume))
            break;
        list.Append(start, count);
        covered += quint64(count) * blockBytes;
    }
    const int mode = app.bListMode;
    const bool listed = mode == 1 || mode == 2 || (mode == 3 && (e.bFlags2 & 0x04));
    if (covered < size && listed && !list.IsEmpty()) {
        const quint8 fork = resource ? 0xFF : 0;
        if (m_pMac->m_bHfsVolume) {
            ExtentList more = m_pMac->CollectOverflowExtents(e.dwId, fork);
            list.AppendList(more);
        } else if (app.bDeepScan) {
            m_pMac->FindExtentsInNodeList(e.dwId, fork, &list);
        } else {
            m_pMac->SearchExtentsTree(e.dwId, fork, 0, &list);
        }
    }
    return list;
}

bool QSavingFilesThread::SaveHfsFile(tagNTDIR* e, quint8)
{
    GlobalApp& app = App();
    char16_t name[kNameBufferUnits] = {};
    m_nAbortAnswer = -1;
    m_bFileDamageAccepted = false;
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

    ExtentsHolder data;
    if (e->llSize)
        data.list = BuildDataForkExtents(*e);
    if ((e->llSize && data.list.IsEmpty()) || !InsideVolume(*m_pMac, data.list)) {
        emit SetProgressMsg3(tr("File") + QStringLiteral(": ") + shown);
        NoteFailure(tr("Its data could not be found on the volume."));
        return false;
    }

    RecoveredFile file;
    if (!BeginFile(*e, name, &file))
        return false;
    WriteEnd end = CopyFork(data.list, e->llSize, &file, nullptr, true);

    if (end != WriteEnd::Failed && end != WriteEnd::Stopped) {
        QByteArray resource;
        if (e->llResourceForkSize && end == WriteEnd::Complete) {
            ExtentsHolder rsrc;
            rsrc.list = BuildResourceForkExtents(*e);
            const quint64 want = qMin(e->llResourceForkSize, kMaxResourceFork);
            const WriteEnd r = InsideVolume(*m_pMac, rsrc.list)
                                   ? CopyFork(rsrc.list, want, nullptr, &resource, false)
                                   : WriteEnd::Incomplete;
            if (r != WriteEnd::Complete || want < e->llResourceForkSize)
                end = r == WriteEnd::Stopped ? r : WriteEnd::Incomplete;
        }
        if (end != WriteEnd::Stopped && !file.SetMacParts(resource, FinderInfoOf(*e)))
            end = WriteEnd::Failed;
    }
    if (!file.Close() && end == WriteEnd::Complete)
        end = WriteEnd::Failed;
    FinishAbortAnswer();
    return ReportWriteEnd(end, file);
}

// Copies bytes of a fork along its extents, whole runs of blocks at a time,
// to the file or (for the resource fork) into sink.
QSavingFilesThread::WriteEnd QSavingFilesThread::CopyFork(const ExtentList& extents, quint64 bytes,
                                                          RecoveredFile* file, QByteArray* sink, bool progress)
{
    const quint64 blockBytes = quint64(m_pMac->m_dwSectorsPerBlock) * m_dwSectorSize;
    if (bytes == 0)
        return WriteEnd::Complete;
    if (blockBytes == 0 || blockBytes > 0xFFFFFFFFu)
        return WriteEnd::Incomplete;
    // No larger than the fork: a megabyte for each of many small files costs
    // more than their data.
    const quint64 forkBlocks = (bytes + blockBytes - 1) / blockBytes;
    const quint64 chunkBlocks = qMax<quint64>(1, qMin(kChunkBytes / blockBytes, forkBlocks));
    QByteArray buffer(qsizetype(chunkBlocks * blockBytes), '\0');
    const quint64 totalBlocks = qMax<quint64>(1, extents.SumCounts());
    quint64 due = bytes;
    quint64 blocksDone = 0;
    bool damaged = false;

    for (const ExtentListNode* x = extents.pHead; x && due > 0; x = x->pNext) {
        for (quint64 i = 0; i < x->count && due > 0;) {
            if (AbortRequested())
                return WriteEnd::Stopped;
            const quint64 wanted = (due + blockBytes - 1) / blockBytes;
            const quint64 n = qMin(qMin(chunkBlocks, quint64(x->count) - i), wanted);
            const quint32 runBytes = quint32(n * blockBytes);
            std::memset(buffer.data(), 0, runBytes);
            const quint64 sector = m_pMac->BlockToSector(x->start + i);
            if (!ReadRun(sector, runBytes, buffer.data(), &damaged))
                return WriteEnd::Incomplete;
            const quint64 put = qMin<quint64>(due, runBytes);
            if (file && !file->Append(buffer.constData(), qint64(put)))
                return WriteEnd::Failed;
            if (sink)
                sink->append(buffer.constData(), qsizetype(put));
            due -= put;
            i += n;
            blocksDone += n;
            const unsigned long percent = (unsigned long)(blocksDone * 100 / totalBlocks);
            if (progress && percent)
                emit SavingProgress(percent);
        }
    }
    return due > 0 || damaged ? WriteEnd::Incomplete : WriteEnd::Complete;
}
