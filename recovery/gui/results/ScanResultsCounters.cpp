#include "recovery/engine/app/GlobalApp.h"
#include "common/Drive.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

bool ScanResults::BelongsToSource(quint32 key, const tagNTDIR& entry, quint32 fileSystemCode)
{
    const GlobalApp& app = App();
    if (app.bOpticalSource)
        return true;
    // The root folder of the drive's own file system holds its entries whatever
    // code they carry.
    if (app.m_pCurrentDrive) {
        const quint8 fs = app.m_pCurrentDrive->bFileSystem;
        if ((key == 2 && fs <= 1) || (key == 1 && (fs == 2 || fs == 3 || fs == 6)) || (key == 5 && fs == 4))
            return true;
    }
    return entry.bFileSystemCode == fileSystemCode;
}

quint8* ScanResults::ListMark(tagNTDIR& entry, int mode)
{
    switch (mode) {
    case 1:
        return &entry.bCheckState;
    case 2:
        return &entry.bCheckStateFileList;
    case 3:
        return &entry.bCheckStateFiltered;
    default:
        return nullptr;
    }
}

void ScanResults::StoreListCounters(quint32 folders)
{
    GlobalApp& app = App();
    const int mode = app.bListMode;
    if (mode < 1 || mode > 3)
        return;
    ListCounters& live = m_LiveMarkedCounters[mode - 1];
    if (mode == 3)
        live = {m_dwFilteredFiles, folders, m_qwFilteredBytes};
    else
        live = {app.dwFileCount, folders, app.qwFoundSize};
    m_MarkedCounters[mode - 1].files = live.files;
    m_MarkedCounters[mode - 1].bytes = live.bytes;
    app.m_CurrentMarkedTotals = live;
}

QString ScanResults::CountedNoun(quint64 count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + tr(count == 1 ? one : many);
}

QString ScanResults::SummaryText(quint32 files, quint32 folders, quint64 bytes, bool lineBreak)
{
    return CountedNoun(files, QT_TR_NOOP("file found in"), QT_TR_NOOP("files found in")) + QLatin1Char(' ') +
           CountedNoun(folders, QT_TR_NOOP("folder"), QT_TR_NOOP("folders")) + QStringLiteral(". ") +
           (lineBreak ? QStringLiteral("<br>") : QString()) + FormatSizeText(bytes) + QLatin1Char(' ') +
           tr("of Data Recoverable.");
}

void ScanResults::ShowMarkedStatus()
{
    GlobalApp& app = App();
    const int mode = app.bListMode;
    QString* stored = mode == 1   ? &app.strMarkedStatusNormal
                      : mode == 2 ? &app.strMarkedStatusFileList
                      : mode == 3 ? &app.strMarkedStatusFiltered
                                  : nullptr;
    const ListCounters& marked = app.m_CurrentMarkedTotals;
    if (marked.bytes != 0 && marked.files != 0) {
        const QString text = tr("Marked ") + GlobalApp::GetSizeText(marked.bytes) + tr(" in") +
                             QStringLiteral(" %1 ").arg(marked.files) + tr("file(s)") + tr(" in") +
                             QStringLiteral(" %1 ").arg(marked.folders) + tr("folder(s)");
        m_pBottomMessage->setText(text);
        if (stored)
            *stored = text;
        return;
    }
    if (stored)
        stored->clear();
    if (!stored) {
        m_pBottomMessage->clear();
        return;
    }
    const bool filtered = mode == 3;
    m_pBottomMessage->setText(SummaryText(filtered ? m_dwFilteredFiles : quint32(app.dwFileCount),
                                          CountLeftTreeItems(),
                                          filtered ? m_qwFilteredBytes : quint64(app.qwFoundSize), true));
}

int ScanResults::CountLeftTreeItems() const
{
    int count = 0;
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it)
        ++count;
    return count;
}

void ScanResults::CopyTopLevelItems(const QTreeWidget* source, QTreeWidget* target)
{
    target->clear();
    for (int i = 0; i < source->topLevelItemCount(); ++i)
        target->addTopLevelItem(source->topLevelItem(i)->clone());
}

void ScanResults::CopyItemsToDeletedTree()
{
    CopyTopLevelItems(m_pLeftTree, m_pDeletedListTree);
}
