#pragma once
#include "common/Drive.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

struct SelectedFileTypes;

// The kinds of files (documents, e-mails, photos, videos, audio) a quick scan
// lists, as the home window chose them.
struct FileKindChoice {
    bool all = true;          // every file, unfiltered
    bool some = false;        // at least one kind is chosen
    QStringList extensions;   // the wanted extensions of the chosen kinds
    // Files are filtered by their extension.
    bool Filters() const { return !all && some; }
};

// What one scan is to read and how: the caller fills it, the scanner keeps a
// copy for the scan's length and reads nothing of the application's state for it.
struct ScanRequest {
    QString path;                 // the device or image file to open
    quint64 startSector = 0;      // the range [start, end), in sectors of the source
    quint64 endSector = 0;
    quint32 sectorSize = 512;     // of the source, not of any other scan
    quint8 partitionType = 0;     // the partition map's type byte of the volume (0: none)
    quint8 fileSystem = 0;        // the drive record's file-system byte (1: classic HFS)
    bool image = false;           // the path is a whole image file
    bool deep = false;            // a deep scan, which also carves files by their signatures
    FileKindChoice kinds;
    quint64 hfsStart = 0;         // the sector an HFS volume's own sector numbers count from
    // A volume a lost-volume search found and rebuilt the boot data of: the
    // FAT geometry it took and the directory clusters it met.
    bool rebuiltBoot = false;
    FatGeometry fatGeometry{};
    std::vector<quint32> foundFolderClusters;
    // What the drive discovery read of an NTFS volume's boot sector, where a
    // drive record gave it (0: not read).
    struct NtfsGeometry {
        bool known = false;
        quint16 clusterSectors = 0;
        quint64 mftSector = 0;
        quint64 mftMirrorSector = 0;
    } ntfs;
    // The file types a deep scan carves; null carves none.
    std::shared_ptr<const SelectedFileTypes> types;
    // Set from elsewhere to end the scan early; null never stops it.
    std::atomic<quint8>* stop = nullptr;

    bool Stopped() const { return stop && stop->load(); }
    // The flag's value when the scan thread ends a scan whose source stopped
    // answering (any other stop raises it to 1).
    static constexpr quint8 kSourceGone = 2;
    bool SourceGone() const { return stop && stop->load() == kSourceGone; }
    // Lowered by a scan whose later phases still show what an earlier,
    // stopped phase found.
    void ClearStop() const
    {
        if (stop)
            stop->store(0);
    }
    // The flag itself, for readers that hold it by reference; a never-raised
    // one when the request has none.
    const std::atomic<quint8>& StopFlag() const
    {
        static const std::atomic<quint8> never{0};
        return stop ? *stop : never;
    }
};

// For its lifetime, the phases that list what a stopped phase found run as if
// no stop had come (a new stop still ends them); a stop that had come is
// raised again at its end, so the scan still ends as stopped.
class StopHeldBack
{
public:
    explicit StopHeldBack(const ScanRequest& request) : m_stop(request.stop), m_stopped(m_stop ? m_stop->load() : 0)
    {
        request.ClearStop();
    }
    ~StopHeldBack()
    {
        if (m_stopped)
            m_stop->store(m_stopped);
    }
    StopHeldBack(const StopHeldBack&) = delete;
    StopHeldBack& operator=(const StopHeldBack&) = delete;

private:
    std::atomic<quint8>* const m_stop;
    const quint8 m_stopped;
};
