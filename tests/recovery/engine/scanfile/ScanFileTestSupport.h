#pragma once
#include "TestFiles.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QString>

class MacFileSys;
class CDosPartition;
class CexFAT;
class NTFileSys;
class CApfs;

// Runs one job of the thread and waits for it; says how the job ended.
struct JobEnd {
    bool completed = false;
    bool aborted = false;
    bool shown = false;       // a load ended with the tree shown
    QString status;           // the last status text
};
JobEnd RunJob(ThreadForSavingScanInfo& thread, const QString& path, bool save);

// Every entry after the root as "path|attributes|size|flags|location|dates",
// sorted; the path runs through the parent ids.
QStringList EntryTable();

// Every found file of the program's results saved under the destination,
// by path (everything marked, as "Recover everything" does).
QMap<QString, QByteArray> SaveAllFiles(const QString& destination);

// Loads a scan file into a fresh store, as a new results window does, and
// frees what the load made when it goes.
struct LoadedScan {
    FakeTreeView view;
    ResultStore store{&view};
    ThreadForSavingScanInfo thread;
    JobEnd end;
    MacFileSys* macBefore;
    CDosPartition* fatBefore;
    CexFAT* exFatBefore;
    NTFileSys* ntfsBefore;
    CApfs* apfsBefore;

    explicit LoadedScan(const QString& file);
    ~LoadedScan();
};

