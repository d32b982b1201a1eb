#include "ScanFileTestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/ResultListing.h"
#include "../save/SaveTestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/apfs/CApfs.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDir>
#include <QHash>

#include <gtest/gtest.h>

JobEnd RunJob(ThreadForSavingScanInfo& thread, const QString& path, bool save)
{
    JobEnd end;
    QList<QMetaObject::Connection> links;
    links << QObject::connect(&thread, &ThreadForSavingScanInfo::CompleteProcess, &thread,
                              [&end](uint) { end.completed = true; }, Qt::DirectConnection);
    links << QObject::connect(&thread, &ThreadForSavingScanInfo::AbortProcess, &thread,
                              [&end](uint) { end.aborted = true; }, Qt::DirectConnection);
    links << QObject::connect(&thread, &ThreadForSavingScanInfo::ShowRootChildItems, &thread,
                              [&end](bool) { end.shown = true; }, Qt::DirectConnection);
    links << QObject::connect(&thread, &ThreadForSavingScanInfo::ScanFileStatus, &thread,
                              [&end](const QString& s) { end.status = s; }, Qt::DirectConnection);
    EXPECT_TRUE(thread.StartThread(path, save, 3));
    EXPECT_TRUE(thread.wait(300000));
    for (const auto& l : links)
        QObject::disconnect(l);
    return end;
}

QStringList EntryTable()
{
    const tagNTDIR* root = App().m_pEntryList;
    QHash<quint32, const tagNTDIR*> folders;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext)
        if (IsFolder(*e) && !folders.contains(e->dwId))
            folders.insert(e->dwId, e);
    QStringList rows;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
        QString path = EntryName(e);
        quint32 parent = e->dwParentId;
        for (int depth = 0; parent != root->dwId && depth < 64; ++depth) {
            const tagNTDIR* folder = folders.value(parent);
            path = (folder ? EntryName(folder) : QStringLiteral("?%1").arg(parent)) + QLatin1Char('/') + path;
            if (!folder)
                break;
            parent = folder->dwParentId;
        }
        rows << QStringLiteral("%1|%2|%3|%4|%5|%6 %7")
                    .arg(path).arg(e->bAttributes).arg(quint64(e->llSize)).arg(e->bFlags)
                    .arg(qint64(e->llLocation)).arg(e->dwModTime).arg(e->dwCreateDate);
    }
    rows.sort();
    return rows;
}

namespace {

template <class T>
void DeleteIfMade(T*& slot, T* before)
{
    if (slot != before) {
        delete slot;
        slot = before;
    }
}

} // namespace

LoadedScan::LoadedScan(const QString& file)
    : macBefore(App().m_pMacFileSys), fatBefore(App().m_pDosPartition), exFatBefore(App().m_pExFAT),
      ntfsBefore(App().m_pNTFileSys), apfsBefore(App().m_pApfs)
{
    App().bStopFlag = 0;
    store.ResetScanState();
    thread.SetResultStore(&store);
    end = RunJob(thread, file, false);
}

LoadedScan::~LoadedScan()
{
    GlobalApp& app = App();
    store.ClearResultLists();
    store.ResetScanState();
    app.m_mapMac.clear();
    DeleteIfMade(app.m_pMacFileSys, macBefore);
    DeleteIfMade(app.m_pDosPartition, fatBefore);
    DeleteIfMade(app.m_pExFAT, exFatBefore);
    DeleteIfMade(app.m_pNTFileSys, ntfsBefore);
    DeleteIfMade(app.m_pApfs, apfsBefore);
    app.m_pCurrentDrive = nullptr;
    app.bQuickScan = app.bDeepScan = app.bSavedScanFlag = app.bStopFlag = 0;
}

QMap<QString, QByteArray> SaveAllFiles(const QString& destination)
{
    SetRecoverEverything(true);
    SetSaveFlags();
    QDir().mkpath(destination);
    {
        QSavingFilesThread saver;
        RunSave(saver, destination, MarkAll());
    }
    SetRecoverEverything(false);
    ClearSaveFlags();
    return FilesUnder(destination);
}
