#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "common/StoredRecord.h"
#include "recovery/engine/fs/ForeignNodeSource.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"

#include <QByteArray>

// NTFS volumes in a scan file: the boot-sector geometry, the run table of the
// $MFT and the records the deep scan found.
//
// The file keeps either the found records or the run table in its fixed
// sections. When a deep scan holds both, the run table travels as the data of
// one extra 47-byte file record marked kRunCarrier, which a reader without
// this rule takes for one more record.

namespace {

constexpr int kFileRecordBytes = 47;
constexpr int kDataLengthOffset = 20;
constexpr int kMarkerOffset = 4;
constexpr char kRunCarrier[] = "MFTRUNS";   // with its zero: 8 bytes

void CarrierRecord(unsigned char* rec, quint32 dataBytes)
{
    std::memset(rec, 0, kFileRecordBytes);
    std::memcpy(rec + kMarkerOffset, kRunCarrier, sizeof kRunCarrier);
    const quint32 le = qToLittleEndian(dataBytes);
    std::memcpy(rec + kDataLengthOffset, &le, 4);
}

QByteArray RunBytes(const std::vector<RunRecord>& runs)
{
    QByteArray bytes;
    for (const RunRecord& r : runs)
        bytes += StoredBytes(r);
    return bytes;
}

} // namespace

bool NTFileSys::FillScanFileHeader(ScanFile::Header* h) const
{
    const bool both = !m_FoundRecords.empty() && !m_MftRuns.empty();
    h->Set32(12, quint32(m_MftRuns.size()));
    h->Set32(16, quint32(m_MftRuns.size() * sizeof(RunRecord)));
    h->Set32(20, quint32(m_FoundRecords.size()));
    h->Set32(24, m_dwFirstRecordNo);
    h->Set32(48, both ? 1 : 0);
    h->Set8(87, m_bClusterGuess);
    h->Set8(88, 7);
    h->Set8(90, m_MftRuns.empty() ? 0 : 1);
    h->Set8(91, m_bImageSource ? 1 : 0);
    h->Set64(126, m_llMftSector);
    h->Set64(134, m_llMftMirrSector);
    h->Set64(142, m_llVolumeStart);
    h->Set64(150, m_llVolumeEnd);
    h->Set64(158, m_llVolumeSectors);
    h->Set16(192, m_wSectorsPerCluster);
    h->Set16(198, 8);
    return true;
}

void NTFileSys::WriteScanFileTables(ScanFile::Writer& out) const
{
    const QByteArray runs = RunBytes(m_MftRuns);
    if (!m_FoundRecords.empty()) {
        for (const FoundMftRecord& f : m_FoundRecords)
            out.Write(StoredBytes(f).constData(), sizeof f);
        if (!runs.isEmpty()) {
            unsigned char carrier[kFileRecordBytes];
            CarrierRecord(carrier, quint32(runs.size()));
            out.Write(carrier, kFileRecordBytes);
            out.Write(runs.constData(), runs.size());
        }
    } else {
        out.Write(runs.constData(), runs.size());
    }
}

void NTFileSys::RestoreFromScanFile(const ScanFile::Header& h)
{
    Init();
    TakeNewScanSerial();
    RestoreVolumeState(h.b, ScanFile::kHeaderBytes);
}

bool NTFileSys::ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& h)
{
    QByteArray runs;
    QByteArray found;
    auto readBlock = [&in](QByteArray* into, quint64 bytes) {
        if (!in.Holds(bytes, 1))
            return false;
        into->resize(qsizetype(bytes));
        return in.Read(into->data(), qint64(bytes));
    };
    if (h.U32(20) != 0) {
        if (!readBlock(&found, quint64(h.U32(20)) * sizeof(FoundMftRecord)))
            return false;
    } else if (h.U8(90) == 1 && !readBlock(&runs, h.U32(16))) {
        return false;
    }
    const quint32 records = h.U32(48);
    if (!in.Holds(records, kFileRecordBytes))
        return false;
    for (quint32 i = 0; i < records; ++i) {
        unsigned char rec[kFileRecordBytes];
        if (!in.Read(rec, kFileRecordBytes))
            return false;
        quint32 length;
        std::memcpy(&length, rec + kDataLengthOffset, 4);
        length = qFromLittleEndian(length);
        const bool carrier = std::memcmp(rec + kMarkerOffset, kRunCarrier, sizeof kRunCarrier) == 0;
        // Other file records are not kept by this scanner: their data is passed over.
        if (carrier ? !readBlock(&runs, length) : !in.Skip(length))
            return false;
    }
    // A deep scan carves free clusters only. The file keeps no free map: it is
    // the volume's own $Bitmap, read again as the scan read it, through the
    // $MFT's runs before the found records take over the record lookup.
    if (h.U8(97) == 2) {
        RestoreTables(runs, {});
        LocateMftAndBitmap();
        m_bCarveFreeOnly = 1;
    }
    RestoreTables(runs, found);
    return true;
}

ForeignNodeSource NTFileSys::HfsNodeSource() const
{
    return {m_strSourcePath, kNtfsSectorBytes, m_llVolumeStart, m_llVolumeSectors, ScanSerial()};
}
