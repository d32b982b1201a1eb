#pragma once
#include "recovery/engine/fs/hfs/HfsTestVolume.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/save/QSavingFilesThread.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class TempDir;
struct tagNTDIR;

// A quick scan of one fixture volume into a result store of its own, with the
// application state a save reads, restored afterwards.
class ScannedVolume
{
public:
    // apm: the HFS Plus volume lies behind an Apple partition map (xorriso).
    // deep: the deep scan, as the scan thread runs it, instead of the quick one.
    // device: the device the fixture is attached as, read in its place.
    ScannedVolume(const QString& fixture, bool apm, bool hfs, quint64 sectors = 0, bool deep = false,
                  const QString& device = QString());
    ~ScannedVolume();

    // Marks (2) every entry whose path starts with one of the prefixes, and
    // partly marks (3) the folders on the way; returns the files marked.
    quint32 Mark(const QStringList& prefixes);
    static QString EntryPath(const tagNTDIR* e);

    std::unique_ptr<HfsTestVolume> volume;
    quint64 start = 0;
    FakeTreeView view;
    ResultStore store{&view};
};

// The first file of the result list with that name, or null.
const tagNTDIR* FileNamed(const QString& name);

// The files under a folder, by relative path, with their bytes.
QMap<QString, QByteArray> FilesUnder(const QString& folder);

// The 512-byte sectors istat lists for a file, in file order (sector 0 holds no file).
QList<qint64> IstatSectors(const QString& image, quint32 inode);

// The files a save wrote under "#Root" of the destination, by lower-case path.
QMap<QString, QByteArray> SavedByLowerPath(const QString& destination);

// Marks every entry of the result list for saving; returns the files marked.
quint32 MarkAll();
// Marks the live files alone (and every folder); returns the files marked.
quint32 MarkLiveFiles();

// Where the data of the next live file or folder of a FAT or exFAT image
// begins after `sector`, by the first sector istat lists for each; 0: none.
qint64 NextLiveStart(const QString& image, qint64 sector);

// What a fixture script's `yes TEXT | head -c BYTES` wrote.
QByteArray YesBytes(const QByteArray& text, int bytes);

// A built HFS Plus volume of 2 KiB blocks holding one.bin and two.bin (three
// fragments), written into dir intact and with its header at byte 1,024 blank.
struct BlankHeaderVolume {
    QString intact, blank;
};
BlankHeaderVolume WriteBlankHeaderVolume(const TempDir& dir);

// The data fork of every file of an HFS Plus volume, by path, as The Sleuth
// Kit's fls and icat read them.
QMap<QString, QByteArray> IcatFiles(const QString& image, quint64 offset, const QString& under);

// The files in the root of an NTFS volume (not its own "$" files) as fls lists
// and icat reads them, by prefix + name.
QMap<QString, QByteArray> NtfsRootFilesByIcat(const QString& image, const QString& prefix);

// Runs a save to the destination and waits for it; hooks answer the questions.
struct SaveHooks {
    std::function<void(QChar*, QChar*)> fileExists;
    std::function<void(int*)> abort;
    std::function<void(int*, int*)> readError;
};
void RunSave(QSavingFilesThread& thread, const QString& destination, quint32 markedFiles,
             const SaveHooks& hooks = {});
