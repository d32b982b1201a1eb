// The saved-scan list: rows from the stored paths, Add, Remove and Reset, and
// the row that Continue opens.
#include "recovery/gui/scanfile/LoadScanWindow.h"

#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/app/SizeWithUnit.h"
#include "recovery/engine/scanfile/SavedScanFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

namespace {

// Each name serves both as the settings array and as the key inside its entries, so the first path
// is stored under "LostVolumeSaveScan/1/LostVolumeSaveScan".
const QString kLostVolumeArray = QStringLiteral("LostVolumeSaveScan");
const QString kNormalArray = QStringLiteral("SaveScanInformation");

QFont RowFont()
{
    return QFont(QStringLiteral("Helvetica Neue"), 13);
}

} // namespace

bool LoadScanWindow::IsNormalScanFile(const QString& path)
{
    SavedScan::Identity identity;
    // The members change only when the file is accepted, so a rejected path leaves the drive name
    // and time of the last valid one in place.
    if (!SavedScan::IsNormalScanFile(path, &identity))
        return false;
    strDriveName = identity.driveName;
    strScanTime = identity.scanTime;
    return true;
}

bool LoadScanWindow::IsLostVolumeScanFile(const QString& path)
{
    SavedScan::Identity identity;
    if (!SavedScan::IsLostVolumeScanFile(path, &identity))
        return false;
    strDriveName = identity.driveName;
    strScanTime = identity.scanTime;
    return true;
}

QString LoadScanWindow::SizeOfDrive(long long bytes) const
{
    // Negative sizes become 0 before the unsigned conversion, which would turn -1 into
    // 18446744073709551615.
    return SizeWithUnit(quint64(qMax<long long>(bytes, 0)), 8);
}

bool LoadScanWindow::IsScanListed(const QString& path) const
{
    // Knows only the paths accepted in the current pass over one settings array; AlreadyAdded
    // looks at the rows themselves.
    return m_ListedPaths.contains(path);
}

bool LoadScanWindow::IsFileExist(const QString& path)
{
    return QFileInfo::exists(path);
}

bool LoadScanWindow::AlreadyAdded(const QString& path) const
{
    // Searches the rows, so it also finds files added by hand, which are not entered in
    // m_ListedPaths. The comparison is exact: two spellings of one path count as different files.
    for (int i = 0; i < m_pScanList->topLevelItemCount(); ++i)
        if (m_pScanList->topLevelItem(i)->text(PathColumn) == path)
            return true;
    return false;
}

// The validator that accepted the path has just set strDriveName and strScanTime.
QTreeWidgetItem* LoadScanWindow::AppendRow(const QString& path, int kind)
{
    const QFileInfo info(path);
    // Constructing the item with the tree as parent appends it, and the tree then owns it.
    auto* row = new QTreeWidgetItem(m_pScanList);
    const QString name = info.fileName() + QStringLiteral("\n(") + info.absolutePath() + QStringLiteral(")");
    row->setText(NameColumn, name);
    row->setToolTip(NameColumn, name);
    row->setIcon(NameColumn, QIcon(QStringLiteral(":/images/Resources/img_LoadScan.png")));
    row->setSizeHint(NameColumn, QSize(44, 44));
    row->setText(TimeColumn, strScanTime);
    row->setText(SizeColumn, SizeOfDrive(info.size()) + QLatin1Char(' '));
    row->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    // The kind and path columns carry the row's data: OnSaveScanClicked reads both back from their
    // text, so their format must stay convertible.
    row->setText(TypeColumn, QString::number(kind));
    row->setText(PathColumn, path);
    row->setText(DriveColumn, strDriveName);
    row->setToolTip(DriveColumn, strDriveName);
    for (int column : {NameColumn, TimeColumn, SizeColumn, DriveColumn})
        row->setFont(column, RowFont());
    return row;
}

void LoadScanWindow::ListStoredScans(const QString& array, int kind)
{
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    // Read by its full key before beginReadArray, after which keys are resolved inside the array.
    // A missing array counts as size 0.
    const int size = settings.value(array + QStringLiteral("/size"), 0).toInt();
    settings.beginReadArray(array);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        const QString path = settings.value(array).toString();
        // Unusable entries are passed over but not deleted from the settings, so a file that is
        // absent now can be listed again once it is back.
        if (path.isEmpty() || IsScanListed(path) || !IsFileExist(path))
            continue;
        // Must run right before AppendRow, which takes the drive name and time from the members
        // this check fills.
        const bool valid = kind == SavedScan::kLostVolumeScan ? IsLostVolumeScanFile(path) : IsNormalScanFile(path);
        if (!valid)
            continue;
        AppendRow(path, kind);
        m_ListedPaths.append(path);
        if (kind == SavedScan::kNormalScan)
            m_pScanList->setIconSize(QSize(36, 36));
    }
    settings.endArray();
}

void LoadScanWindow::LoadScanList()
{
    m_pScanList->clear();
    m_ListedPaths.clear();
    ListStoredScans(kLostVolumeArray, SavedScan::kLostVolumeScan);
    // Duplicates are tested within each array only, so a path stored in both is tried as either
    // kind.
    m_ListedPaths.clear();
    ListStoredScans(kNormalArray, SavedScan::kNormalScan);
    if (QTreeWidgetItem* first = m_pScanList->topLevelItem(0)) {
        m_pScanList->clearSelection();
        first->setSelected(true);
        // Selecting a row in code is not a click, so the handler is called directly to take over
        // its path and kind.
        OnSaveScanClicked(first, 0);
    }
}

void LoadScanWindow::SetContinueEnabled(bool enabled)
{
    // The Continue button and the forward control are switched together so that they cannot
    // disagree.
    m_pRecoverButton->setEnabled(enabled);
    m_Chrome.forward->setEnabled(enabled);
}

void LoadScanWindow::OnSaveScanClicked(QTreeWidgetItem* item, int)
{
    if (Reloading() || !item)
        return;
    strScanPath = item->text(PathColumn);
    dwScanKind = item->text(TypeColumn).toInt();
    // Continue is switched off first and comes back only for a known kind; text that is not a
    // number converts to 0. Remove is allowed for any row.
    SetContinueEnabled(false);
    m_pRemoveButton->setEnabled(true);
    if (dwScanKind == SavedScan::kLostVolumeScan || dwScanKind == SavedScan::kNormalScan)
        SetContinueEnabled(true);
}

void LoadScanWindow::OnDefault()
{
    if (Reloading())
        return;
    m_pScanList->clear();
    m_ListedPaths.clear();
    // The list is rebuilt from the settings alone. OnAdd and OnRemove do not write there, so added
    // rows that are not stored disappear and removed ones that still are come back.
    LoadScanList();
}

void LoadScanWindow::OnAdd()
{
    if (Reloading())
        return;
    QFileDialog chooser(this, tr("Open File"), QDir::homePath());
    chooser.setFileMode(QFileDialog::ExistingFile);
    if (RunModal(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString path = chooser.selectedFiles().constFirst();
    if (path.isEmpty() || AlreadyAdded(path))
        return;
    m_pScanList->clearSelection();
    if (path.endsWith(QStringLiteral(".img"), Qt::CaseInsensitive))
        return;
    // Zero means that neither check accepted the file, so both kind constants must differ from 0.
    // The lost-volume check comes first and decides for a file both would accept.
    int kind = 0;
    if (IsLostVolumeScanFile(path))
        kind = SavedScan::kLostVolumeScan;
    else if (IsNormalScanFile(path))
        kind = SavedScan::kNormalScan;
    if (!kind) {
        m_pScanList->clearSelection();
        OnNotValidFile();
        return;
    }
    // Nothing may validate another file between the checks above and this call, or the row would
    // show that file's drive and time.
    QTreeWidgetItem* row = AppendRow(path, kind);
    row->setSelected(true);
    m_pScanList->setCurrentItem(row);
    SetContinueEnabled(true);
    OnSaveScanClicked(row, 0);
}

void LoadScanWindow::OnRemove()
{
    if (Reloading())
        return;
    const QList<QTreeWidgetItem*> selected = m_pScanList->selectedItems();
    // Deleting the item also takes it out of the tree. The scan file and its stored path are left
    // alone.
    if (!selected.isEmpty())
        delete selected.constFirst();
    // Asked again because the earlier list still holds the deleted pointer. If a row is selected
    // now, its path and kind replace those of the removed one.
    const QList<QTreeWidgetItem*> left = m_pScanList->selectedItems();
    if (m_pScanList->topLevelItemCount() > 0 && !left.isEmpty())
        OnSaveScanClicked(left.constFirst(), 0);
    else
        SetContinueEnabled(false);
}

void LoadScanWindow::OnNotValidFile()
{
    // The two sentences are translated separately and joined by a line break, so each needs its
    // own translation entry.
    App().ShowMessage(2,
                      tr("It is not a valid scan file.") + QLatin1Char('\n')
                          + tr("Please select a valid scan file that is created by Corvane Bramkin Mac Data Recovery."),
                      2);
}
