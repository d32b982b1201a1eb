#include "recovery/gui/results/ScanResults.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

// The window's side of saved scans: choosing the file, the recent list, the
// progress of a save and what follows its end, and loading a saved scan.

namespace {

constexpr int kRecentScans = 10;

} // namespace

ThreadForSavingScanInfo* ScanResults::ScanInfoThread()
{
    if (m_pScanInfoThread)
        return m_pScanInfoThread.get();
    m_pScanInfoThread = std::make_unique<ThreadForSavingScanInfo>();
    ThreadForSavingScanInfo* t = m_pScanInfoThread.get();
    t->SetResultStore(this);
    connect(t, &ThreadForSavingScanInfo::SaveScanMaxProgressValue, this, &ScanResults::OnSaveScanMaxProgressValue);
    connect(t, &ThreadForSavingScanInfo::SaveScanProgressValue, this, &ScanResults::OnSaveScanProgressValue);
    connect(t, &ThreadForSavingScanInfo::ScanFileStatus, this, &ScanResults::OnScanFileStatus);
    connect(t, &ThreadForSavingScanInfo::AbortProcess, this, &ScanResults::OnAbortProcess_SaveScan);
    connect(t, &ThreadForSavingScanInfo::CompleteProcess, this, &ScanResults::OnCompleteProcess_SaveScan);
    connect(t, &ThreadForSavingScanInfo::SetMaxProgressValue, this, &ScanResults::SetMaxProgress_NTFS);
    connect(t, &ThreadForSavingScanInfo::SetProgressValue, this, &ScanResults::SetSearchFoldersProgress_NTFS);
    connect(t, &ThreadForSavingScanInfo::SetStatusMsg, this, &ScanResults::SetStatusMsg_NTFS);
    connect(t, &ThreadForSavingScanInfo::ProcessInfo, this, &ScanResults::ProcessInfo);
    connect(t, &ThreadForSavingScanInfo::HideMacFileSysWidget, this, &ScanResults::OnHideMacFileSysWidget);
    connect(t, &ThreadForSavingScanInfo::SetExpandedTree, this, &ScanResults::OnExpandedTree);
    connect(t, &ThreadForSavingScanInfo::ShowRootChildItems, this, &ScanResults::ShowRootChild);
    return t;
}

QString ScanResults::DefaultScanFileName()
{
    const QDateTime now = QDateTime::currentDateTime();
    QString name = tr("Save Scan Information") + QStringLiteral(" (") + now.date().toString(Qt::TextDate)
                   + QLatin1Char(' ') + now.time().toString(Qt::TextDate) + QLatin1Char(')');
    return name.replace(QLatin1Char(':'), QLatin1Char('-'));
}

bool ScanResults::StartSavingScan(int origin)
{
    if (ScanInfoThread()->isRunning())
        return false;
    QFileDialog dialog(this, tr("Save Scan Information"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(DefaultScanFileName());
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return false;
    // The scan file is written as recovered files are: never onto the volume being recovered.
    if (!App().bOpticalSource && !CheckRecoveryDestination(QFileInfo(path).absolutePath()))
        return false;
    // The path joins the recent list once the file has been written.
    m_strSavingScanPath = path;
    return ScanInfoThread()->StartThread(path, true, quint32(origin));
}

void ScanResults::OnSaveScanWindow()
{
    GlobalApp& app = App();
    if (app.bOpticalSource || app.bLoadedFromScanFile || app.bSavedScanFlag || app.m_hashChildrenByParent.isEmpty())
        return;
    StartSavingScan(3);
}

void ScanResults::AddSavedScanToRecent(const QString& path)
{
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    const int count = settings.value(QStringLiteral("SaveScanInformationCount"), 0).toInt();
    const int size = settings.value(QStringLiteral("SaveScanInformation/size"), 0).toInt();
    settings.beginWriteArray(QStringLiteral("SaveScanInformation"));
    if (size >= kRecentScans) {
        // The ring replaces its oldest entry; selecting the last index keeps the size at 10.
        settings.setArrayIndex(count % kRecentScans);
        settings.setValue(QStringLiteral("SaveScanInformation"), path);
        settings.setArrayIndex(kRecentScans - 1);
    } else {
        settings.setArrayIndex(size);
        settings.setValue(QStringLiteral("SaveScanInformation"), path);
    }
    settings.endArray();
    settings.setValue(QStringLiteral("SaveScanInformationCount"), count + 1);
}

void ScanResults::OnSaveScanMaxProgressValue(ulong value)
{
    if (!m_pProgressDlg)
        m_pProgressDlg = new ProgressDlg(this);
    m_pProgressDlg->ui.progressBar->reset();
    m_pProgressDlg->ui.progressBar->setMaximum(int(qMin<ulong>(value, INT_MAX)));
    m_pProgressDlg->ui.InfoLabel->setText(tr("Saving scan information, Please wait..."));
    m_pProgressDlg->TitleLabel()->setText(tr("Save Scan Information"));
    m_pProgressDlg->StartAnimation();
    m_pProgressDlg->show();
}

void ScanResults::OnSaveScanProgressValue(ulong value)
{
    if (m_pProgressDlg)
        m_pProgressDlg->ui.progressBar->setValue(int(qMin<ulong>(value, INT_MAX)));
}

void ScanResults::OnScanFileStatus(const QString& text)
{
    SetElided(m_pStatusValue, text);
}

void ScanResults::HideScanFileProgress()
{
    if (!m_pProgressDlg)
        return;
    m_pProgressDlg->StopAnimation();
    m_pProgressDlg->hide();
}

void ScanResults::OnCompleteProcess_SaveScan(uint origin)
{
    HideScanFileProgress();
    AddSavedScanToRecent(m_strSavingScanPath);
    ExtendedSmallMessageDlg notice(2, nullptr);
    SetParagraphs(notice.ui.textEdit, {{}, {}, {tr("Scan information is saved successfully."), 12}});
    RunModal(notice);
    if (origin == 3)
        m_Tasks.saveScan->setEnabled(false);
    else
        EndSaveByOrigin(origin);
}

void ScanResults::OnAbortProcess_SaveScan(uint origin)
{
    HideScanFileProgress();
    if (origin == 3) {
        App().ShowMessage(2, tr("Scan information saving aborted."), 1);
        m_Tasks.saveScan->setEnabled(true);
        return;
    }
    // Leaving was waiting for this save: the results are not dropped without asking.
    ExtendedMessageDlg question(1, this);
    SetParagraphs(question.ui.textEdit, {{},
                                         {tr("Scan information saving aborted."), 13, true},
                                         {},
                                         {tr("Do you wish to save the scan information again?")}});
    question.ui.ProceedButton->hide();
    question.ui.CancelButton->hide();
    if (AskQuestion(question) == QuestionAnswer::Yes && StartSavingScan(int(origin)))
        return;
    EndSaveByOrigin(origin);
}

// After a save asked for by Back (1) or a close request (0 and others).
void ScanResults::EndSaveByOrigin(uint origin)
{
    if (origin == 1) {
        GoBack();
        return;
    }
    ClearResultLists();
    // The close that asked for the save now ends the program without questions.
    App().dwSaveScanState = 2;
    close();
}

void ScanResults::StartLoadingSavedScan(const QString& path)
{
    GlobalApp& app = App();
    m_Tasks.saveScan->setEnabled(false);
    app.bQuickScan = 0;
    app.bDeepScan = 1;
    app.bLoadedFromScanFile = 1;
    app.BuildExtensionList();
    SetElided(m_pLookingInValue, path);
    app.m_ScanClock.restart();
    ScanInfoThread()->StartThread(path, false, 0);
}
