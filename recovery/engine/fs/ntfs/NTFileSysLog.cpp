#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/ntfs/LogFileScanner.h"

// The file's length is its data size: a sparse or partly written file is as
// long as that, its tail past the initialized size reading as zeros.
quint64 NTFileSys::NonResidentDataSize(unsigned char* record, AttrLocator* locator, bool listed)
{
    quint64 size = 0;
    GetDataSize(record, &size, DataSize::kData);
    if (size == 0 && listed)
        GetAttrListDataSize(record, &size);
    else if (size == 0 && locator->wOffset != 0)
        GetRunListBytes(record, &size, locator);
    return size;
}

quint64 NTFileSys::InitializedBytes(unsigned char* record)
{
    quint64 data = 0;
    quint64 initialized = 0;
    GetDataSize(record, &data, DataSize::kData);
    GetDataSize(record, &initialized, DataSize::kInitialized);
    return data != 0 && initialized < data ? initialized : ~quint64(0);
}

// Only a record with non-resident data can have lost its run list: an empty
// resident value is an empty file.
void NTFileSys::QueueIfUnsized(quint32 recordNumber, unsigned char* record)
{
    AttrLocator locator;
    bool listed = false;
    if (!FindDataAttributeInBuffer(record, &locator, &listed) || locator.bResident)
        return;
    if (NonResidentDataSize(record, &locator, listed) == 0)
        QueueUnsized(recordNumber, locator.bCompression);
}

// Uses the attribute offsets that the last GetDataSize saw.
void NTFileSys::QueueUnsized(quint32 recordNumber, quint8 compression)
{
    if ((m_bLogFileKnown && m_LogFileRuns.empty()) || m_wSectorsPerCluster == 0 || m_UnsizedIndex.contains(recordNumber))
        return;
    quint64 sector = 0;
    quint64 secondHalf = 0;
    if (!LocateRecord(recordNumber, &sector, &secondHalf))
        return;
    UnsizedFileNode node;
    node.dwRecord = recordNumber;
    node.dwCluster = quint32(sector / m_wSectorsPerCluster);
    node.dwMftCluster = quint32(2 * quint64(recordNumber) / m_wSectorsPerCluster);
    node.wSectorInCluster = quint16(2 * quint64(recordNumber) % m_wSectorsPerCluster);
    node.wDataAttrOffset = m_wDataAttrOffset;
    node.wRunsOffset = m_wDataRunsOffset;
    node.bCompression = compression;
    m_UnsizedIndex.insert(recordNumber, m_UnsizedFiles.size());
    m_UnsizedFiles.push_back(node);
}

void NTFileSys::SearchLogFile()
{
    if (m_UnsizedFiles.empty())
        return;
    if (!m_bLogFileKnown && m_LogFileRuns.empty())
        LoadLogFileRuns();
    if (m_LogFileRuns.empty())
        return;
    LogFileScanner scanner(*this);
    scanner.Init(m_UnsizedFiles);
    if (scanner.FindLogStart() && scanner.WalkRecords()) {
        scanner.ComputeResults();
        scanner.WriteBack(&m_UnsizedFiles);
    }
}

bool NTFileSys::LogFileSize(quint32 recordNumber, quint64* size) const
{
    const auto it = m_UnsizedIndex.constFind(recordNumber);
    if (it == m_UnsizedIndex.cend())
        return false;
    *size = m_UnsizedFiles[it.value()].llSize;
    return true;
}
