#pragma once
#include "common/Drive.h"
#include "common/HfsHeaders.h"
#include "repair/engine/CatalogRawScan.h"
#include "repair/engine/CatalogRecordStore.h"
#include "repair/engine/CatalogState.h"
#include "repair/engine/CatalogTreeBuilder.h"
#include "repair/engine/ExtentsRebuild.h"
#include "repair/engine/ForkAllocation.h"
#include "repair/engine/RebuildGlobals.h"
#include "repair/engine/RepairCounts.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// The repair program's rebuild worker: one pass over one HFS+, HFSX or HFS
// volume per start. A pass asks the system checks, finds a volume header it can
// trust (primary, alternate or a copy in the journal) and the special files'
// extents, then collects and cleans the catalog's records from a raw scan of its
// nodes. It writes nothing to the volume and answers only through its signals.
class RebuildThread : public QThread
{
    Q_OBJECT

public:
    // What a system check said; NoVerdict when it could not run or printed nothing.
    enum class Verdict { Fine, NotFine, NoVerdict };

    explicit RebuildThread(QObject* parent = nullptr);
    ~RebuildThread() override;

    // Starts a pass over a copy of the volume record, with the work folder
    // `destinationPath`; false, and nothing changes, while a pass runs.
    // `listedNames` are the names of the volumes the user sees: a rebuilt
    // volume whose name is lost gets none of them.
    bool SetDestinationPathSettings(const Drive& drive, const QString& destinationPath,
                                    const QStringList& listedNames = {});

    // The pass's steps, public for the fuzz target, which runs them on its own
    // thread without the system checks.
    void CleanList();
    void InitialSettings(const Drive& drive, const QString& destinationPath);
    bool FillAllStructureTypes();
    bool JournalSearchForVIB();

    // The system checks.
    Verdict CheckIfVolumeNeedsToBeRebuild();
    Verdict CheckVolumeOk();
    Verdict VerifyVolume();
    bool CheckVolumeMounted();
    bool CheckifJournaledVolume();

    // Lost-items folder and raw catalog scan.
    static QString GetOrphanFolderName();
    void OrphanFolder();
    // The raw scan, then the clean-up unless a stop came.
    void CatalogScan();
    // The raw scan alone: every plausible record of every catalog node into the store.
    void ScanCatalogNodes();
    // The catalog file's extents the scan read: the header's and, when those
    // do not cover the file, the overflow file's.
    const ExtentInfoList& CatalogForkExtents() const { return m_CatalogForkExtents; }
    // One catalog node, read through the catalog's extents; false when it cannot be read whole.
    bool ReadCatalogNode(quint32 nodeNumber, QByteArray* node) const;
    // The records of this pass, cleaned once CatalogScan has ended without a stop.
    const CatalogRecordStore& RecordStore() const { return m_CatalogRecords; }
    // Cuts the kept forks to the volume (AllocateKeptForks), then writes the new
    // allocation file and the catalog leaves and tree files into the work
    // folder from the cleaned store; nothing goes to the volume.
    void RebuildCatalogDirectory();
    // What the last catalog build did; when !ok and not stopped, why.
    const CatalogBuildResult& CatalogBuild() const { return m_CatalogBuild; }
    // After a complete catalog build: the extents overflow tree rebuilt from the
    // old file's leaves, for the files the new catalog holds, then the record of
    // where both trees come from, which the write-back requires.
    void RebuildExtentsTree();
    // What the last extents build did; ok only when the source record was written too.
    const BTreeWriteResult& ExtentsBuild() const { return m_ExtentsBuild; }
    // What the last pass did to the volume's items.
    const RepairCounts& Counts() const { return m_Counts; }

signals:
    void VolumeAppearsToBeOK();
    void NotVerifyOk();
    void VolumeAppearsOK();
    void NotRepaired(bool notRepairable);
    void ColorChangeG1();
    void ColorChangeY();
    void ColorChangeG2();
    // As the catalog's leaves are written: the ID being placed (the latest
    // one, a few times a second) and that the line showing it stands; then
    // that the line goes, once the leaves are written.
    void ScanFileID(ulong id);
    void ShowIDLabel();
    void HideIDLabel();
    void ColorChangeG3();
    // The pass left no complete pair of trees (CatalogBuild() or ExtentsBuild()
    // says why): nothing may be written back.
    void CatalogTreeNotWritten();
    // The volume header the pass found could not be kept in the work folder:
    // the pass ends, nothing may be written back.
    void HeaderCopyNotWritten();
    void ScanCatalogFile();
    void SetValue();
    void SetValue0(double percent);
    void stopButtonClick();
    void MainInitialSetting();
    void SetPgrogessBar();
    // Neither system check could give a verdict: the pass rebuilds from a raw scan.
    void NoVerdict();
    // The end of a pass that left both trees and their record in the work
    // folder, in this order; the last asks for the replace page.
    void SetValue1();
    void SetValue2();
    void ColorChangeG4();
    void ShowDetails();
    void ReplacePageDlg();
    // The device of the chosen volume (diskN) holds another volume now: the pass
    // read nothing.
    void VolumeNotAsChosen(QString why);

protected:
    void run() override;

private:
    void RepairVolume();

    // Header search.
    bool FillMDB();
    bool FillVIBAndVerify(quint64 headerByte);
    bool TakeHeader(const uchar* raw);
    bool IsVibTrusted();
    bool IsForkInVolume(const HFSPlusForkData& fork) const;
    void GetInfoFromCatalogFileHeaderNode();
    void BuildExtentLists();
    bool ReadVolumeBytes(quint64 byte, void* out, quint32 bytes) const;
    quint64 VolumeStartByte() const { return m_llVolumeStartSector * m_dwSectorSize; }
    quint64 VolumeEndByte() const { return m_llVolumeEndSector * m_dwSectorSize; }

    // Catalog scan.
    quint64 CatalogForkBytes() const;
    quint64 ReadForkBytes(int fd, const ExtentInfoList& extents, quint64 forkByte, uchar* out, quint64 bytes) const;
    void TakeCatalogForkExtents(int fd);
    quint64 CatalogDeviceByte(quint64 forkByte) const;
    bool ReadDeviceBytes(int fd, quint64 byte, uchar* out, quint32 bytes) const;
    void SearchNode(const uchar* node, quint32 nodeNumber);
    ExtentsFilePlace ExtentsPlace() const;
    bool AllocateKeptForks(QString* error);
    void CountLosses();
    QList<quint64> HeaderItemCounts() const;

    // Journal search.
    struct Journal {
        quint64 start = 0;      // absolute byte of the journal header
        quint64 end = 0;        // absolute byte where the journal ends
        quint32 headerSize = 0; // jhdr_size: the journal's block unit too
        quint32 listSize = 0;   // blhdr_size
    };
    void JournalInfoBlockData();
    bool JournalFromInfoBlock(const uchar* infoBlock);
    void BlockListhdr(const Journal& j);
    void GetAnthrBlhdr(const Journal& j, quint64 byte);
    void GetStrToUpdate(const Journal& j);
    bool TakeJournalCopy(const Journal& j, const uchar* entry, quint64 data);
    // Keeps the header the search settled on in the work folder for the
    // write-back; false when it could not be written.
    bool CreateVIBBackup();
    void SaveCatalogHeader(const QByteArray& node) const;
    // Calls visit(byte, sector) for each sector of [first, end) of the device,
    // reading large windows, until visit returns false, a stop or a failed read.
    void ScanSectors(quint64 first, quint64 end, const std::function<bool(quint64, const uchar*)>& visit) const;

    QMutex m_mutex;                 // held by a pass and by the start of one
    std::atomic<bool> m_bPassRunning{false};
    Drive m_Drive;                  // the pass's own copy of the volume record
    QString m_strDestinationPath;
    QStringList m_ListedNames;
    QString m_MySelectedDriveName;  // device path of the record
    quint32 m_dwSectorSize = 512;   // of the record's device
    QString m_strDeviceNode;        // the volume as the system tools name it
    quint8 m_bFileSystem = 0;       // 1: plain HFS
    bool m_bCoreStorage = false;
    quint64 m_llVolumeStartSector = 0;
    quint64 m_llVolumeSectorCount = 0;
    quint64 m_llVolumeEndSector = 0;
    HFSMasterDirectoryBlock m_MDB{};
    QList<quint64> m_BlockListHeaders;   // bytes of the journal's block list headers, in journal order
    quint64 m_llJournalEndByte = 0;      // where the journal's valid transactions end
    bool m_bJournalCopyMissing = true;
    uchar m_VibRaw[512] = {};            // the header last taken into vib, as the volume or journal holds it
    bool m_bHeaderCopyFailed = false;    // the header the pass uses could not be kept for the write-back
    CatalogRecordStore m_CatalogRecords;
    CatalogBuildResult m_CatalogBuild;
    BTreeWriteResult m_ExtentsBuild;
    RepairCounts m_Counts;
    ExtentInfoList m_CatalogForkExtents;
    CatalogNodeMap m_CatalogNodeMap;
    CatalogState m_DamagedCatalog;   // what the volume's catalog lists through its nodes' offset tables
    std::unique_ptr<ExtentsRebuild> m_pExtents;   // the old extents file's records, from the fork allocation on
    std::unique_ptr<ForkAllocation> m_pForks;     // refers to m_pExtents's records
    quint32 m_dwFreeBlocks = 0;                   // that the new allocation file leaves
    int m_CatalogFd = -1;           // the device, open while the catalog tree is built
};
