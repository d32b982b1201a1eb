// The preferences window and its panes.
#pragma once
#include "ui/FramelessWindow.h"

#include "ui_PreferencesMainWin.h"

#include <QDialog>

class AdvancePreference;
class FileListSettings;
class GeneralPreference;
class QCloseEvent;
class QFrame;
class QLabel;
class QPushButton;

// The preferences window: the general page, the file-type selection page and
// the advanced page, switched by three picture buttons; every way out applies
// the settings and hands the deep scan a new list of selected file types.
class QPreferencesMainWindow : public Frameless<QDialog>, public Ui_PreferencesMainWin
{
    Q_OBJECT

public:
    explicit QPreferencesMainWindow(QWidget* parent = nullptr);

    // Prepares the window for being shown from a main window: general page,
    // stored settings, add pages reset.
    void ShowGeneralPage();

    // The bottom buttons as the advanced page's tabs want them.
    void EnableSetFilterButton();
    void DisableSetFilterButton();
    void ShowAddHeaderButtons();
    void ShowCloseButtonOnly();
    void ShowSetFilterButtons();

    GeneralPreference* GeneralPage() const { return m_pGeneralPage; }
    FileListSettings* FileListPage() const { return m_pFileListPage; }
    AdvancePreference* AdvancedPage() const { return m_pAdvancedPage; }

public slots:
    void OnGeneralOptions();

private slots:
    void OnAdvancedOptions();
    void OnFileListOptions();
    void OnFinalSettingsClicked();
    void OnAddNewHeaderClicked();
    void OnSetFilterClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* BuildTitleStrip();
    QWidget* BuildButtonRow();
    void ShowPage(QPushButton* button, QLabel* frame, QWidget* page);
    // What every way out of the window does first.
    void ApplySettings();

    FileListSettings* m_pFileListPage = nullptr;
    QPushButton* m_pCloseButton = nullptr;
    QPushButton* m_pGeneralButton = nullptr;
    QPushButton* m_pFileListButton = nullptr;
    QPushButton* m_pAdvancedButton = nullptr;
    GeneralPreference* m_pGeneralPage = nullptr;
    AdvancePreference* m_pAdvancedPage = nullptr;
    QPushButton* m_pAddHeaderButton = nullptr;
    QPushButton* m_pSetFilterButton = nullptr;
    QFrame* m_pContainerFrame = nullptr;
    QLabel* m_pTitleStrip = nullptr;
};
