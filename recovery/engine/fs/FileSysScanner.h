// The scanners: the shared base and scan threads here, one folder per file system, carving and the scan-file codec.
#pragma once
#include <QObject>
#include <QString>

#include "recovery/engine/fs/ByteRuns.h"
#include "recovery/engine/fs/CarvedLocation.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/fs/ScanResultTarget.h"

#include <functional>
#include <utility>

class ScanResultsLink;
struct Drive;
struct ForeignNodeSource;
struct tagNTDIR;
namespace ScanFile { struct Header; class Writer; class Reader; }

// The progress signals every scanner that a scan thread drives sends.
class ScannerSignals : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void ResetProgress();
    void SetMaxProgressValue(unsigned long maximum);
    void SetProgressValue(unsigned long value);
    void ProcessInfo(const QString& text);
    void SetStatusMsg(bool refresh);
    void StopProcess(int enable);
    void PhaseMsgEnd();
    void PhaseMsgStart(unsigned int phase);
    // A warning on the scan as a whole (what it could list only in part): it
    // stays with the results until the next scan, where status texts pass.
    void ScanNotice(const QString& text);
};

// How a quick scanner makes itself afresh over the source of its quick scan
// and runs a deep scan.
struct DeepScanSteps {
    std::function<void()> cleanup;      // frees what the quick scan built
    std::function<void()> reset;        // zeroes the scan state
    std::function<void()> initialize;   // the quick scan's source and range again
    std::function<void()> deepScan;
};

// A quick scan that found nothing goes on as a deep scan: the window's notice
// stays up for its time unless the request is stopped meanwhile; a stop ends
// the scan there, otherwise the file-type choice is made again under the deep
// flag and the steps run.
void SwitchQuickToDeepScan(ScanResultsLink* link, const ScanRequest& request, const DeepScanSteps& steps);

// What every volume scanner (HFS, FAT, exFAT, NTFS, APFS) offers the scan
// threads and the scan files.
class FileSysScanner : public ScannerSignals, public ScanResultTarget
{
    Q_OBJECT

public:
    explicit FileSysScanner(QObject* parent = nullptr);
    ~FileSysScanner() override;

    // Takes the source, range and choices of the next scan.
    virtual void Initialize(const ScanRequest& request) = 0;
    virtual void FreeScanData() = 0;   // frees what the last scan built
    virtual void Reset() = 0;       // zeroes the scan state
    virtual void StartScan() = 0;   // quick scan; turns itself into a deep scan when it must
    virtual void DeepScan() = 0;

    // Scan files: the header fields and sections of a saved scan (false: the
    // scan cannot be stored), and the state a loaded one restores
    // (ReadScanFileTables false: the file does not hold what its header announces).
    virtual bool FillScanFileHeader(ScanFile::Header* header) const = 0;
    virtual void WriteScanFileTables(ScanFile::Writer& out) const = 0;
    virtual void RestoreFromScanFile(const ScanFile::Header& header) = 0;
    virtual bool ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& header) = 0;
    // Where its deep scan probed for HFS nodes that it handed to the HFS
    // scanner; an empty path where it hands none over.
    virtual ForeignNodeSource HfsNodeSource() const;
    // The HFS nodes other deep scans hand over, on the scanner the table
    // names as their keeper (the others keep none): their lists go into the
    // file of the scan that met them, before that scan's own tables.
    // True while it holds the nodes the deep scan of `from` handed over.
    virtual bool HoldsNodesHandedOverFrom(const ForeignNodeSource& from) const;
    // Their header fields; false when they cannot be stored.
    virtual bool FillHandedOverNodeHeader(ScanFile::Header* header) const;
    virtual void WriteFoundNodeLists(ScanFile::Writer& out) const;
    // Takes back the nodes a loaded file of `from`'s scan announces
    // (ScanFile::AnnouncesFoundNodes), with the geometry of that hand-over;
    // false when the file is damaged.
    virtual bool ReadHandedOverNodes(ScanFile::Reader& in, const ScanFile::Header& header,
                                     const ForeignNodeSource& from);
    // Where the files its deep scan found by their signatures lie, by the
    // geometry of the volume it holds.
    virtual CarvedLocation CarvedFileLocation() const = 0;
    // The byte runs of this entry: where its data lies on the source, for the
    // savers and the preview (deleted: it lies in a deleted folder). False
    // where the scanner cannot give it as plain stretches of the source.
    virtual bool EntryByteRuns(const tagNTDIR& entry, bool deleted, ByteRuns* runs) = 0;
    // Why the runs EntryByteRuns gives for the entry are a guess: the reason,
    // or empty where they are where the volume says its data lies.
    virtual QString OneRunGuess(const tagNTDIR& entry) const;
    // Why the runs the last EntryByteRuns gave stop short of the entry's
    // size, for the save's notes; empty where they cover it.
    virtual QString RunsShortReason() const;

    // Which scan the scanner holds: a new number, unique in the process, each
    // time it takes a source (a scan begins or a scan file is restored).
    quint64 ScanSerial() const { return m_llScanSerial; }
    // The request of the scan under way or last run.
    const ScanRequest& Request() const { return m_Request; }
    // While it builds records another scan met, the scanner works under a
    // request made for that; returns the request it held before.
    ScanRequest SwapRequest(ScanRequest request)
    {
        std::swap(m_Request, request);
        return request;
    }

    // The sectors of [start, end) that the source holds: a range from a damaged
    // partition map, or an image cut short, may run past its end.
    static quint64 HeldSectors(const QString& path, quint64 start, quint64 end, quint32 sectorSize);
    // A scan notice when the volume, as its own structures give it, runs past
    // the end of its source (an image cut short, a failing card read in part).
    void NoteIfLargerThanSource(const QString& path, quint64 startByte, quint64 volumeBytes);
    void NoteVolumeLargerThanSource();
    // The record's sector size, or 512 when the record holds no usable one.
    static quint32 SourceSectorSize(const Drive& drive);

protected:
    // Initialize's first step: keeps the request and takes a new scan serial.
    void TakeRequest(const ScanRequest& request);
    void TakeNewScanSerial();
    // SwitchQuickToDeepScan with this scanner made afresh over the request's range.
    void SwitchToDeepScan(ScanResultsLink* link);

private:
    quint64 m_llScanSerial = 0;
    ScanRequest m_Request;
};

// The optical scanner: the disc in the drive, scanned as a whole.
class DiscScanner : public ScannerSignals
{
    Q_OBJECT

public:
    using ScannerSignals::ScannerSignals;

    struct DiscState {
        bool present = false;
        bool blank = false;
        quint8 kind = 0;   // 1, 2 or 3 from the kinds of the disc's sessions
    };
    virtual DiscState CurrentDisc() const = 0;
    virtual void SetDevicePath(bool byPath) = 0;
    virtual void ScanDisc() = 0;

    // The disc is scanned as a whole: of the request only the stop flag applies.
    void TakeRequest(const ScanRequest& request) { m_Request = request; }
    const ScanRequest& Request() const { return m_Request; }

private:
    ScanRequest m_Request;
};
