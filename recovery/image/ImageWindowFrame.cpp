#include "recovery/image/ImageWindowFrame.h"

#include "recovery/app/BusyOverlay.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/app/LabServiceDialogs.h"
#include "recovery/app/LinkOpener.h"
#include "recovery/app/MessageDialogs.h"
#include "recovery/app/ModalQuestion.h"
#include "recovery/app/PopupMenu.h"
#include "recovery/app/SlideSwitch.h"
#include "recovery/image/CreateImage.h"
#include "recovery/image/ImageCheck.h"
#include "recovery/image/LoadImageWindow.h"
#include "recovery/scanfile/LoadScanWindow.h"
#include "recovery/settings/QPreferencesMainWindow.h"
#include "recovery/settings/UpdatePreference.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTreeWidget>

ImageWindowFrame::ImageWindowFrame(QWidget* parent, bool listWindow)
    : Frameless<QMainWindow>(parent, kMainWindowCaption), m_bListWindow(listWindow)
{
    resize(960, 650);
    m_Chrome = SetUpChromedWindow(
        this, {[this] { showMinimized(); }, [this] { ToggleMaximized(this); }, [this] { close(); }});

    auto* settings = new QAction(tr("Settings..."), this);
    auto* update = new QAction(tr("Update..."), this);
    AttachMenu(m_Chrome.tools.preferences, this, {settings, nullptr, update});
    connect(settings, &QAction::triggered, this, &ImageWindowFrame::OnPreferencesWindow);
    connect(update, &QAction::triggered, this, &ImageWindowFrame::OnUpdateWindow);

    const QString texts[] = {tr("Save Scan"), tr("Load Scan"), tr("Create Image"), tr("Load Image")};
    for (int i = 0; i < 4; ++i)
        m_pToolsActions[i] = new QAction(texts[i], this);
    m_pToolsActions[0]->setEnabled(false);
    m_pToolsActions[2]->setEnabled(listWindow);
    m_pToolsActions[3]->setEnabled(!listWindow);
    AttachMenu(m_Chrome.tools.tasks, this,
               {m_pToolsActions[0], m_pToolsActions[1], nullptr, m_pToolsActions[2], m_pToolsActions[3]});
    connect(m_pToolsActions[1], &QAction::triggered, this, &ImageWindowFrame::OnLoadScanWindow);
    connect(m_pToolsActions[2], &QAction::triggered, this, &ImageWindowFrame::OnCreateImageWindow);
    connect(m_pToolsActions[3], &QAction::triggered, this, &ImageWindowFrame::OnLoadImageWindow);
    connect(m_Chrome.tools.lab, &QPushButton::clicked, this, &ImageWindowFrame::OnLabServices);
    connect(m_Chrome.tools.help, &QPushButton::clicked, this, &ImageWindowFrame::OpenHelp);

    for (QThreadLoad* t : {&m_ReloadForBack, &m_ReloadForCreateImage, &m_ReloadForResumeScan})
        connect(t, &QThreadLoad::OnRefreshing, this, &ImageWindowFrame::OnWidgetDisable);
    connect(&m_ReloadForBack, &QThreadLoad::OnLoading, this, [this] { OnReLoadingDrive(); });
    connect(&m_ReloadForCreateImage, &QThreadLoad::OnLoading, this, &ImageWindowFrame::OnLoadingDriveForCreateImage);
    connect(&m_ReloadForResumeScan, &QThreadLoad::OnLoading, this, &ImageWindowFrame::OnLoadingDriveForResumeScan);
}

void ImageWindowFrame::FinishFrame(QLabel* page, QTreeWidget* tree)
{
    SetCentralFrame(this, m_Chrome.strip, page);
    m_Busy.Attach(tree, tr("Refreshing list..."));
    for (QWidget* w : {static_cast<QWidget*>(m_Chrome.strip), static_cast<QWidget*>(page),
                       static_cast<QWidget*>(m_Chrome.tools.preferences), static_cast<QWidget*>(m_Chrome.tools.tasks),
                       static_cast<QWidget*>(m_Chrome.tools.help)})
        w->setFocusPolicy(Qt::NoFocus);
}

QAction* ImageWindowFrame::ToolsAction(int index) const
{
    return index >= 0 && index < 4 ? m_pToolsActions[index] : nullptr;
}

bool ImageWindowFrame::ReloadRunning() const
{
    return App().bDriveListLoading || m_ReloadForBack.isRunning() || m_ReloadForCreateImage.isRunning()
           || m_ReloadForResumeScan.isRunning();
}

void ImageWindowFrame::OnWidgetDisable()
{
    if (!isVisible())
        return;
    App().bDriveListLoading = 1;
    m_Chrome.tools.lab->setEnabled(true);
    m_Chrome.tools.help->setEnabled(true);
    for (QWidget* w : {m_Chrome.tools.preferences, m_Chrome.tools.tasks, m_Chrome.back, m_Chrome.forward})
        if (w)
            w->setEnabled(false);
    m_Busy.Start(this);
}

bool ImageWindowFrame::LeaveBusyState()
{
    if (!isVisible())
        return false;
    m_Busy.Stop();
    for (QWidget* w : {m_Chrome.tools.lab, m_Chrome.tools.preferences, m_Chrome.tools.tasks, m_Chrome.tools.help,
                       m_Chrome.back})
        if (w)
            w->setEnabled(true);
    if (m_Chrome.forward)
        m_Chrome.forward->setEnabled(false);
    App().bDriveListLoading = 0;
    return true;
}

void ImageWindowFrame::OnLabServices()
{
    LabServiceDlg dialog(this);
    RunModal(dialog);
}

void ImageWindowFrame::OpenHelp()
{
    OpenLink(HelpPageUrl(m_bListWindow ? QStringLiteral("Load_Image.htm") : QStringLiteral("Create_Image.htm")));
}

void ImageWindowFrame::OnPreferencesWindow()
{
    if (QPreferencesMainWindow* window = App().m_pPreferences) {
        window->ShowGeneralPage();
        window->show();
    }
}

void ImageWindowFrame::OnUpdateWindow()
{
    if (App().m_pUpdatePreference)
        App().m_pUpdatePreference->show();
}

void ImageWindowFrame::OnLoadScanWindow()
{
    if (m_bListWindow)
        m_ReloadForResumeScan.start(QThread::InheritPriority);
    else
        OpenLoadScan();
}

void ImageWindowFrame::OnCreateImageWindow()
{
    if (m_bListWindow)
        m_ReloadForCreateImage.start(QThread::InheritPriority);
    else
        OpenCreateImage();
}

void ImageWindowFrame::OnLoadingDriveForCreateImage()
{
    if (LeaveBusyState())
        OpenCreateImage();
}

void ImageWindowFrame::OnLoadingDriveForResumeScan()
{
    if (LeaveBusyState())
        OpenLoadScan();
}

void ImageWindowFrame::OpenLoadScan()
{
    auto* window = new LoadScanWindow(nullptr);
    HandOver(this, window, true);
    connect(window, &LoadScanWindow::OnGoBack, this, &ImageWindowFrame::OnThisPage);
}

void ImageWindowFrame::OpenCreateImage()
{
    CreateImage* window = App().m_pCreateImage;
    if (!window)
        return;
    window->ResetSelection();
    HandOver(this, window, true);
    window->FillDriveTree();
    connect(window, &CreateImage::OnGoBack, this, &ImageWindowFrame::OnThisPage, Qt::UniqueConnection);
}

void ImageWindowFrame::OnLoadImageWindow()
{
    auto* window = new LoadImageWindow(nullptr);
    window->ResetDeepScanSwitch();
    window->OnSetSliderImage();
    window->HideDeepScanHint();
    HandOver(this, window, true);
    connect(window, &LoadImageWindow::OnGoBack, this, &ImageWindowFrame::OnThisPage);
}

void ImageWindowFrame::OnThisPage()
{
    RestoreSharedGeometry(this);
    show();
}

void ImageWindowFrame::resizeEvent(QResizeEvent* event)
{
    Frameless<QMainWindow>::resizeEvent(event);
    SaveSharedGeometry(this, true);
}

void ImageWindowFrame::closeEvent(QCloseEvent* event)
{
    if (App().bBusy || (!m_bListWindow && ReloadRunning())) {
        event->ignore();
        return;
    }
    ExtendedMessageDlg question(1, this);
    SetParagraphs(question.ui.textEdit, {{}, {}, {tr("Do you want to close Corvane Bramkin Mac Data Recovery ?")}, {}});
    question.ui.ProceedButton->hide();
    question.ui.CancelButton->hide();
    if (AskQuestion(question) != QuestionAnswer::Yes) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::exit(0);
}

void ImageWindowFrame::OnSetSliderImage()
{
    if (m_pDeepScanPanel)
        m_pDeepScanPanel->ShowState();
}

void ImageWindowFrame::ResetDeepScanSwitch()
{
    if (m_pDeepScanPanel)
        m_pDeepScanPanel->Reset();
    App().bDeepScan = 0;
}

void ImageWindowFrame::HideDeepScanHint()
{
    if (m_pDeepScanPanel)
        m_pDeepScanPanel->hide();
}
