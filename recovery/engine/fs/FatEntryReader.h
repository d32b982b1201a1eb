#pragma once
#include <QtGlobal>

#include <memory>

class CDosPartition;
struct ScanRequest;
struct tagNTDIR;

// The FAT scanner's directory-entry reader over FAT folders that another
// file system's deep scan met on its volume: FAT32 entries in clusters of a
// guessed size, counted from an origin each folder gives.
class FatEntryReader
{
public:
    // The request's range is the volume read; its clusters hold
    // sectorsPerCluster sectors of sectorSize bytes, and cluster numbers run
    // below clusterLimit.
    FatEntryReader(const ScanRequest& request, quint32 sectorSize, quint8 sectorsPerCluster, quint32 clusterLimit);
    ~FatEntryReader();
    FatEntryReader(const FatEntryReader&) = delete;
    FatEntryReader& operator=(const FatEntryReader&) = delete;

    // Cluster c starts at volume sector origin + c x sectorsPerCluster; the
    // origin plus two clusters must fit in a signed 32-bit sector.
    void SetOrigin(quint64 origin);
    // The slot at offset of a buffer read from the folder whose cluster is
    // dirCluster, as the FAT scanner parses it (no previous cluster, not
    // strict); a new entry takes *nextId, which then counts on.
    bool ParseDirEntry(const unsigned char* buffer, quint32 length, quint32 offset, tagNTDIR* entry, char16_t* name,
                       quint32 dirCluster, quint32* nextId);

private:
    std::unique_ptr<CDosPartition> m_fat;
};
