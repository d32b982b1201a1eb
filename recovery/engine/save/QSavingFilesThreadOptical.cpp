#include "recovery/engine/save/QSavingFilesThread.h"

#include "common/SafeName.h"
#include "platform/RecoveredFile.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <cstring>

namespace {

constexpr quint8 kAudioTrack = 0x40;       // bAttributes: 2,352-byte sectors of sound
constexpr quint8 kDataInFileEntry = 0x08;  // bFlags2: a UDF file embedded in its entry
constexpr quint8 kExtentRecord = 0x10;     // bFlags2: the file's extents are recorded
constexpr quint32 kRawSector = 2352;
constexpr quint32 kUserSector = 2048;

} // namespace

// One file of a disc scan: ISO 9660, Joliet, Rock Ridge, UDF and HFS volumes
// on the disc, boot entries, and audio tracks (written as AIFF).
bool QSavingFilesThread::SaveOpticalFile(tagNTDIR* e)
{
    GlobalApp& app = App();
    m_nAbortAnswer = -1;
    if (app.bStopFlag)
        return false;
    emit StepPrgValue();
    CDFilesys* disc = app.m_pCDFilesys;
    std::vector<quint32> sectors;
    if (disc && e->llLocation >= 0 && e->llLocation <= 0xFFFFFFFFll)
        sectors = disc->GetExtentSectorList(quint32(e->llLocation), e->llSize + e->dwImage2Offset,
                                            e->bFlags2 & kExtentRecord, e->bAttributes);
    if (!disc || (e->llSize && sectors.empty())) {
        NoteFailure(tr("Its data could not be found on the disc."));
        return false;
    }

    const bool audio = e->bAttributes & kAudioTrack;
    // A track's sound goes out behind an AIFF header, and its name says so.
    const QString wanted = audio ? SafePathComponent(DestinationName(e->pName) + QStringLiteral(".aiff"))
                                 : DestinationName(e->pName);
    char16_t name[kNameBufferUnits] = {};
    RecoveredFile file;
    if (!BeginFile(wanted, (unsigned long)sectors.size(), name, &file))
        return false;

    WriteEnd end = WriteEnd::Complete;
    if (audio) {
        quint8 header[CDFilesys::kAiffHeaderSize];
        CDFilesys::BuildAiffHeader(header, quint32(qMin<quint64>(sectors.size() * quint64(kRawSector), 0xFFFFFFFFu)));
        if (!file.Append(header, sizeof header))
            end = WriteEnd::Failed;
    }
    if (end == WriteEnd::Complete)
        end = CopyDiscSectors(*e, sectors, &file);
    const QByteArray finder = FinderInfoOf(*e);
    if ((end == WriteEnd::Complete || end == WriteEnd::Incomplete) && !finder.isEmpty()
        && !file.SetMacParts(QByteArray(), finder))
        end = WriteEnd::Failed;
    if (!file.Close() && end == WriteEnd::Complete)
        end = WriteEnd::Failed;
    FinishAbortAnswer();
    return ReportWriteEnd(end, file);
}

// Reads `count` sectors of the entry's track into the buffer (count x 2,352
// bytes); payload gets the bytes the sectors delivered.
bool QSavingFilesThread::ReadDiscUnit(quint32 sector, quint32 count, const tagNTDIR& e, quint8* buffer,
                                      quint32* payload)
{
    CDFilesys* disc = App().m_pCDFilesys;
    if (!disc->ReadUdfFileEntryData(sector, count, buffer, e.bFlags2 & kDataInFileEntry, e.bAttributes,
                                    e.bCameraModel))
        return false;
    *payload = disc->PayloadLength();
    return true;
}

// Writes the listed sectors in order. Runs of consecutive sectors are read in
// one go; a run that fails, or whose sectors deliver unequal amounts (mixed
// Mode 2 forms), is read again sector by sector. The byte count runs down by
// one nominal piece a sector, while a full sector writes all it delivered, so
// a Form 2 track keeps its 2,324 bytes a sector.
QSavingFilesThread::WriteEnd QSavingFilesThread::CopyDiscSectors(const tagNTDIR& e,
                                                                 const std::vector<quint32>& sectors,
                                                                 RecoveredFile* file)
{
    const quint32 piece = (e.bAttributes & kAudioTrack) ? kRawSector : kUserSector;
    const quint32 maxRun = (e.bFlags2 & kDataInFileEntry) ? 1 : CDFilesys::kMaxSectorsPerRead;
    std::vector<quint8> buffer(quint64(maxRun) * kRawSector);
    quint64 remaining = e.llSize + e.dwImage2Offset;
    quint64 due = e.llSize;
    bool first = true;
    bool damaged = false;

    // Writes one sector's share; false when the destination refused it.
    auto put = [&](const quint8* data, quint32 delivered) {
        const quint64 nominal = qMin<quint64>(piece, remaining);
        quint64 length = nominal >= kUserSector ? qMin<quint64>(delivered, kRawSector) : nominal;
        quint64 from = 0;
        if (first && e.dwImage2Offset) {
            from = qMin<quint64>(e.dwImage2Offset, length);
            length = qMin(length - from, due);
        }
        first = false;
        length = qMin(length, due);
        remaining -= nominal;
        if (length && !file->Append(data + from, qint64(length)))
            return false;
        due -= length;
        emit StepPrgTemp();
        return true;
    };

    for (size_t i = 0; i < sectors.size() && remaining > 0;) {
        if (AbortRequested())
            return WriteEnd::Stopped;
        quint32 run = 1;
        while (run < maxRun && i + run < sectors.size() && sectors[i + run] == sectors[i] + run)
            ++run;
        quint32 delivered = 0;
        if (run > 1 && ReadDiscUnit(sectors[i], run, e, buffer.data(), &delivered) && delivered == run * piece) {
            for (quint32 k = 0; k < run && remaining > 0; ++k)
                if (!put(buffer.data() + quint64(k) * piece, piece))
                    return WriteEnd::Failed;
            i += run;
            continue;
        }
        for (quint32 k = 0; k < run && remaining > 0; ++k) {
            const quint32 s = sectors[i + k];
            if (!ReadDiscUnit(s, 1, e, buffer.data(), &delivered)) {
                if (!ReadErrorGoesOn(s))
                    return WriteEnd::Ignored;
                // One more try; what still cannot be read is written as zeros,
                // never as what the buffer held before.
                if (!ReadDiscUnit(s, 1, e, buffer.data(), &delivered)) {
                    std::memset(buffer.data(), 0, kRawSector);
                    delivered = piece;
                    damaged = true;
                }
            }
            if (!put(buffer.data(), delivered))
                return WriteEnd::Failed;
        }
        i += run;
    }
    return due > 0 || damaged ? WriteEnd::Incomplete : WriteEnd::Complete;
}
