#include "recovery/gui/lostvolume/SearchLostVolume.h"

#include "common/DriveList.h"
#include "recovery/gui/app/DestinationCheck.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/lostvolume/LostVolumeScanFile.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMutexLocker>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace {

QString ProposedScanFileName(const QDateTime& now)
{
    QString name = SearchLostVolume::tr("Lost Volumes Scan Information") + QStringLiteral(" (")
                   + QLocale::c().toString(now.date(), QStringLiteral("ddd MMM d yyyy")) + QLatin1Char(' ')
                   + now.time().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(')');
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    return name;
}

// A copy of the disk or image the finds were searched on: the searched source,
// or the chosen row's disk. Null when neither is in the drive list.
std::unique_ptr<Drive> SearchedSource()
{
    GlobalApp& app = App();
    QMutexLocker lock(&DriveListLock());
    const Drive* source = app.dwSearchedSourceId != 0 ? FindDrive(app.dwSearchedSourceId) : nullptr;
    if (!source && app.m_pCurrentDrive)
        source = app.m_pCurrentDrive->dwParentId != 0 ? FindDrive(app.m_pCurrentDrive->dwParentId)
                                                      : app.m_pCurrentDrive;
    if (!source)
        return nullptr;
    auto copy = std::make_unique<Drive>();
    static_cast<StoredDrive&>(*copy) = *source;
    return copy;
}

} // namespace

bool SearchLostVolume::CheckDestination(const QString& path, const Drive* source)
{
    if (!source)
        return false;
    // Told by the devices that hold the folder and the source, never by names.
    const QString folder = QFileInfo(QFileInfo(path).absoluteFilePath()).absolutePath();
    return DestinationAllowed(this, source, folder);
}

bool SearchLostVolume::SaveLostVolumeScan()
{
    QFileDialog chooser(this, tr("Corvane Bramkin Mac Data Recovery Scan"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.selectFile(ProposedScanFileName(QDateTime::currentDateTime()));
    if (RunModal(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return false;
    const QString path = chooser.selectedFiles().first();
    if (path.isEmpty() || QFileInfo(path).fileName().isEmpty())
        return false;
    const std::unique_ptr<Drive> source = SearchedSource();
    if (!CheckDestination(path, source.get()))
        return false;
    if (!WriteLostVolumeScanFile(path, *source, LostVolumeScanDateText()))
        return false;
    // Saved only once every byte is written: a failed save still asks on leaving.
    m_bLostVolumeScanSaved = true;
    AddRecentLostVolumeScan(path);
    DiscardFoundVolumes();
    ExtendedSmallMessageDlg message(2, this);
    SetParagraphs(message.ui.textEdit, {{}, {tr("Lost Volumes Scan Information is saved successfully."), 13, true}});
    RunModal(message);
    return true;
}

void SearchLostVolume::OnSaveScanWindow()
{
    if (m_Pending.Holds([this] { OnSaveScanWindow(); }))
        return;
    if (!m_FoundVolumeStarts.isEmpty() && SaveLostVolumeScan())
        m_Tasks.saveScan->setEnabled(false);
}

void SearchLostVolume::ReadLostVolumeHistory(const QString& path)
{
    GlobalApp& app = App();
    // The list is replaced whole: never while a worker may read it.
    if (app.bBusy || ReloadRunning() || m_SearchThread.isRunning())
        return;
    std::vector<Drive*> records;
    if (!ReadLostVolumeScanFile(path, &records))
        return;
    m_pHeadingLabel->setText(tr("Searched Lost Partition History"));
    m_pHeadingLabel->setFont(QFont(QStringLiteral("Helvetica Neue"), 30));
    m_pHeadingLabel->setFixedHeight(60);
    {
        QMutexLocker lock(&DriveListLock());
        for (Drive* d = pDriveListStart; d; d = d->pNext) {
            delete[] d->pLostData;
            d->pLostData = nullptr;
        }
        app.m_pCurrentDrive = nullptr;
        app.dwSearchedSourceId = 0;
        FreeDriveList();
        quint32 highest = 0;
        for (Drive* d : records) {
            AppendToDriveList(d);
            highest = std::max(highest, d->dwId);
        }
        // Records made later must not take the stored ids.
        dwGlobalId = std::max(dwGlobalId, highest + 1);
    }
    ShowLostVolumeHistoryList();
}
