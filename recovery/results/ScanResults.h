#pragma once
#include "recovery/results/QFilterThread.h"
#include "recovery/results/QTreeExpandThread.h"
#include "recovery/results/ResultStore.h"
#include "recovery/results/ResultTreeView.h"

#include <QMainWindow>

class MyLeftTreeWidget;
class QLabel;
class QPushButton;

// The scan results window, as far as the folder tree goes: it owns the result
// store that the scanners add to and makes the folder items the store asks for.
class ScanResults : public QMainWindow, public ResultStore, private ResultTreeView
{
    Q_OBJECT

public:
    explicit ScanResults(QWidget* parent = nullptr);

    MyLeftTreeWidget* FolderTree() const { return m_pLeftTree; }

    // Called on the window being replaced; nothing to do yet.
    void PrepareToShow();
    // Readies the scan page of a new window before its scan starts.
    void InitScanPage();
    void ResetScanState();
    // The argument is what the opening window passes (0).
    void StartQuickScan(int unused = 0);
    void StartDeepScan(int unused = 0);

signals:
    void OnGoBack();
    void OnSetStatusMsg(bool show);
    void SearchFoldersProgress(unsigned long folders);
    // The found picture the preview thread should show while the scan runs.
    void PreviewRequested(tagNTDIR* entry, int kind, const QString& name);

public slots:
    void OnTreeItemExpand(unsigned long id);

private:
    QTreeWidgetItem* MakeTreeItem(QTreeWidgetItem* parent, const TreeItemDesc& desc) override;
    void SetTreeItemText(QTreeWidgetItem* item, const QString& text) override;
    void ShowTreeRoot(bool creatingTree) override;
    void RequestTreeExpand(quint32 folderId) override;
    void RequestPreview(tagNTDIR* entry, int kind, const QString& name) override;
    void ReportFolderProgress(quint32 folders) override;

    template <typename Work>
    void OnGuiThread(Work work);
    void SetRichStatusText(const QString& first, const QString& second);

    MyLeftTreeWidget* m_pLeftTree;
    QLabel* m_pPhaseLabel;
    QLabel* m_pStatusLabel;
    QPushButton* m_pClassicListButton;
    QTreeExpandThread m_TreeExpandThread;
    QFilterThread m_FilterThread;
};
