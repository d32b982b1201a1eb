/*
 * Builds the rows of the right-hand details list, either from a found entry or from the bare data
 * of a folder. Both ways share NewRightRow for the look and SetRowMark for the check box, and both
 * put id, parent, size and file system code into the same numbered columns, which a double-click
 * later reads back. Entry rows also get dates, read in one of three ways depending on the entry's
 * flags and the kind of source.
 */
#include "recovery/gui/results/ScanResults.h"

#include "common/DateConvert.h"
#include "common/FileSystemCodes.h"
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/results/EntryDates.h"
#include "recovery/gui/results/MyRightTreeWidgetItem.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDateTime>

#include <optional>

namespace {

// Holds the mark as text, one less than the mark byte: bytes 1, 2 and 3 are stored as 0, 1 and 2.
constexpr int kStateColumn = 11;
const QString kNoDate = QStringLiteral("--  ");

// Optical rows show one date, from the modification words; without a disc
// scanner there is nothing to read them by.
std::optional<QDateTime> DiscDate(const tagNTDIR& e)
{
    if (!App().m_pCDFilesys)
        return std::nullopt;
    DateRecord r{};
    // With kind 5 the time word alone holds the whole date; with the others both words are needed.
    if (e.DiscFsKind == 5)
        MacSecondsToLocalDate(&r, e.dwModTime);
    else
        DecimalDateTimeToDate(&r, qint32(e.dwModTime), qint32(e.dwModDate));
    return EntryDates::DateValue(r);
}

// Writes the date twice: as readable text, and as a QDateTime that can be put in order of time. As
// text, "Apr 02, 2020" would come before "Jan 05, 2019". No date at all leaves both columns alone,
// while an invalid one gives an empty text.
void PutDate(QTreeWidgetItem* row, int textColumn, int keyColumn, const std::optional<QDateTime>& date)
{
    if (!date)
        return;
    row->setText(textColumn, date->isValid() ? date->toString(QStringLiteral("MMM dd, yyyy hh:mm AP")) : QString());
    row->setData(keyColumn, Qt::DisplayRole, *date);
    row->setTextAlignment(textColumn, Qt::AlignVCenter);
    row->setTextAlignment(keyColumn, Qt::AlignVCenter);
}

// A mark byte as check box and state code; without a box for a mark never set
// when the row shows no box for it.
void SetRowMark(QTreeWidgetItem* row, int mark, bool boxAlways)
{
    // With mark 0 and boxAlways false no branch is taken. An item whose check state was never set
    // is drawn without a box.
    if (mark == 2) {
        row->setCheckState(0, Qt::Checked);
        row->setText(kStateColumn, QStringLiteral("1"));
    } else if (mark == 3) {
        row->setCheckState(0, Qt::PartiallyChecked);
        row->setText(kStateColumn, QStringLiteral("2"));
    } else if (mark == 1 || boxAlways) {
        row->setCheckState(0, Qt::Unchecked);
        row->setText(kStateColumn, QStringLiteral("0"));
    }
}

} // namespace

// Columns 7 and 8 show the two dates and columns 12 and 13 hold their sortable values. The deep
// search flag is tested first, so it decides for disc entries as well.
void ScanResults::SetRowDates(QTreeWidgetItem* row, const tagNTDIR& e)
{
    if (e.bFlags & 0x04) {
        // Found by a deep search: one date at most, from the creation words.
        const std::optional<QDateTime> date = EntryDates::NtTime(e.dwCreateDate, e.dwCreateTime);
        if (!date) {
            row->setText(7, kNoDate);
            row->setText(8, kNoDate);
            return;
        }
        PutDate(row, 7, 12, date);
        PutDate(row, 8, 13, date);
        return;
    }
    if (App().bOpticalSource) {
        const auto date = DiscDate(e);
        PutDate(row, 7, 12, date);
        PutDate(row, 8, 13, date);
        return;
    }
    // The window scans report to knows the row of their source; rows shown
    // before any scan of it started read the drive's row.
    const ScanResults* window = App().m_pScanResults;
    const FileSystemRow* source = window ? window->Source() : nullptr;
    if (!source && App().m_pCurrentDrive)
        source = FileSystems::ByDrive(App().m_pCurrentDrive->bFileSystem);
    // A volume tagged with nothing shows the dates of the file system its scan found.
    source = source ? FileSystems::ScanRow(quint8(source->drive)) : nullptr;
    // Without a file system row there is no reader for the date words, so the columns stay empty.
    if (!source)
        return;
    PutDate(row, 7, 12, source->dates(e, e.dwCreateDate, e.dwCreateTime));
    PutDate(row, 8, 13, source->dates(e, e.dwModDate, e.dwModTime));
}

// Constructing the row with the tree appends it there and makes the tree its owner; the pointer is
// returned so that the caller can fill in the rest. The loop styles columns 0 to 14, and the file
// system code in column 15 keeps the default look.
MyRightTreeWidgetItem* ScanResults::NewRightRow(const QString& name, const QString& kind, const QIcon& icon)
{
    static const QFont font(QStringLiteral("Helvetica Neue"), 13);
    auto* row = new MyRightTreeWidgetItem(m_pRightTree);
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    row->setText(0, name);
    if (!name.isEmpty())
        row->setToolTip(0, name);
    row->setText(1, kind);
    if (!icon.isNull())
        row->setIcon(0, icon);
    for (int column = 0; column < 4; ++column)
        row->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    row->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    for (int column = 0; column < 15; ++column) {
        row->setForeground(column, QBrush(Qt::white));
        row->setFont(column, font);
        row->setSizeHint(column, QSize(22, 22));
    }
    return row;
}

MyRightTreeWidgetItem* ScanResults::AddEntryRow(tagNTDIR& e)
{
    const QString name = e.pName ? QString::fromUtf16(e.pName, NameLength(e.pName)) : QString();
    const bool folder = e.bAttributes & 0x10;
    const bool deleted = e.bFlags & 0x01;
    const QString kind = folder ? (deleted ? tr("Deleted Folder") : tr("Folder"))
                                : (deleted ? tr("Deleted File") : tr("File"));
    MyRightTreeWidgetItem* row = NewRightRow(name, kind, GetEntryIcon(name, e.bAttributes, e.bFlags));
    row->setText(2, QString::number(e.dwId));
    row->setText(3, QString::number(e.dwParentId));
    // The size is stored twice, as formatted text here and as a plain byte count in column 14. A
    // folder shows dashes and counts as 0.
    row->setText(4, folder ? QStringLiteral("-- ") : FormatSizeText(e.llSize) + QLatin1Char(' '));
    row->setText(14, folder ? QStringLiteral("0") : QString::number(qint64(e.llSize)));
    row->setText(15, QString::number(e.bFileSystemCode));
    SetRowDates(row, e);
    // An entry without a mark in this list is treated as mark 0 and still gets an empty box.
    const quint8* mark = ListMark(e, App().bListMode);
    SetRowMark(row, mark ? *mark : 0, true);
    return row;
}

// Unlike AddEntryRow, it sets no dates, and a mark of 0 leaves the row without a check box.
MyRightTreeWidgetItem* ScanResults::AddFolderRow(const QString& name, quint32 id, quint32 parent,
                                                 quint8 fileSystemCode, int mark)
{
    MyRightTreeWidgetItem* row = NewRightRow(name, QStringLiteral("  ") + tr("Folder"),
                                             QIcon(QStringLiteral(":/images/Resources/img_MediumFolder.png")));
    row->setText(2, QString::number(id));
    row->setText(3, QString::number(parent));
    row->setText(4, QStringLiteral("-- "));
    row->setText(14, QStringLiteral("0"));
    row->setText(15, QString::number(fileSystemCode));
    SetRowMark(row, mark, false);
    return row;
}
