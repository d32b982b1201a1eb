#include "ImageScan.h"

#include "common/Drive.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/fs/apfs/CApfs.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Stands in for the results window's notice before a quick scan turns deep.
class NoticeLink : public ScanResultsLink
{
public:
    explicit NoticeLink(bool stop) : m_stop(stop) {}
    void ShowSwitchToDeepScanMode() override
    {
        if (m_stop)
            App().bStopFlag = 1;
    }
    void ShowSwitchToDeepScanModeClose() override {}

private:
    bool m_stop;
};

quint8 FileSystemCode(ScanFamily family)
{
    switch (family) {
    case ScanFamily::Fat: return 2;
    case ScanFamily::ExFat: return 3;
    case ScanFamily::Ntfs: return 4;
    case ScanFamily::Hfs: return 0;
    case ScanFamily::HfsClassic: return 1;
    case ScanFamily::Apfs: return 6;
    }
    return 0;
}

// Where the scan-file writer finds each family's scanner.
CDosPartition*& HeldScanner(CDosPartition*) { return App().m_pDosPartition; }
CexFAT*& HeldScanner(CexFAT*) { return App().m_pExFAT; }
NTFileSys*& HeldScanner(NTFileSys*) { return App().m_pNTFileSys; }
CApfs*& HeldScanner(CApfs*) { return App().m_pApfs; }
MacFileSys*& HeldScanner(MacFileSys*) { return App().m_pMacFileSys; }

// Saves the scan as the results window's "Save Scan" does, with the scanner
// held where the writer looks for it for the time of the save.
template <class Scanner>
void SaveScanFile(const QString& path, Scanner* fs)
{
    if (path.isEmpty())
        return;
    Scanner*& held = HeldScanner(fs);
    Scanner* before = held;
    held = fs;
    ThreadForSavingScanInfo saver;
    if (saver.StartThread(path, true, 0))
        saver.wait();
    held = before;
}

// The APFS search always carves.
bool Carves(const ImageScanRequest& r)
{
    return r.carve || r.family == ScanFamily::Apfs;
}

// The scan's request: a deep one carves, but no type unless carving is asked for.
ScanRequest RequestFor(const ImageScanRequest& r, ScanRequest request)
{
    request.deep = r.deep;
    if (!Carves(r))
        request.types = std::make_shared<const SelectedFileTypes>();
    return request;
}

template <class Scanner>
void RunFileSysScanner(const ImageScanRequest& r, ResultStore& store, NoticeLink& link)
{
    Scanner fs;
    fs.SetResultStore(&store);
    fs.SetResultsLink(&link);
    fs.Reset();
    fs.Initialize(RequestFor(r, App().ScanRequestFor(r.startSector, r.startSector + r.sectors, r.path, false)));
    if (r.deep)
        fs.DeepScan();
    else
        fs.StartScan();
    SaveScanFile(r.saveScanTo, &fs);
    fs.FreeScanData();
}

// The HFS scanner turns deep even when stopped, after the notice's pause: a
// quick scan alone reads the volume and its catalog as StartScan does.
void RunMacScanner(const ImageScanRequest& r, ResultStore& store, NoticeLink& link)
{
    MacFileSys fs;
    fs.SetResultStore(&store);
    fs.SetResultsLink(&link);
    fs.Reset();
    fs.Initialize(RequestFor(r, App().CurrentScanRequest()));
    if (r.deep)
        fs.DeepScan();
    else if (!r.quickOnly)
        fs.StartScan();
    else if (fs.OpenVolume())
        fs.BuildResultTrees();
    SaveScanFile(r.saveScanTo, &fs);
    fs.FreeScanData();
}

void RunScanner(const ImageScanRequest& r, ResultStore& store, NoticeLink& link)
{
    switch (r.family) {
    case ScanFamily::Fat: RunFileSysScanner<CDosPartition>(r, store, link); break;
    case ScanFamily::ExFat: RunFileSysScanner<CexFAT>(r, store, link); break;
    case ScanFamily::Ntfs: RunFileSysScanner<NTFileSys>(r, store, link); break;
    case ScanFamily::Apfs: RunFileSysScanner<CApfs>(r, store, link); break;
    case ScanFamily::Hfs:
    case ScanFamily::HfsClassic: RunMacScanner(r, store, link); break;
    }
}

quint32 ListedEntries()
{
    quint32 n = 0;
    const tagNTDIR* root = App().m_pEntryList;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext)
        ++n;
    return n;
}

// Runs the job on a worker; true when it ended within the limit. A job that
// does not end even after the stop flag leaves nothing sound to go on with.
bool RunWithWatchdog(int seconds, const std::function<void()>& job)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread worker([&] {
        job();
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    const bool inTime = cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; });
    if (!inTime) {
        App().bStopFlag = 1;
        if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            std::fprintf(stderr, "a scan ignored the stop flag for 30 s\n");
            std::abort();
        }
    }
    lock.unlock();
    worker.join();
    return inTime;
}

} // namespace

ScanRun ScanImage(const ImageScanRequest& r)
{
    GlobalApp& app = App();
    Drive drive{};
    drive.llStartSector = r.startSector;
    drive.llSectorCount = r.sectors;
    drive.dwSectorSize = 512;
    drive.dwParentId = 1;
    drive.bFileSystem = FileSystemCode(r.family);
    SetHfsStart(&drive, r.startSector);
    drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, r.path);
    app.m_pCurrentDrive = &drive;
    app.bImageSource = 0;
    app.bAllCategories = 1;
    app.bStopFlag = 0;
    app.bQuickScan = r.deep ? 0 : 1;
    app.bDeepScan = r.deep ? 1 : 0;
    // Carving needs the file types.
    const SelectedFileTypesPtr types = std::atomic_load(&app.m_SelectedFileTypes);
    if (Carves(r))
        std::atomic_store(&app.m_SelectedFileTypes, ShippedFileTypes());
    if (!r.saveScanTo.isEmpty())
        drive.dwKind = 5;   // the image file is the source

    ResultStore store;
    store.ResetScanState();
    NoticeLink link(r.quickOnly);
    ScanRun run;
    std::atomic<quint64> failedReads{0};
    const auto job = [&] {
        SetReadFailureObserver([&failedReads](qint64) { ++failedReads; });
        RunScanner(r, store, link);
        SetReadFailureObserver({});
    };
    if (r.watchdogSeconds > 0)
        run.finished = RunWithWatchdog(r.watchdogSeconds, job);
    else
        job();
    run.entries = ListedEntries();
    run.failedReads = failedReads;

    store.ClearResultLists();
    store.ResetScanState();
    app.m_mapMac.clear();
    app.m_pCurrentDrive = nullptr;
    app.bStopFlag = 0;
    app.bQuickScan = app.bDeepScan = 0;
    std::atomic_store(&app.m_SelectedFileTypes, types);
    return run;
}

SelectedFileTypesPtr ShippedFileTypes()
{
    static const SelectedFileTypesPtr types = [] {
        FileTypeRecord* head = nullptr;
        FileTypeRecord* tail = nullptr;
        ReadHeaderRecords(QStringLiteral(SALVORA_HEADER_FILE), false, false, &head, &tail);
        auto read = std::make_shared<SelectedFileTypes>();
        for (const FileTypeRecord* r = head; r; r = r->pNext)
            read->records.push_back(*r);
        FreeFileTypeList(&head, &tail);
        return read;
    }();
    return types;
}
