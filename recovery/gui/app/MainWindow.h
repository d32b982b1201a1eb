// The program and its main window: start-up, chrome, menus, messages and the page switch.
#pragma once
#include "recovery/engine/app/GlobalApp.h"
#include "ui/FramelessWindow.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"
#include "ui_MainWin.h"

#include <QMainWindow>
#include <QString>

class CategorySwitch;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class RecoverAudiosSwitch;
class RecoverDocumentsSwitch;
class RecoverEmailsSwitch;
class RecoverEverythingSwitch;
class RecoverPhotosSwitch;
class RecoverVideosSwitch;

// The home window: the user picks the kinds of files to recover and goes on to
// the drive list. Its constructor also makes the program's application-wide
// scanners and windows. One instance lives until the process ends.
class MainWindow : public Frameless<QMainWindow>
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    static QString GetVerNo();
    static QString GetVerType();
    static QString GetUpdateStatus();
    static QString GetKnowledgebase();
    static QString GetGenerateTicket();
    static QString GetViewSupport();

    Ui_MainWin ui;

public slots:
    // Shown again when a window it opened goes back.
    void OnThisPage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void OnClose();
    void OnNextButtonClicked();
    void OnRecoverEverythingHandle();
    void OnRecoverEverythingAutoHandle();
    void OnRecoverDocumentsHandle();
    void OnRecoverDocumentsAutoHandle();
    void OnRecoverEmailsHandle();
    void OnRecoverEmailsAutoHandle();
    void OnRecoverVideosHandle();
    void OnRecoverVideosAutoHandle();
    void OnRecoverAudiosHandle();
    void OnRecoverAudiosAutoHandle();
    void OnRecoverPhotosHandle();
    void OnRecoverPhotosAutoHandle();
    void OnLoadScanWindow();
    void OnCreateImageWindow();
    void OnLoadImageWindow();
    void OnCreateBootableWindow();
    void OnAbout();
    void OnKnowledgeBase();
    void OnGenerateTicket();
    void OnViewSupport();
    void OnEmailSupport();
    void OpenHelp();
    void OpenMainHelp();

private:
    // What a category switch shows in one state; see kKinds in the source.
    struct SwitchKind {
        quint8 GlobalApp::*flag;
        const char* picture; // under :/images/WithText/, before "On.png"/"Off.png"
        const char* handle;  // under :/images/HomePage/, before "SliderOn.png"/"SliderOff.png"
        const char* base;    // under :/images/HomePage/
        int width;
        int height;
        int handleSize;
    };
    static const SwitchKind kEverything, kDocuments, kEmails, kVideos, kAudios, kPhotos;
    static bool AllCategoriesOn();

    void CreateTitleBar();
    void CreateHomePage();
    void CreateHelpActions();
    void CreateMenuBar();
    void CreateGlobalObjects();
    void DetectDefaultBrowser();
    void CreateEverythingSwitch();
    void CreateDocumentsSwitch();
    void CreateEmailsSwitch();
    void CreateVideosSwitch();
    void CreateAudiosSwitch();
    void CreatePhotosSwitch();
    void CreateTasksMenu();
    void CreateCentralFrame();
    void ConnectSignals();
    void DisableFocus();
    void ApplicationInfoSettings();
    void UpdateNextButtonState();

    void CreateSwitch(CategorySwitch* sw, QLabel* picture, QLabel* base, const SwitchKind& kind);
    static void ShowSwitchState(CategorySwitch* sw, QLabel* picture, const SwitchKind& kind, bool on);
    // A user's move of a category switch: Everything follows the categories.
    void OnCategoryMoved(CategorySwitch* sw, QLabel* picture, const SwitchKind& kind);
    // Sets a switch's picture, style, value and flag from where it came to rest.
    static bool ApplySwitchValue(CategorySwitch* sw, QLabel* picture, const SwitchKind& kind);
    void SaveGeometry(bool withState);
    void RestoreGeometry(QWidget* window);
    void SetWindowButtonIcons(const char* suffix);

    WindowChrome m_Chrome;
    QLabel* m_pPagePanel = nullptr;
    QLabel* m_pSelectLabel = nullptr;
    QLabel* m_pEverythingLabel = nullptr;
    QLabel* m_pEverythingBase = nullptr;
    QLabel* m_pLineLabel = nullptr;
    QLabel* m_pCustomizeLabel = nullptr;
    QLabel* m_pDocumentsLabel = nullptr;
    QLabel* m_pDocumentsBase = nullptr;
    QLabel* m_pEmailsLabel = nullptr;
    QLabel* m_pEmailsBase = nullptr;
    QLabel* m_pVideosLabel = nullptr;
    QLabel* m_pVideosBase = nullptr;
    QLabel* m_pAudioLabel = nullptr;
    QLabel* m_pAudioBase = nullptr;
    QLabel* m_pPhotosLabel = nullptr;
    QLabel* m_pPhotosBase = nullptr;
    QPushButton* m_pNextButton = nullptr;
    RecoverEverythingSwitch* m_pEverythingSwitch = nullptr;
    QLabel* m_pEverythingPicture = nullptr;
    RecoverDocumentsSwitch* m_pDocumentsSwitch = nullptr;
    QLabel* m_pDocumentsPicture = nullptr;
    RecoverEmailsSwitch* m_pEmailsSwitch = nullptr;
    QLabel* m_pEmailsPicture = nullptr;
    RecoverAudiosSwitch* m_pAudioSwitch = nullptr;
    QLabel* m_pAudioPicture = nullptr;
    RecoverVideosSwitch* m_pVideosSwitch = nullptr;
    QLabel* m_pVideosPicture = nullptr;
    RecoverPhotosSwitch* m_pPhotosSwitch = nullptr;
    QLabel* m_pPhotosPicture = nullptr;
    TasksActions m_Tasks;
    QAction* m_pCreateBootableAction = nullptr;
    QAction* m_pHelpTopicsAction = nullptr;
    QAction* m_pAboutAction = nullptr;
    QAction* m_pEmailSupportAction = nullptr;
    QAction* m_pViewSupportAction = nullptr;
    QAction* m_pSubmitEnquiryAction = nullptr;
    QAction* m_pKnowledgebaseAction = nullptr;
    QMenu* m_pHelpMenu = nullptr;
};
