#include "recovery/gui/results/CustomHeader.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "ui/ModalQuestion.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Every item of the tree unchecked, its state code (in codeColumn) "0".
void UncheckAll(QTreeWidget* tree, int codeColumn)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        (*it)->setText(codeColumn, QStringLiteral("0"));
        if ((*it)->checkState(0) != Qt::Unchecked)
            (*it)->setCheckState(0, Qt::Unchecked);
    }
}

} // namespace

void ScanResults::onCheckUNCHECKEDListAfterSave(void* checkStruct, int bSetGray)
{
    emit SetCheckUNCHECKEDListAfterSave(checkStruct, bSetGray);
}

void ScanResults::onCheckUNCHECKEDDirAfterSave(unsigned long llFileID, int bSetGray, quint8 bFileSystemType)
{
    emit SetCheckUNCHECKEDDirAfterSave(llFileID, bSetGray, bFileSystemType);
}

void ScanResults::OnSetCheckUNCHECKEDListAfterSave(void* checkStruct, int bSetGray)
{
    if (!checkStruct)
        return;
    const quint32 id = static_cast<const quint32*>(checkStruct)[1];
    for (QTreeWidgetItemIterator it(m_pRightTree); *it; ++it) {
        if ((*it)->text(2).toUInt() != id)
            continue;
        // The state code and the entries stay: the end of the run resets both.
        if ((*it)->checkState(0) != Qt::Unchecked)
            (*it)->setCheckState(0, bSetGray ? Qt::PartiallyChecked : Qt::Unchecked);
        return;
    }
}

void ScanResults::OnSetCheckUNCHECKEDDirAfterSave(unsigned long llFileID, int bSetGray, quint8 bFileSystemType)
{
    GlobalApp& app = App();
    const int mode = app.bListMode;
    // The status text walks the whole folder tree when nothing is marked: it is
    // rebuilt only now and then, counted over the life of the process.
    static quint32 reports = 0;
    const quint32 c = reports++;
    if ((mode == 1 && c % 16 == 0) || (mode == 2 && c % 2 == 0) || (mode == 3 && c % 5 == 0))
        emit StatusUpdateAfterSave(true);

    const quint32 id = quint32(llFileID);
    const auto& byId = app.m_hashEntryById;
    for (auto it = byId.constFind(id); it != byId.cend() && it.key() == id; ++it) {
        tagNTDIR* e = it.value();
        if (!e || !(e->bAttributes & (0x10 | 0x40 | 0x80)))
            continue;
        if ((mode == 1 || mode == 3) && e->bFileSystemCode != bFileSystemType)
            continue;
        if (mode == 3 && !(e->bFlags2 & 0x04))
            continue;
        quint8* mark = ListMark(*e, mode);
        if (!mark)
            continue;
        // Nothing is counted here: the saving thread has lowered the totals.
        const bool gray = bSetGray && *mark == 2;
        const bool done = !bSetGray && (*mark == 2 || *mark == 3);
        if (!gray && !done)
            continue;
        *mark = gray ? 3 : 1;
        if (QTreeWidgetItem* folder = m_pLeftTree->FindItemById(id)) {
            folder->setCheckState(0, gray ? Qt::PartiallyChecked : Qt::Unchecked);
            folder->setText(5, gray ? QStringLiteral("2") : QStringLiteral("0"));
        }
    }
}

void ScanResults::OnSetStatusUpdateAfterSave(bool)
{
    ShowMarkedStatusAfterSave();
}

void ScanResults::ShowMarkedStatusAfterSave()
{
    ShowMarkedStatus();
    // While saving, the summary is always that of the scan, whatever the list.
    const GlobalApp& app = App();
    const ListCounters& marked = app.m_CurrentMarkedTotals;
    if (marked.bytes == 0 || marked.files == 0)
        m_pBottomMessage->setText(SummaryText(app.dwFileCount, CountLeftTreeItems(), app.qwFoundSize, true));
}

void ScanResults::OnSavingProcessFinish()
{
    EnableRecoverButtons();
    CloseSavingProgress();
    // A save that was stopped or missed a file leaves what it did not save
    // marked, for the next try.
    if (m_pSavingFilesThread->AllWritten())
        ResetMarksAfterSave();
    else
        RecountMarksAfterStop();
    ShowSavingSummary();
}

// What the save did, file by file; the success text only when nothing was missed.
void ScanResults::ShowSavingSummary()
{
    const QSavingFilesThread& t = *m_pSavingFilesThread;
    ExtendedMediumMessageDlg dialog(t.AllSaved() ? 2 : 3, this);
    QList<Paragraph> text{Paragraph{}};
    if (!t.Refusal().isEmpty()) {
        text << Paragraph{tr("No file was saved."), 13, true} << Paragraph{t.Refusal()}
             << Paragraph{tr("The files that were not saved stay marked.")};
    } else if (t.AllSaved()) {
        text << Paragraph{tr("Files are saved successfully."), 13, true}
             << Paragraph{tr("Saved: %1").arg(t.SavedFiles())};
    } else {
        const bool nothing = t.SavedFiles() == 0 && t.FailedFiles() == 0 && t.IncompleteFiles() == 0
                             && t.SkippedFiles() == 0 && t.GuessedFiles() == 0;
        const bool incompleteOnly = t.AllWritten() && t.GuessedFiles() == 0 && t.PartlyReadFolders() == 0;
        const QString heading = t.WasStopped()   ? tr("Saving stopped.")
                                : nothing        ? tr("No file was saved.")
                                : incompleteOnly ? tr("All files are saved, some of them incomplete.")
                                                 : tr("Not all files could be saved.");
        text << Paragraph{heading, 13, true} << Paragraph{tr("Saved: %1").arg(t.SavedFiles())}
             << Paragraph{tr("Failed: %1").arg(t.FailedFiles())}
             << Paragraph{tr("Saved incomplete (zeros for unreadable sectors): %1").arg(t.IncompleteFiles())}
             << Paragraph{tr("Skipped (name exists, .DS_Store or no saver): %1").arg(t.SkippedFiles())};
        if (t.GuessedFiles())
            text << Paragraph{tr("Written where their data was guessed to lie (check them): %1").arg(t.GuessedFiles())};
        if (t.PartlyReadFolders())
            text << Paragraph{tr("Folders the scan could read only in part (files in them may be missing): %1")
                                  .arg(t.PartlyReadFolders())};
        using Kind = QSavingFilesThread::NoteKind;
        const std::pair<Kind, QString> sections[] = {
            {Kind::NotSaved, tr("Not saved:")},
            {Kind::Incomplete, tr("Saved incomplete:")},
            {Kind::Guessed, tr("Written where their data was guessed to lie:")},
            {Kind::PartlyRead, tr("Folders the scan could read only in part:")}};
        for (const auto& [kind, title] : sections) {
            const QStringList notes = t.Notes(kind);
            if (!notes.isEmpty())
                text << Paragraph{title, 12, true};
            for (const QString& note : notes)
                text << Paragraph{note};
        }
        if (!t.AllWritten())
            text << Paragraph{tr("The files that were not saved stay marked.")};
    }
    SetParagraphs(dialog.ui.textEdit, text);
    RunModal(dialog);
}

void ScanResults::ResetMarksAfterSave()
{
    GlobalApp& app = App();
    for (ListCounters& live : m_LiveMarkedCounters)
        live = ListCounters();
    app.m_CurrentMarkedTotals = ListCounters();
    m_pBottomMessage->clear();
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(m_pLeftTree), m_pDeletedListTree, m_pFileListTree,
                              m_pFilteredListTree})
        UncheckAll(tree, 5);
    UncheckAll(m_pRightTree, 11);
    SetIconListCheckStates(0);
    if (auto* header = qobject_cast<CustomHeader*>(m_pRightTree->header()))
        header->CheckBox()->setCheckState(Qt::Unchecked);
    app.strMarkedStatusNormal.clear();
    app.strMarkedStatusFileList.clear();
    app.strMarkedStatusFiltered.clear();
    for (ListCounters& published : m_MarkedCounters) {
        published.bytes = 0;
        published.files = 0;
    }
    ShowMarkedStatus();
}
