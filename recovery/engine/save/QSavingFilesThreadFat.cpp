// Savers of the cluster-based volumes: FAT12/16/32, exFAT and APFS (read by
// signatures alone). A file is planned as stretches of the source, then copied
// in large reads; an unreadable sector asks the read-error question and is
// written as zeros, never as bytes left from an earlier read.
#include "recovery/engine/save/QSavingFilesThread.h"

#include "platform/RecoveredFile.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/ntfs/NtfsRecords.h"
#include "recovery/engine/results/SizeField.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <cstring>

namespace {

constexpr quint8 kFoundBySignature = 0x04;
constexpr quint8 kHfsRecord = 8;             // bFileSystemCode of an HFS catalog record
constexpr quint64 kNtfsRecordMarker = 0x00FFFFFE;

// The old NTFS volume under a FAT or exFAT volume: the same sectors, counted
// in 512-byte sectors as the records were collected. The APFS search collects
// no NTFS records: its host is empty.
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
    const CDosPartition* fs = kind == kDriveFat ? App().m_pDosPartition : nullptr;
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
    const bool exfat = m_SourceKind == kDriveExFat;
    m_nAbortAnswer = -1;
    m_strGuessReason.clear();
    app.bSkip = 0;
    if (!exfat && app.bStopFlag)
        return false;
    if (IsCameraMovie(*e)) {
        emit StepPrgValue();
        return WriteDataFork(e);
    }
    if (exfat && app.bStopFlag)
        return false;
    if (e->bFileSystemCode == kHfsRecord)
        return SaveHfsFile(e, deleted);
    if (e->llOrigin == kNtfsRecordMarker)
        return SaveHostedNtfsFile(e, NtfsHostOf(exfat ? quint8(kDriveExFat) : m_SourceKind));
    emit StepPrgValue();
    ByteRuns runs;
    FileSysScanner* fs = SourceScanner();
    const bool planned = fs && fs->EntryByteRuns(*e, deleted != 0, &runs);
    if (m_SourceKind == kDriveFat && app.bStopFlag)
        return false;
    if (planned)
        m_strGuessReason = fs->OneRunGuess(*e);
    // Written as far as its clusters hold: short of what its entry says.
    if (const quint64 field = SizeFieldBeyond(*e))
        m_strShortReason = ::SizeFieldReason(field);
    else if (planned)
        m_strShortReason = fs->RunsShortReason();
    return WritePlannedFile(e, planned ? &runs : nullptr);
}

// A file of a FAT folder that the NTFS deep scan met: its clusters, one run
// from its first, counted from the data-area origin and with the cluster size
// that scan worked out (volume-relative 512-byte sectors of the NTFS volume).
bool QSavingFilesThread::SaveNtfsFatRemnant(tagNTDIR* e)
{
    m_nAbortAnswer = -1;
    App().bSkip = 0;
    if (App().bStopFlag)
        return false;
    emit StepPrgValue();
    NTFileSys* ntfs = App().m_pNTFileSys;
    ByteRuns runs;
    const bool planned = ntfs && m_dwSectorSize == kNtfsSectorBytes && ntfs->EntryByteRuns(*e, false, &runs);
    return WritePlannedFile(e, planned ? &runs : nullptr);
}

// Writes an entry from its planned stretches (none: it could not be planned
// and counts failed) and, once they are written whole, the resource fork the
// reader gives; then the previews a found entry carries, also when the name
// question skipped the file.
bool QSavingFilesThread::WritePlannedFile(tagNTDIR* e, const ByteRuns* plan, const ForkReader& resource,
                                          quint64 limit)
{
    const QString wanted = DestinationName(e->pName);
    if (!plan) {
        emit SetProgressMsg3(tr("File") + QStringLiteral(": ") + wanted);
        NoteFailure(tr("Its data could not be found on the volume."));
        return false;
    }
    const ByteRuns& runs = *plan;
    // A cut image: a file with nothing of its data left is not made of zeros.
    if (LiesPastSourceEnd(runs, e->llSize)) {
        emit SetProgressMsg3(tr("File") + QStringLiteral(": ") + wanted);
        NoteFailure(tr("Its data lies past the end of the source."));
        return false;
    }
    // What the source holds of a file lying across its end is written, the rest as zeros.
    const quint64 bytes = qMin(e->llSize, limit);
    if (m_strShortReason.isEmpty() && ReachesPastSourceEnd(runs, bytes))
        m_strShortReason = tr("Part of its data lies past the end of the source; zeros stand in its place.");
    unsigned long pieces = 0;
    for (const auto& run : runs)
        pieces += (unsigned long)((run.second + kChunkBytes - 1) / kChunkBytes);

    char16_t name[kNameBufferUnits] = {};
    RecoveredFile file;
    const bool begun = BeginFile(wanted, qMax(1ul, pieces), name, &file);
    WriteEnd end = WriteEnd::Failed;
    if (begun) {
        end = CopyByteRuns(runs, bytes, &file, nullptr);
        if (end == WriteEnd::Complete && !m_strShortReason.isEmpty())
            end = WriteEnd::Incomplete;
        if (end == WriteEnd::Incomplete && m_strShortReason.isEmpty())
            m_strShortReason = ShortWriteReason(runs, bytes);
        QByteArray fork;
        if (end == WriteEnd::Complete && resource) {
            const WriteEnd r = resource(&fork);
            if (r != WriteEnd::Complete)
                end = r == WriteEnd::Stopped || r == WriteEnd::Ignored ? r : WriteEnd::Incomplete;
        }
        if ((end == WriteEnd::Complete || end == WriteEnd::Incomplete) && !file.SetMacParts(fork, FinderInfoOf(*e)))
            end = WriteEnd::Failed;
        if (!file.Close() && end == WriteEnd::Complete)
            end = WriteEnd::Failed;
    }
    if ((e->bFlags & kFoundBySignature) && end != WriteEnd::Ignored)
        SaveEmbeddedImages(*e, wanted);
    FinishAbortAnswer();
    return begun && !CountedAsGuess(end) && ReportWriteEnd(end, file);
}

// Its stretches end sooner, or sectors of them could not be read.
QString QSavingFilesThread::ShortWriteReason(const ByteRuns& runs, quint64 bytes) const
{
    quint64 placed = 0;
    for (const auto& run : runs)
        placed += run.second;
    if (placed < bytes)
        return tr("only %1 of its %2 bytes could be placed on the volume").arg(placed).arg(bytes);
    return tr("Some of its sectors could not be read; zeros stand in their place.");
}

// A file written whole or in part from a guessed plan is neither saved nor
// failed: it is counted apart with the guess's reason.
bool QSavingFilesThread::CountedAsGuess(WriteEnd end)
{
    if (m_strGuessReason.isEmpty() || (end != WriteEnd::Complete && end != WriteEnd::Incomplete))
        return false;
    ++m_dwGuessed;
    m_strFailReason = m_strGuessReason;
    return true;
}

quint32 QSavingFilesThread::HeldBytes(quint64 at, quint32 bytes) const
{
    if (m_llSourceBytes == 0)
        return bytes;
    if (at >= m_llSourceBytes)
        return 0;
    const quint64 held = (m_llSourceBytes - at) / m_dwSectorSize * m_dwSectorSize;
    return quint32(qMin<quint64>(bytes, held));
}

bool QSavingFilesThread::LiesPastSourceEnd(const ByteRuns& runs, quint64 bytes) const
{
    if (m_llSourceBytes == 0 || bytes == 0)
        return false;
    bool stored = false;
    for (const auto& run : runs) {
        if (bytes == 0)
            break;
        if (run.first != kZeroRun && run.second != 0) {
            stored = true;
            if (run.first < m_llSourceBytes)
                return false;
        }
        bytes -= qMin(bytes, run.second);
    }
    return stored;
}

bool QSavingFilesThread::ReachesPastSourceEnd(const ByteRuns& runs, quint64 bytes) const
{
    if (m_llSourceBytes == 0)
        return false;
    for (const auto& run : runs) {
        if (bytes == 0)
            break;
        const quint64 part = qMin(bytes, run.second);
        if (run.first != kZeroRun && part != 0 && run.first + part > m_llSourceBytes)
            return true;
        bytes -= part;
    }
    return false;
}

// Copies the stretches in reads of up to a megabyte to the file (a piece of
// its bar each) or into sink. The buffer is cleared before each read, so what
// cannot be read is zeros, as are zero stretches; such a file, and one whose
// stretches end before its size, is reported incomplete (zero stretches aside).
QSavingFilesThread::WriteEnd QSavingFilesThread::CopyByteRuns(const ByteRuns& runs, quint64 bytes,
                                                              RecoveredFile* file, QByteArray* sink)
{
    const quint32 ss = m_dwSectorSize;
    // No larger than the file in whole sectors: a megabyte for each of many
    // small files costs more than their data.
    const quint64 bufferBytes = qMin<quint64>(kChunkBytes, (bytes + ss - 1) / ss * ss);
    QByteArray buffer(qsizetype(bufferBytes), '\0');
    quint64 due = bytes;
    bool damaged = false;
    for (const auto& run : runs) {
        const bool zeros = run.first == kZeroRun;
        quint64 at = run.first;
        quint64 left = qMin(run.second, due);
        if (!zeros && at % ss)
            return WriteEnd::Failed;
        while (left > 0) {
            if (AbortRequested())
                return WriteEnd::Stopped;
            const quint64 put = qMin<quint64>(left, kChunkBytes);
            const quint32 readBytes = quint32((put + ss - 1) / ss * ss);
            std::memset(buffer.data(), 0, readBytes);
            // What lies past the end of a cut source is missing, not a read error to ask about.
            const quint32 held = zeros ? 0 : HeldBytes(at, readBytes);
            if (held < readBytes && !zeros)
                damaged = true;
            if (held && !ReadRun(at / ss, held, buffer.data(), &damaged))
                return WriteEnd::Ignored;
            if (file && !file->Append(buffer.constData(), qint64(put)))
                return WriteEnd::Failed;
            if (sink)
                sink->append(buffer.constData(), qsizetype(put));
            at += put;
            left -= put;
            due -= put;
            if (file)
                emit StepPrgTemp();
        }
        if (due == 0)
            break;
    }
    if (due == 0)
        return damaged ? WriteEnd::Incomplete : WriteEnd::Complete;
    // Stretches that end before the size (a chain cut by an unreadable table
    // sector, the volume's end): the file ends where they do, never padded
    // with bytes no source holds.
    return WriteEnd::Incomplete;
}
