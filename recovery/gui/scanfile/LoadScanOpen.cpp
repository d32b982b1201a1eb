// Opening a saved scan: the drive list is reloaded, the scanned source looked
// for, and the scan handed to a new results window, or the user told which
// medium to connect.
#include "recovery/gui/scanfile/LoadScanWindow.h"

#include "recovery/gui/app/WindowOpeners.h"
#include "common/Drive.h"
#include "common/SourceIdentity.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/BusyWork.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/app/ResultsWindow.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/lostvolume/LostVolumeScanFile.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/scanfile/SavedScanFile.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"

#include <QMovie>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <cstring>
#include <vector>

namespace {

// Why the scan's own volume is not where the file says, when another disk or
// volume is there now: the save's words. Empty when nothing is there, or the
// file does not tell.
QString SourceMovedTextOf(const QString& path)
{
    ScanFile::Reader in;
    ScanFile::Frame frame;
    if (!in.Open(path) || !ScanFile::ReadFrame(in, &frame))
        return QString();
    Drive saved;
    std::memcpy(static_cast<void*>(static_cast<StoredDrive*>(&saved)), frame.drive, sizeof(StoredDrive));
    saved.ClearPointerSlots();
    if (!HasSourceIdentity(saved))
        return QString();
    const SourceState state = CheckSourceState(saved);
    return state == SourceState::OtherMedium || state == SourceState::Replaced ? SourceMovedText(saved, state)
                                                                              : QString();
}

} // namespace

void LoadScanWindow::InitPage()
{
    LoadScanList();
}

void LoadScanWindow::StartReload()
{
    m_bReloading = true;
    // A reload that has reported its end may still be on its way out: the next starts after it.
    if (m_ThreadLoad.isRunning()) {
        connect(&m_ThreadLoad, &QThread::finished, this, [this] { m_ThreadLoad.start(QThread::InheritPriority); },
                Qt::SingleShotConnection);
        return;
    }
    m_ThreadLoad.start(QThread::InheritPriority);
}

void LoadScanWindow::OnItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (Reloading() || !item)
        return;
    const int kind = item->text(TypeColumn).toInt();
    if (kind != SavedScan::kLostVolumeScan && kind != SavedScan::kNormalScan)
        return;
    OnSaveScanClicked(item, column);
    OnContinue();
}

void LoadScanWindow::OnContinue()
{
    if (Reloading())
        return;
    if (m_pScanList->topLevelItemCount() == 0) {
        SetContinueEnabled(false);
        return;
    }
    const QList<QTreeWidgetItem*> selected = m_pScanList->selectedItems();
    if (!selected.isEmpty()) {
        strScanPath = selected.constFirst()->text(PathColumn);
        dwScanKind = selected.constFirst()->text(TypeColumn).toInt();
    }
    bOpenRequested = false;
    SetContinueEnabled(false);
    if (dwScanKind == SavedScan::kNormalScan) {
        if (!IsNormalScanFile(strScanPath))
            return;
        bOpenRequested = true;
        StartReload();
    } else if (dwScanKind == SavedScan::kLostVolumeScan) {
        OpenLostVolumeScan();
    }
}

// The lost-volume window takes the volumes of the file in place of a search;
// a file that does not read whole replaces nothing.
void LoadScanWindow::OpenLostVolumeScan()
{
    if (!IsLostVolumeScanFile(strScanPath))
        return;
    std::vector<Drive*> records;
    if (!ReadLostVolumeScanFile(strScanPath, &records)) {
        OnNotValidFile();
        return;
    }
    for (Drive* d : records) {
        delete[] d->pLostData;
        delete d;
    }
    SearchLostVolume* search = ReturningTo(ReplaceLostVolumeWindow(), this);
    search->ReadLostVolumeHistory(strScanPath);
    ShowLostVolumeWindow(this, search);
}

void LoadScanWindow::OpenScanResults()
{
    connect(ReplaceResultsWindow(), &ScanResults::OnGoBack, this, &LoadScanWindow::OnThisPage);
}

// The source check, before any load job starts, reads every attached disk:
// off the window thread, the window busy meanwhile.
bool LoadScanWindow::SourceOfScanFileFound(const QString& path)
{
    bool found = false;
    QString moved;
    m_bCheckingSource = true;
    RunBusy(this, [&found, &moved, path] {
        ThreadForSavingScanInfo checker;
        found = checker.CheckScanFileHeader(path);
        if (!found)
            moved = SourceMovedTextOf(path);
    });
    m_bCheckingSource = false;
    m_strSourceMoved = moved;
    return found;
}

void LoadScanWindow::OnRefreshedShow()
{
    m_bReloading = false;
    // A reload that ends while the source is looked for leaves that look to go on.
    if (m_bCheckingSource)
        return;
    GlobalApp& app = App();
    if (bOpenRequested) {
        if (SourceOfScanFileFound(strScanPath)) {
            OpenScanResults();
            EnablePage();
            SaveSharedGeometry(this, true);
            hide();
            app.bOpticalSource = 0;
            ScanResults* results = app.m_pScanResults;
            results->StartLoadingSavedScan(strScanPath);
            RestoreSharedGeometry(results);
            results->show();
        } else {
            app.bOpticalSource = 0;
            if (ScanResults* results = app.m_pScanResults; results && results->isVisible()) {
                SaveSharedGeometry(this, true);
                RestoreSharedGeometry(results);
                results->show();
            }
            OnHintForConnectDrive(app.strDriveHint);
        }
    } else {
        EnablePage();
    }
    bOpenRequested = false;
}

void LoadScanWindow::EnablePage()
{
    if (m_pBusyMovie)
        m_pBusyMovie->stop();
    ShowReadyLook();
    if (!bOpenRequested) {
        m_pScanList->clear();
        m_ListedPaths.clear();
        LoadScanList();
    }
}

void LoadScanWindow::OnHintForConnectDrive(QString name)
{
    EnablePage();
    ExtendedMediumMessageDlg hint(2);
    const QString moved = std::exchange(m_strSourceMoved, QString());
    if (!moved.isEmpty())
        SetParagraphs(hint.ui.textEdit, {{}, {moved, 13, true}, {tr("Drive/Media or Image Name : ") + name}});
    else
        SetParagraphs(
            hint.ui.textEdit,
            {{},
             {tr("Please make sure to connect the media whose scan information is being used for recovery."), 13, true},
             {tr("If scan information is of an image file please verify that it is present at the same location.")},
             {tr("Drive/Media or Image Name : ") + name}});
    RunModal(hint);
}
