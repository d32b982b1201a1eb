#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "common/ByteOrder.h"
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
// this rule takes for one more record. The other 47-byte records are the
// files whose record lost its run list, each followed by the run table the
// $LogFile gave it.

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

// The node as the file stores it: its link and data reference are left 0.
void UnsizedRecord(const UnsizedFileNode& n, unsigned char* rec)
{
    std::memset(rec, 0, kFileRecordBytes);
    qToLittleEndian<quint32>(n.dwRecord, rec + 4);
    qToLittleEndian<quint32>(n.dwCluster, rec + 8);
    qToLittleEndian<quint32>(n.dwMftCluster, rec + 12);
    qToLittleEndian<quint32>(quint32(n.llRunSectors), rec + 16);
    qToLittleEndian<quint32>(quint32(n.runTable.size()), rec + kDataLengthOffset);
    qToLittleEndian<quint16>(n.wSectorInCluster, rec + 24);
    qToLittleEndian<quint16>(n.wDataAttrOffset, rec + 26);
    qToLittleEndian<quint16>(n.wRunsOffset, rec + 28);
    rec[34] = n.bCompression;
    qToLittleEndian<quint64>(n.llSize, rec + 35);
}

UnsizedFileNode UnsizedNode(const unsigned char* rec, const QByteArray& runTable)
{
    UnsizedFileNode n;
    n.dwRecord = ReadLE32(rec + 4);
    n.dwCluster = ReadLE32(rec + 8);
    n.dwMftCluster = ReadLE32(rec + 12);
    n.llRunSectors = ReadLE32(rec + 16);
    n.wSectorInCluster = ReadLE16(rec + 24);
    n.wDataAttrOffset = ReadLE16(rec + 26);
    n.wRunsOffset = ReadLE16(rec + 28);
    n.bCompression = rec[34];
    n.llSize = ReadLE64(rec + 35);
    n.runTable = runTable;
    return n;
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
    h->Set32(48, quint32(m_UnsizedFiles.size()) + (both ? 1 : 0));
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
    for (const UnsizedFileNode& n : m_UnsizedFiles) {
        unsigned char rec[kFileRecordBytes];
        UnsizedRecord(n, rec);
        out.Write(rec, kFileRecordBytes);
        out.Write(n.runTable.constData(), n.runTable.size());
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
        if (std::memcmp(rec + kMarkerOffset, kRunCarrier, sizeof kRunCarrier) == 0) {
            if (!readBlock(&runs, length))
                return false;
            continue;
        }
        QByteArray runTable;
        if (!readBlock(&runTable, length))
            return false;
        const UnsizedFileNode node = UnsizedNode(rec, runTable);
        if (!m_UnsizedIndex.contains(node.dwRecord)) {
            m_UnsizedIndex.insert(node.dwRecord, m_UnsizedFiles.size());
            m_UnsizedFiles.push_back(node);
        }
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
