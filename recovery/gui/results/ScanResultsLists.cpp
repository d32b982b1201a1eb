#include "recovery/gui/results/FileMask.h"
#include "common/Drive.h"
#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/CustomSearchWidget.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/ResultViewsBusy.h"
#include "recovery/gui/results/ScanResults.h"

#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

void SetListMarker(QTreeWidget* tree, const QString& marker)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        (*it)->setText(FolderColumn::Marker, marker);
}

} // namespace

void ScanResults::ConnectListModes()
{
    m_pFileMask = new FileMask(this);
    m_pFileMask->hide();
    m_pClassicListButton->setObjectName(QStringLiteral("ClassicListButton"));
    m_pFileListButton->setObjectName(QStringLiteral("FileListButton"));
    m_pDeletedListButton->setObjectName(QStringLiteral("DeletedListButton"));
    connect(m_pClassicListButton, &QPushButton::clicked, this, &ScanResults::OnNormalList);
    connect(m_pFileListButton, &QPushButton::clicked, this, &ScanResults::OnFileList);
    connect(m_pDeletedListButton, &QPushButton::clicked, this, &ScanResults::OnFilteredList);
    connect(&m_FilterThread, &QFilterThread::OnTreeFilterStart, this, &ScanResults::OnFilterStart);
}

void ScanResults::TakeItemsForFilter()
{
    CopyTopLevelItems(m_pDeletedListTree, m_pFilteredListTree);
}

void ScanResults::ParkItemsForNormalList()
{
    CopyTopLevelItems(m_pLeftTree, m_pFilteredListTree);
}

void ScanResults::ParkItemsForFileList()
{
    CopyTopLevelItems(m_pLeftTree, m_pFileListTree);
}

void ScanResults::RestoreItemsFromFileList()
{
    CopyTopLevelItems(m_pFileListTree, m_pLeftTree);
    if (QTreeWidgetItem* first = m_pLeftTree->topLevelItem(0))
        first->setExpanded(true);
}

void ScanResults::ParkNormalList()
{
    CopyItemsToDeletedTree();
    SetListMarker(m_pLeftTree, QStringLiteral("1"));
}

void ScanResults::ShowNormalList()
{
    CopyTopLevelItems(m_pDeletedListTree, m_pLeftTree);
    SetListMarker(m_pLeftTree, QStringLiteral("1"));
}

void ScanResults::ShowFilteredList()
{
    CopyTopLevelItems(m_pFilteredListTree, m_pLeftTree);
    SetListMarker(m_pLeftTree, QStringLiteral("3"));
}

bool ScanResults::HasFileListItems() const
{
    return m_pFileListTree->topLevelItemCount() > 0;
}

bool ScanResults::HasFilteredListItems() const
{
    return m_pFilteredListTree->topLevelItemCount() > 0;
}

// A click that cannot switch only puts the buttons back as the list on show
// says: the buttons are checkable, so the click has toggled one. A save in
// progress reads the marks of the list mode, so the mode stays put meanwhile.
// Otherwise the panel goes and the toolbar waits for the switch.
bool ScanResults::StartListSwitch(quint8 mode)
{
    const GlobalApp& app = App();
    const bool busy = ResultViewsBusy() || m_bSwitchingList || m_bFilterPending || m_FilterThread.isRunning();
    if (busy || app.bListMode == mode) {
        CheckListButton(app.bListMode);
        return false;
    }
    m_pNoDataPanel->hide();
    HoldToolBarForFill(true);
    return true;
}

void ScanResults::CheckListButton(quint8 mode)
{
    if (mode < 1 || mode > 3)
        return;
    m_pClassicListButton->setChecked(mode == 1);
    m_pFileListButton->setChecked(mode == 2);
    m_pDeletedListButton->setChecked(mode == 3);
}

void ScanResults::BeginListSwitch(quint8 mode)
{
    CheckListButton(mode);
    App().bListMode = mode;
    m_pSearchWidget->OnClearSearchBox();
    m_pRightTree->clear();
    m_pIconList->clear();
    ParkShownList();
}

// The list on show is told by the marker of its items; the classic list may
// carry none yet.
void ScanResults::ParkShownList()
{
    const QTreeWidgetItem* first = m_pLeftTree->topLevelItem(0);
    if (!first)
        return;
    const QString marker = first->text(FolderColumn::Marker);
    if (marker == QLatin1String("2"))
        ParkItemsForFileList();
    else if (marker == QLatin1String("3"))
        ParkItemsForNormalList();
    else
        ParkNormalList();
}

// The right pane shows the first folder of the list on show.
void ScanResults::RefillRightPane()
{
    if (QTreeWidgetItem* first = m_pLeftTree->topLevelItem(0))
        ShowItemContents(first);
}

// The cover flow follows every list mode; the other views fill the details list.
void ScanResults::ShowItemContents(QTreeWidgetItem* item)
{
    if (App().bThumbView || App().bColumnView) {
        FillIconList(item);
        return;
    }
    if (App().bCoverFlowView) {
        FillCoverFlowAndList(item);
        UpdateHeaderCheckBox();
        return;
    }
    const quint32 id = item->text(FolderColumn::Id).toUInt();
    const quint32 fileSystemCode = item->text(FolderColumn::FileSystem).toUInt();
    switch (App().bListMode) {
    case 1:
        FillDetailsList(item);
        break;
    case 2:
        FillFileListItem(item);
        break;
    case 3:
        FillFilteredList(id, fileSystemCode);
        break;
    default:
        return;
    }
    UpdateHeaderCheckBox();
}

void ScanResults::FillFileListItem(QTreeWidgetItem* item)
{
    const quint32 id = item->text(FolderColumn::Id).toUInt();
    const quint32 fileSystemCode = item->text(FolderColumn::FileSystem).toUInt();
    switch (item->text(FolderColumn::Kind).toInt()) {
    case 0:
        FillFolderItems(id);
        break;
    case 1:
        FillFileListFolders(id, fileSystemCode);
        break;
    case 2:
        FillDetailsListMedium(id, fileSystemCode);
        break;
    default:
        break;
    }
}

// The marked-status text of the list, else its summary. The marked totals on
// show become the list's own, so that what the status says is what a
// recovery would take.
void ScanResults::ShowListStatus()
{
    GlobalApp& app = App();
    const int mode = app.bListMode;
    if (mode < 1 || mode > 3)
        return;
    const QString* marked[] = {&app.strMarkedStatusNormal, &app.strMarkedStatusFileList, &app.strMarkedStatusFiltered};
    const QString* summary[] = {&app.strScanSummary, &app.strSummaryFileList, &app.strSummaryFiltered};
    app.m_CurrentMarkedTotals = m_LiveMarkedCounters[mode - 1];
    m_pBottomMessage->setText(marked[mode - 1]->isEmpty() ? *summary[mode - 1] : *marked[mode - 1]);
}

void ScanResults::ShowEmptyListMessage()
{
    const GlobalApp& app = App();
    const Drive* drive = app.m_pCurrentDrive;
    // Only a quick scan of an HFS volume can have missed deleted files that a
    // deep scan would find.
    const bool offerDeepScan =
        !app.bOpticalSource && drive && (drive->bFileSystem == kDriveHfsPlus || drive->bFileSystem == kDriveHfs) && app.bQuickScan && !app.bLoadedFromScanFile;
    m_pNoDataText->setText(offerDeepScan ? tr("This functionality is available only in 'Deep Scan'.")
                                         : tr("No deleted data found..."));
    m_pRunLabel->setVisible(offerDeepScan);
    m_pNoDataDeepScanButton->setVisible(offerDeepScan);
    m_pNoDataPanel->show();
}

void ScanResults::OnNormalList()
{
    if (!StartListSwitch(1))
        return;
    QScopedValueRollback<bool> switching(m_bSwitchingList, true);
    BeginListSwitch(1);
    ShowNormalList();
    RefillRightPane();
    if (QTreeWidgetItem* first = m_pLeftTree->topLevelItem(0); first && (App().bDetailsView || App().bCoverFlowView))
        first->setExpanded(true);
    HoldToolBarForFill(false);
    ShowListStatus();
}
