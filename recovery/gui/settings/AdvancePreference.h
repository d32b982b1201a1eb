#pragma once
#include "ui_AdvancePreferenceWdgt.h"

#include <QStringList>
#include <QWidget>

class AddHeaderAdvancedWdgt;
class ManuallyAddHeaderWdgt;
class QPreferencesMainWindow;
class QTableWidgetItem;

// The advanced page of the preferences: adding the user's own file types,
// editing average sizes and removing user types, and the saving filter.
class AdvancePreference : public QWidget
{
    Q_OBJECT

public:
    AdvancePreference(QPreferencesMainWindow* window, QWidget* parent);

    // The window's actions: add the entered type, apply the filter.
    bool AddHeader();
    void ApplySavingFilter();
    // Back to the learning page, emptied; the window calls it when it opens.
    void ResetAddHeader();
    // Called before each of the window's actions; nothing to do here.
    void Refresh() {}

    ManuallyAddHeaderWdgt* ManualPage() const { return m_pManualPage; }
    AddHeaderAdvancedWdgt* LearningPage() const { return m_pLearningPage; }

    Ui_AdvancePreferenceWdgt ui;

signals:
    void EditHeaderListSize(unsigned long sizeKB);

private slots:
    void OnTabWidgetClicked(int index);
    void OnShowKnowWidget();
    void OnShowDontKnowWidget();
    void OnItemSelectionChanged(QTableWidgetItem* item);
    void OnEditSize();
    void OnRemoveHeaderListEntry();
    void AppendSizeInHeader(unsigned long sizeKB);
    void AddFilterFileToList();
    void RemoveFilterFileFromList();
    void SetCmbToolTip(const QString& text);
    void OnRemoveFilterAdded();

private:
    void InitHeaderTabs();
    void InitFilterTab();
    void FillHeaderTable();
    bool UpdateHeaderSize();
    void LoadFilterList();
    void SetFilterControlsEnabled(bool enabled);
    void CloseSizeEditor();

    QPreferencesMainWindow* m_pWindow;
    ManuallyAddHeaderWdgt* m_pManualPage = nullptr;
    AddHeaderAdvancedWdgt* m_pLearningPage = nullptr;
    QStringList m_groupLabels;
    QStringList m_masks;
    quint32 m_nSelectedTypeId = 0;
    int m_nSelectedRow = -1;
};
