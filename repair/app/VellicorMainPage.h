#pragma once
#include "repair/app/CaptionDrag.h"
#include "ui/FramelessWindow.h"
#include "ui_MainPageDlg.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QTreeWidget;

namespace mendora {

class AboutDlg;
class InformationClass;
class LogReport;
class MainWindowWidgt;
class PermissionsPage;
class PreferencesDialog;
class RebuildPage;

// A task's page: its volume list, filled by the repair pages once they exist.
class TaskPage : public QFrame
{
    Q_OBJECT

public:
    explicit TaskPage(QWidget* parent = nullptr);

    QTreeWidget* treeWidget;
};

// The repair program's one main window: title bar, menus, and the start page or
// one task page at a time.
class VellicorMainPage : public Frameless<QMainWindow>
{
    Q_OBJECT

public:
    explicit VellicorMainPage(QWidget* parent = nullptr);
    ~VellicorMainPage() override;

    void OnInitialize() {}
    static void ApplicationInfoSettings();
    static QString GetVerNo();
    static QString GetVerType();
    static QString GetUpdateStatus();
    static QString GetKnowledgebase();
    static QString GetGenerateTicket();
    static QString GetViewSupport();
    static QString GetEmailSupport();

    MainWindowWidgt* m_pMainWidget = nullptr;
    RebuildPage* m_pRebuildPage = nullptr;
    PermissionsPage* m_pPermissionsPage = nullptr;
    InformationClass* m_pInfoDlg = nullptr;
    PreferencesDialog* m_pPreferences = nullptr;
    QPushButton* m_pBackButton = nullptr;
    QPushButton* m_pNextButton = nullptr;
    QPushButton* m_pHelpButton = nullptr;
    QPushButton* m_pUpdateButton = nullptr;
    QAction* m_pAboutAct = nullptr;
    QAction* m_pPreferencesAct = nullptr;
    QAction* m_pLogsAct = nullptr;
    QAction* m_pHelpAct = nullptr;
    QAction* m_pLicenseAct = nullptr;
    QAction* m_pEmailAct = nullptr;
    QAction* m_pSupportAct = nullptr;
    QAction* m_pEnquiryAct = nullptr;
    QAction* m_pKnowledgeAct = nullptr;

public slots:
    void OnEnabledButton();
    void OnDisabledButton();
    void OpenNextButtonClicked();
    void OnBack();
    void OnRebuildStart();
    void OnPermissionsStart();
    void OnJournalingStart();
    void ShowThisPage();
    void OnWindowClose();
    void OnClose();
    void OpenAboutProduct();
    void OnPreferences();
    void OnLogs();
    void OnLicenseAgreement();
    void OpenMainHelp();
    void OnEmailSupport();
    void OnViewSupport();
    void OnGenerateTicket();
    void OnKnowledgeBase();
    void OnMinimized();
    void OnMaximized();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateMenu();
    void CreateMenuBar();
    void CreateToolBar();
    void SetLayout();
    void ShowTaskPage(QWidget* page);
    void RepairPageNext();
    void OpenPermissionsPage(const QString& prompt, const QString& description);

    Ui_MainPageDlg ui;
    // The last about box and log window made: a new request replaces them.
    std::unique_ptr<AboutDlg> m_pAbout;
    std::unique_ptr<LogReport> m_pLogs;
    QLabel* m_pTitleBar = nullptr;
    QMenuBar* m_pMenuBar = nullptr;
};

} // namespace mendora
