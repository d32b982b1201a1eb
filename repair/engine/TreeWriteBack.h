#pragma once
#include "repair/engine/TreeSource.h"
#include "repair/engine/VolumeBackup.h"
#include "repair/engine/VolumeTools.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Reads and writes the volume being repaired. Tests put a failing one in the
// device's place.
class VolumeWriter
{
public:
    virtual ~VolumeWriter() = default;
    // False unless every byte was read.
    virtual bool Read(quint64 byte, char* out, quint32 bytes) = 0;
    virtual bool Write(quint64 byte, const char* data, quint32 bytes) = 0;
    // False when what was written may not have reached the device.
    virtual bool Flush() = 0;
};

// The device or image itself, opened for writing with a shared lock.
class DeviceWriter : public VolumeWriter
{
public:
    explicit DeviceWriter(const QString& path);
    ~DeviceWriter() override;
    DeviceWriter(const DeviceWriter&) = delete;
    DeviceWriter& operator=(const DeviceWriter&) = delete;

    bool Read(quint64 byte, char* out, quint32 bytes) override;
    bool Write(quint64 byte, const char* data, quint32 bytes) override;
    bool Flush() override;

private:
    int m_fd = -1;
};

enum class WriteBackOutcome {
    Written,            // every unit written, and the volume read back past the page cache as written and sound
    Refused,            // nothing was written to the volume
    FailedRestored,     // a write failed; the backup is back in place, checked byte for byte
    FailedNotRestored,  // a write failed and putting the backup back failed too
    NotReadBack,        // every write was acknowledged, but the volume does not read back as written or sound
};

enum class WriteBackRefusal {
    None,
    ReadOnly,           // the device refuses writes
    NoTree,             // no complete pass left trees and the header it used for the write-back
    ForeignTree,        // the trees were made from another volume, or it changed since
    PartialTree,        // a tree file differs from what the pass recorded, or is no whole tree
    TreeTooBig,         // a tree does not fit the extents of its file
    CannotOpenVolume,
    BackupPlace,        // the backup folder is on the volume's disk, or its place cannot be told
    NoRoomForBackup,
    BackupFailed,       // the backup could not be written or read back equal
    StillMounted,
    MountStateUnknown,
    VolumeChanged,      // the bytes to be written over are no longer those backed up
    DeviceChanged,      // the chosen volume's device holds another volume now
};

struct WriteBackResult {
    WriteBackOutcome outcome = WriteBackOutcome::Refused;
    WriteBackRefusal refusal = WriteBackRefusal::None;
    QString backupFolder;   // set once a backup was made
    QString readBackFault;  // NotReadBack: what the volume showed
    QString deviceChange;   // DeviceChanged, ForeignTree: what was seen at the volume's place
};

// Writes the trees of the work folder over the catalog and extents files of
// the volume they were made from: backup first (outside the volume's disk),
// then the unmount and a fresh look at the mount state, then the mark of a
// write-back in progress, then on a journaled volume an empty journal (so that
// no old transaction is replayed over new trees, however far the rest gets),
// each allocation block of the trees written and read back, and both volume
// headers written from the header the pass used. The first failed write puts
// the backup back. At the end the volume is read again past the page cache:
// the headers, the journal header and the trees as written, and the trees'
// structure. The mark goes only when the volume checks out or is put back.
class TreeWriteBack
{
public:
    TreeWriteBack(const VolumePlace& volume, const QString& workFolder, const QString& backupRoot);

    // A writer in the device's place (tests); owned by the caller.
    void SetWriter(VolumeWriter* writer) { m_pWriter = writer; }
    // Called once per allocation block written over the two files.
    void SetUnitDone(std::function<void()> unitDone) { m_UnitDone = std::move(unitDone); }

    WriteBackResult Run();

private:
    WriteBackRefusal CheckSource(QString* seen);
    WriteBackRefusal CheckTree(const QString& file, const QByteArray& sha256, const ExtentInfoList& extents,
                               QByteArray* tree);
    void PlanRanges();
    WriteBackRefusal MakeBackup(QString* folder);
    DeviceRead Reader() const;
    bool StillAsBackedUp();
    WriteBackRefusal Unmount();
    bool WriteTree(const QByteArray& tree, const ExtentInfoList& extents);
    bool WriteChecked(quint64 byte, const QByteArray& data);
    // The new allocation file of the pass, when it left one: checked like the
    // trees, and its blocks added to what is backed up.
    WriteBackRefusal TakeAllocation();
    // Writes it over the allocation file (the headers then get its free-block count).
    bool WriteAllocation();
    bool SetMark(const QString& folder);
    void MakeNewHeader();
    bool WriteHeaders();
    bool ClearJournal();
    QString ReadBack();
    bool Restore(const QString& folder);
    quint64 VolumeByte() const { return m_Source.startSector * m_Source.sectorSize; }
    quint64 VolumeBytes() const { return m_Source.sectorCount * m_Source.sectorSize; }

    VolumePlace m_Volume;
    QString m_strWorkFolder;
    QString m_strBackupRoot;
    TreeSource m_Source;
    QByteArray m_CatalogTree;
    QByteArray m_ExtentsTree;
    QByteArray m_Allocation;
    QList<BackupRange> m_Ranges;
    QByteArray m_Header;                 // the header the pass used, as on disk
    QByteArray m_NewHeader;              // what both header places get
    quint64 m_llJournalHeaderByte = 0;   // 0: no journal to empty
    QByteArray m_NewJournalHeader;       // as written; empty until then
    std::unique_ptr<DeviceWriter> m_pDevice;
    VolumeWriter* m_pWriter = nullptr;
    std::function<void()> m_UnitDone;
};
