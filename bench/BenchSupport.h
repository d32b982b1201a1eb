#pragma once
#include "common/Drive.h"
#include "recovery/engine/results/ResultTreeView.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>

#include <memory>

class FileSysScanner;
class QSavingFilesThread;
class ScanResultsLink;

// Hands out distinct item pointers that nobody dereferences, so that the
// store walks the same paths as with a window.
class CountingView : public ResultTreeView
{
public:
    QTreeWidgetItem* MakeTreeItem(QTreeWidgetItem*, const TreeItemDesc&) override;
    void SetTreeItemText(QTreeWidgetItem*, const QString&) override {}
    void ShowTreeRoot(bool) override {}
    void RequestTreeExpand(quint32) override {}
    void RequestPreview(tagNTDIR*, int, const QString&) override {}
    void ReportFolderProgress(quint32) override {}

private:
    quintptr m_next = 0;
};

// The 512-byte sectors of an image file.
quint64 ImageSectors(const QString& image);

// A drive of 512-byte sectors on an image file, the application's current
// drive while it lives.
class CurrentImageDrive
{
public:
    CurrentImageDrive(const QString& image, quint64 startSector, quint64 sectorCount, quint8 fileSystem = 0);
    ~CurrentImageDrive();
    CurrentImageDrive(const CurrentImageDrive&) = delete;
    CurrentImageDrive& operator=(const CurrentImageDrive&) = delete;

    const Drive& drive() const { return *m_drive; }

private:
    std::unique_ptr<Drive> m_drive;
};

// The line the quick-scan scripts read: files and folders found, seconds taken.
void PrintQuickScan(double seconds);

// The IMAGE of a benchmark whose one argument it is; false, after printing the
// usage, when the arguments are not that.
bool ImageArgument(int argc, char** argv, QString* image);

// Times the scanner's quick scan of the volume image that is the one argument,
// as a drive of the given file-system code, into a store on a counting view,
// and prints its line. Returns main's exit status.
int TimedQuickScan(int argc, char** argv, FileSysScanner& fs, quint8 fileSystem, ScanResultsLink* link = nullptr);

// A manifest of placed samples, one a line: byte offset in the image and length.
struct SampleManifest {
    QSet<QPair<quint64, quint64>> placed;
    QHash<quint64, quint64> lengthAt;
};
bool ReadManifest(const QString& path, SampleManifest* manifest);

// The still-image types alone (JPEG, PNG, GIF, BMP), as the open tool is told to search.
SelectedFileTypesPtr StillImageTypes(const SelectedFileTypesPtr& all);

// Saves every file of the result list but folders and entries with one of the
// skipped flags, through the saving thread; the save alone is timed.
struct SaveRun {
    quint32 files = 0;
    quint64 bytes = 0;
    double seconds = 0;
};
SaveRun TimedSave(QSavingFilesThread& thread, const QString& destination, quint8 skippedFlags);
