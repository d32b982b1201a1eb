#include "recovery/results/ScanResults.h"

#include "recovery/results/MyLeftTreeWidget.h"

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

ScanResults::ScanResults(QWidget* parent)
    : QMainWindow(parent),
      m_pLeftTree(new MyLeftTreeWidget),
      m_pPhaseLabel(new QLabel),
      m_pStatusLabel(new QLabel),
      m_pClassicListButton(new QPushButton(tr("Classic List")))
{
    SetTreeView(this);
    m_pClassicListButton->setCheckable(true);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_pPhaseLabel);
    layout->addWidget(m_pStatusLabel);
    layout->addWidget(m_pClassicListButton);
    layout->addWidget(m_pLeftTree);
    setCentralWidget(page);
    connect(&m_TreeExpandThread, &QTreeExpandThread::SetExpandTree, this, &ScanResults::OnTreeItemExpand);
}

// A scan thread waits here for the GUI thread, which never waits for a scan thread.
template <typename Work>
void ScanResults::OnGuiThread(Work work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

QTreeWidgetItem* ScanResults::MakeTreeItem(QTreeWidgetItem* parent, const TreeItemDesc& desc)
{
    QTreeWidgetItem* item = nullptr;
    OnGuiThread([&] {
        static const QFont font(QStringLiteral("Helvetica Neue"), 13);
        item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pLeftTree);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setText(0, desc.text);
        if (desc.alignVCenter)
            item->setTextAlignment(0, Qt::AlignVCenter);
        item->setCheckState(0, Qt::Checked);
        if (!desc.icon.isEmpty())
            item->setIcon(0, QIcon(desc.icon));
        item->setSizeHint(0, QSize(22, 22));
        if (desc.root) {
            m_pLeftTree->setIconSize(QSize(16, 16));
            if (!desc.text.isEmpty())
                item->setToolTip(0, desc.text);
        }
        item->setText(1, QString::number(desc.id));
        item->setText(2, QString::number(desc.parentId));
        item->setText(5, QStringLiteral("1"));
        item->setText(8, QString::number(desc.fileSystemCode));
        for (int column = 0; column < desc.fontColumns; ++column)
            item->setFont(column, font);
        item->setForeground(0, QBrush(Qt::white));
        item->setExpanded(desc.root);
    });
    return item;
}

void ScanResults::SetTreeItemText(QTreeWidgetItem* item, const QString& text)
{
    OnGuiThread([&] { item->setText(0, text); });
}

void ScanResults::ShowTreeRoot(bool creatingTree)
{
    OnGuiThread([&] {
        m_pLeftTree->setColumnWidth(0, 690);
        m_pLeftTree->setColumnWidth(0, 700);
        if (creatingTree) {
            m_pPhaseLabel->setText(tr("Creating Tree"));
            SetRichStatusText(tr("Corvane Bramkin is listing all recoverable data for your preview."),
                              tr("Please wait."));
        }
        m_pClassicListButton->setChecked(true);
    });
}

void ScanResults::SetRichStatusText(const QString& first, const QString& second)
{
    m_pStatusLabel->setText(QStringLiteral("<p>%1</p><p>%2</p>").arg(first.toHtmlEscaped(), second.toHtmlEscaped()));
}

void ScanResults::RequestTreeExpand(quint32 folderId)
{
    m_TreeExpandThread.StartThread(folderId);
}

void ScanResults::RequestPreview(tagNTDIR* entry, int kind, const QString& name)
{
    emit PreviewRequested(entry, kind, name);
}

void ScanResults::ReportFolderProgress(quint32 folders)
{
    emit OnSetStatusMsg(true);
    emit SearchFoldersProgress(folders);
}

void ScanResults::OnTreeItemExpand(unsigned long id)
{
    QTreeWidgetItem* item = m_pLeftTree->FindItemById(id);
    if (!item)
        return;
    if (!item->isExpanded() || id == 1 || id == 2 || id == 5)
        item->setExpanded(true);
    m_pLeftTree->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void ScanResults::PrepareToShow()
{
}

void ScanResults::InitScanPage()
{
    ResetScanState();
}

void ScanResults::ResetScanState()
{
}

void ScanResults::StartQuickScan(int)
{
}

void ScanResults::StartDeepScan(int)
{
}
