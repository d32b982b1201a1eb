// The APFS scanner: a signature search of the volume.
#pragma once
#include "recovery/engine/fs/ClusterCarving.h"
#include "recovery/engine/fs/FatFamilyScanner.h"

class SignatureTable;

// The APFS scanner: it reads no APFS structure and searches the volume by file
// signatures alone, every sector a cluster of its own and no FAT, so a found
// file's cluster is its sector relative to the volume. Its results and scan
// files are those of a FAT volume without a FAT. One object lives for the
// whole process; the home window makes it and GlobalApp deletes it at exit.
class CApfs : public FatFamilyScanner
{
    Q_OBJECT

public:
    CApfs() = default;
    ~CApfs() override;

    void Initialize(const ScanRequest& request) override;
    void Cleanup() override;
    void Reset() override;
    // A quick request shows the switch notice, then runs the same search.
    void StartScan() override;
    void DeepScan() override;

    // Scan files hold the FAT layout of a volume without a FAT: one-sector
    // clusters, no FAT section, no cluster map and no NTFS records (a file
    // announcing any of these is refused).
    bool FillScanFileHeader(ScanFile::Header* header) const override;
    void WriteScanFileTables(ScanFile::Writer& out) const override;
    void RestoreFromScanFile(const ScanFile::Header& header) override;
    bool ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& header) override;
    CarvedLocation CarvedFileLocation() const override;
    // A file is one stretch from its sector.
    bool EntryByteRuns(const tagNTDIR& entry, bool deleted, ByteRuns* runs) override;

private:
    void ListFolder(tagNTDIR* entry, char16_t* name) override;
    void WalkClusters();
    quint64 CarveCluster(quint64 sector, CarveResult&& found, const SignatureTable& table);
    bool ReadVolumeSector(quint64 sector, unsigned char* buffer) const;

    ClusterCarving m_Carving;
    quint8 m_nPartitionType = 0;   // the request's, kept in the scan file's FAT-type byte
};
