#include "repair/app/RebuildPage.h"

#include "common/DriveList.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/EFSPasswordDlg.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/QCreateBootable.h"
#include "repair/app/QWaitClass.h"
#include "repair/app/ReplacePage.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/VolumeDetailsReader.h"
#include "platform/ToolRunner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMovie>
#include <QVBoxLayout>

namespace mendora {

namespace {

const QString kButtonStyle = QStringLiteral(
    "QPushButton{min-height: 32px;min-width: 113px; border-image: url(:/images/img_RoundButtonPressed.png)}"
    "QPushButton:hover { border-image: url(:/images/img_RoundButtonPressed.png)}"
    "QPushButton:pressed { border-image: url(:/images/img_RoundButtonPressed.png);}"
    "QPushButton:disabled { border-image: url(:/images/Verify.png);}");
const QString kStopStyle = QStringLiteral(
    "QPushButton{min-height: 32px;min-width: 113px; border-image: url(:/images/Stop.png)}"
    "QPushButton:hover { border-image: url(:/images/Stop.png)}"
    "QPushButton:pressed { border-image: url(:/images/Stop.png);}"
    "QPushButton:disabled { border-image: url(:/images/Stop.png);}");
const QString kTreeScrollBar = QStringLiteral(
    "QScrollBar:vertical {border: none;background: gray;width: 7px;margin: 5px 0 5px 0;}"
    "QScrollBar::handle:vertical {background: #2D2D46;min-height: 5px;}"
    "QScrollBar::add-line:vertical {background: none;height: 5px;subcontrol-position: bottom;"
    "subcontrol-origin: margin;}"
    "QScrollBar::sub-line:vertical {background: none;height: 5px;subcontrol-position: top left;"
    "subcontrol-origin: margin; position: absolute;}");

QFont InstructionFont()
{
    QFont font(QStringLiteral("Helvetica Neue"), 25);
    font.setWeight(QFont::Normal);
    return font;
}

QLabel* Filler(int fixedHeight = -1)
{
    auto* label = new QLabel();
    if (fixedHeight >= 0)
        label->setFixedHeight(fixedHeight);
    return label;
}

template <class Layout>
Layout* Tight(Layout* layout)
{
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

RebuildPage::RebuildPage(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    StyleSheet();
    m_pVolumeList = new VolumeListPanel(treeWidget, CheckForBootFromDVD(), this);
    m_pWaitWin = pWaitClass;
    ShowVolume();
    m_pReader = new VolumeDetailsReader(this);
    connect(m_pReader, &VolumeDetailsReader::DetailsRead, this, &RebuildPage::OnDetailsRead);
    m_pViewDetails = new ViewDetails(this);
    m_pViewDetails->hide();
    m_pCreateBootable = new QCreateBootable();
    m_pReplacePage = new ReplacePage(this);
    LoadingLabel->hide();
    ProgressLabel->hide();
    SetLayout();
    OnInit();
    ConnectSignals();
    treeWidget->setStyleSheet(kTreeScrollBar);
}

RebuildPage::~RebuildPage() = default;

// While a reload runs the list is not read: the reload's end fills it.
void RebuildPage::ShowVolume()
{
    if (ListIsReloading())
        return;
    m_Selected = VolumeDetailsQuery();
    m_pVolumeList->ShowVolume();
}

QString RebuildPage::SelectInstruction() const
{
    return tr("<font color=#29CD41>Select a </font><font color='white'>volume </font>"
              "<font color=#29CD41>from the left panel that you wish to repair </font>");
}

bool RebuildPage::ListIsReloading() const
{
    return m_pWaitWin && m_pWaitWin->IsLoading();
}

void RebuildPage::StyleSheet()
{
    label_11->setFont(InstructionFont());
    label_11->setText(SelectInstruction());
    SetPalette();
}

void RebuildPage::SetPalette()
{
    QPalette colours = palette();
    const QColor light(235, 235, 235);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setBrush(group, QPalette::Base, light);
        colours.setBrush(group, QPalette::Window, light);
        colours.setColor(group, QPalette::AlternateBase, QColor(4, 4, 4));
        colours.setColor(group, QPalette::Highlight, light);
    }
    setPalette(colours);
}

void RebuildPage::SetLayout()
{
    auto* overlay = Tight(new QVBoxLayout(treeWidget));
    overlay->setContentsMargins(0, 200, 0, 200);
    overlay->addWidget(ProgressLabel);
    overlay->addWidget(LoadingLabel);

    auto* volumeColumn = Tight(new QVBoxLayout());
    auto* captionRow = Tight(new QHBoxLayout());
    captionRow->addWidget(label_6);
    auto* treeRow = Tight(new QHBoxLayout());
    treeRow->addWidget(treeWidget);
    volumeColumn->addLayout(captionRow);
    volumeColumn->addLayout(treeRow);

    auto* buttonRow = Tight(new QHBoxLayout(ButtonFrame));
    buttonRow->setContentsMargins(0, 0, 25, 25);
    buttonRow->addWidget(Filler(), 1);
    buttonRow->addWidget(CreateBootableDVD);
    buttonRow->addWidget(stopButton);
    buttonRow->addWidget(RebuildButton);

    auto* statusGrid = Tight(new QGridLayout());
    const QList<QPair<QLabel*, QLabel*>> statusRows = {
        {label_5, MainErrors}, {label_7, MainErrors_2}, {label_8, MainErrors_3}, {label_10, MainErrors_5}};
    for (int row = 0; row < statusRows.size(); ++row) {
        statusGrid->addWidget(statusRows[row].first, row, 0, Qt::AlignLeft);
        statusGrid->addWidget(statusRows[row].second, row, 1, Qt::AlignLeft);
    }
    statusGrid->addWidget(label, 7, 0, Qt::AlignLeft);
    statusGrid->addWidget(label_4, 7, 1, Qt::AlignLeft);
    auto* statusColumn = Tight(new QVBoxLayout());
    statusColumn->addWidget(Filler(), 1);
    statusColumn->addWidget(Filler(75));
    statusColumn->addWidget(Status_label);
    statusColumn->addLayout(statusGrid);
    statusColumn->addWidget(Filler(75));
    statusColumn->addWidget(Filler(), 1);
    auto* animationColumn = Tight(new QVBoxLayout());
    animationColumn->addWidget(Filler(), 1);
    animationColumn->addWidget(lbl_VolumeScan);
    animationColumn->addWidget(phase_label);
    animationColumn->addWidget(phase_label_2);
    animationColumn->addWidget(Filler(), 1);
    auto* frameGrid = Tight(new QGridLayout(Rebuild_frame));
    frameGrid->addLayout(animationColumn, 0, 0, Qt::AlignLeft);
    frameGrid->addLayout(statusColumn, 0, 1, Qt::AlignLeft);

    auto* messageColumn = Tight(new QVBoxLayout());
    for (QWidget* widget : std::initializer_list<QWidget*>{upLabel_2, upLabel, label_11, Rebuild_frame})
        messageColumn->addWidget(widget);
    auto* centreRow = Tight(new QHBoxLayout());
    centreRow->addWidget(Filler());
    centreRow->addLayout(messageColumn);
    centreRow->addWidget(Filler());
    auto* rightPane = Tight(new QVBoxLayout(frame));
    rightPane->addWidget(m_pCreateBootable);
    rightPane->addLayout(centreRow);
    rightPane->addWidget(ButtonFrame);
    rightPane->addWidget(lineLabel);
    rightPane->addWidget(lbl_Desc);

    auto* pageRow = Tight(new QHBoxLayout(this));
    pageRow->addLayout(volumeColumn);
    pageRow->addWidget(frame);

    label_4->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    for (QWidget* widget : std::initializer_list<QWidget*>{Rebuild_frame, upLabel_2, upLabel, m_pCreateBootable})
        widget->hide();
}

void RebuildPage::OnInit()
{
    m_pCancelDlg = std::make_unique<OnCancleClass>();
    m_pDetailButton = new DetailButtonClass(this);
    m_pDetailButton->hide();
    for (QPushButton* button : {RebuildButton, CreateBootableDVD}) {
        button->setStyleSheet(kButtonStyle);
        button->setFixedSize(113, 32);
    }
    lbl_Desc->setFixedHeight(75);
    stopButton->setFixedSize(113, 32);
    stopButton->setStyleSheet(kStopStyle);
    stopButton->hide();
    RebuildButton->setEnabled(true);
    CreateBootableDVD->hide();
    treeWidget->setHeaderHidden(true);
    label->hide();
    label_4->hide();
}

// One connection per row, in the order the page's signal table gives; the
// workflow and stop rows take their places among them.
void RebuildPage::ConnectSignals()
{
    connect(m_pViewDetails->btn_Close, &QPushButton::clicked, this, &RebuildPage::CloseWindow);
    connect(m_pDetailButton->DetailsButton, &QPushButton::clicked, this, &RebuildPage::OnDetails);
    connect(m_pVolumeList, &VolumeListPanel::VolumeSelected, this, &RebuildPage::OnDriveSelection);
    connect(RebuildButton, &QPushButton::clicked, this, &RebuildPage::OnRebuild);
    connect(CreateBootableDVD, &QPushButton::clicked, this, &RebuildPage::OnCreateBootableDVD);
    connect(stopButton, &QPushButton::clicked, this, &RebuildPage::OnStop);
    if (m_RebuildThread) {
        connect(m_RebuildThread, &RebuildThread::VolumeAppearsOK, this, &RebuildPage::VolumeOK);
        connect(m_RebuildThread, &RebuildThread::MainInitialSetting, this, &RebuildPage::OnInitialSetting);
    }
    connect(m_pReplacePage, &ReplacePage::InitialSetting, this, &RebuildPage::OnInitialSetting);
    connect(m_pReplacePage->CompleteDialog(), &RebuildResultDialog::InitialSetting, this,
            &RebuildPage::OnShowMsgSuccessful);
    connect(m_pReplacePage->FailedDialog(), &RebuildResultDialog::InitialSetting, this,
            &RebuildPage::OnShowMsgFailed);
    connect(m_pReplacePage, &ReplacePage::VolumeScanGIF, this, &RebuildPage::OnVolumeScanGIF);
    connect(m_pReplacePage, &ReplacePage::RebuilFocus, this, &RebuildPage::OnRebuilFocus);
    connect(m_pReplacePage, &ReplacePage::StopButtonDisabled, this, &RebuildPage::OnStopButtonDisabled);
    if (m_RebuildThread) {
        connect(m_RebuildThread, &RebuildThread::stopButtonClick, this, &RebuildPage::OnStopButton);
        connect(m_RebuildThread, &RebuildThread::VolumeAppearsToBeOK, this, &RebuildPage::OnVolumeAppearsToBeOK);
        connect(m_RebuildThread, &RebuildThread::NotVerifyOk, this, &RebuildPage::OnNotVerifyOk);
        connect(m_RebuildThread, &RebuildThread::NotRepaired, this, &RebuildPage::OnNotRepaired);
        connect(m_RebuildThread, &RebuildThread::NoVerdict, this, &RebuildPage::OnNoVerdict);
        connect(m_RebuildThread, &RebuildThread::CatalogTreeNotWritten, this, &RebuildPage::OnCatalogTreeNotWritten);
        connect(m_RebuildThread, &RebuildThread::SetPgrogessBar, this, &RebuildPage::OnProgressBar);
        connect(m_RebuildThread, &RebuildThread::SetValue, this, &RebuildPage::OnProgressBar_2);
        connect(m_RebuildThread, &RebuildThread::SetValue1, this, &RebuildPage::OnProgressBar_3);
        connect(m_RebuildThread, &RebuildThread::SetValue2, this, &RebuildPage::OnProgressBar_4);
        connect(m_RebuildThread, &RebuildThread::HideIDLabel, this, &RebuildPage::OnHideIDLabel);
        connect(m_RebuildThread, &RebuildThread::ColorChangeG2, this, &RebuildPage::SetColorGreen2);
        connect(m_RebuildThread, &RebuildThread::ColorChangeG3, this, &RebuildPage::SetColorGreen3);
        connect(m_RebuildThread, &RebuildThread::ColorChangeG4, this, &RebuildPage::SetColorGreen4);
        connect(m_RebuildThread, &RebuildThread::ReplacePageDlg, this, &RebuildPage::OnReplace);
        connect(m_RebuildThread, &QThread::finished, this, &RebuildPage::OnWorkerFinished);
    }
    if (m_PermissionsThread) {
        connect(m_PermissionsThread, &PermissionsThread::SetValue2, this, &RebuildPage::OnProgressBar_4);
        connect(m_PermissionsThread, &PermissionsThread::ColorChangeG5, this, &RebuildPage::SetColorGreen5);
        connect(m_PermissionsThread, &PermissionsThread::ReplaceScanGIF, this, &RebuildPage::OnReplaceScanGIF);
        connect(m_PermissionsThread, &PermissionsThread::SetFinal, this, &RebuildPage::OnMaxProgressBar_4);
        connect(m_PermissionsThread, &QThread::finished, this, &RebuildPage::OnWorkerFinished);
    }
    if (m_pWaitWin) {
        connect(m_pWaitWin, &QWaitClass::WidgetDisable, this, &RebuildPage::OnWidgetDisable);
        connect(m_pWaitWin, &QWaitClass::IntimateToRefreshDrives, this, &RebuildPage::OnLoadingDrive);
    }
    connect(m_pCancelDlg->YesButton, &QPushButton::clicked, this, &RebuildPage::OnStopButtonClicked);
    connect(m_pCreateBootable->StopButton, &QPushButton::clicked, this, &RebuildPage::OnStopBootable);
    connect(m_pCreateBootable, &QCreateBootable::NoUSBFound, this, &RebuildPage::NoUSBFoundUpdate);
    connect(m_pCreateBootable->RetrieveBtn, &QPushButton::clicked, this, &RebuildPage::OnRefreshDriveList);
    connect(m_pCancelDlg->NoButton, &QPushButton::clicked, this, &RebuildPage::OnVolumeOk);
    connect(m_pVolumeList, &VolumeListPanel::DetailButtonClicked, this, &RebuildPage::OpenDetailDialog);
}

// Keeps a copy of the chosen volume's id and device name, never a pointer into
// the list, and offers nothing until its details have been read.
void RebuildPage::OnDriveSelection(quint32 id)
{
    if (m_pViewDetails->isVisible())
        return;
    for (QWidget* widget : std::initializer_list<QWidget*>{upLabel_2, upLabel, Rebuild_frame, m_pDetailButton,
                                                           m_pCreateBootable, CreateBootableDVD})
        widget->hide();
    label_11->show();
    RebuildButton->show();
    RebuildButton->setEnabled(false);
    m_Selected = VolumeDetailsQuery();
    m_pCardButton = nullptr;
    m_DetailsText.clear();
    // A reload holding the list is about to empty the tree: the click is stale.
    if (ListIsReloading() || !FindVolumeQuery(id, &m_Selected)) {
        m_Selected = VolumeDetailsQuery();
        return;
    }
    if (NeedsUnlock(m_Selected)) {
        const QString node = QStringLiteral("/dev/") + QString::fromLatin1(m_Selected.bsdName);
        UnlockEFSDrive(m_Selected.logicalVolume);
        // The mount's outcome is not examined: a new selection reads the volume again.
        StartToolDetached(QStringLiteral("diskutil"), {QStringLiteral("mount"), node});
        treeWidget->setEnabled(true);
        return;
    }
    m_pReader->Read(m_Selected, kDriveDetails);
}

void RebuildPage::UnlockEFSDrive(const QString& logicalVolume)
{
    const QString information = QStringLiteral(":/images/img_InformationIcon.png");
    switch (RunUnlockStep(logicalVolume)) {
    case UnlockStep::Closed:
        return;
    case UnlockStep::Cancelled:
        RebuildButton->setEnabled(false);
        CreateBootableDVD->setEnabled(false);
        return;
    case UnlockStep::Unlocked:
        ShowUnlockMessage(QStringLiteral(":/images/Mark.png"), tr("\nLogical Volume successfully unlocked."));
        return;
    case UnlockStep::AlreadyUnlocked:
        ShowUnlockMessage(information, tr("\nLogical Volume already unlocked."));
        // A reload that began while the passphrase was asked for refills the list itself.
        if (!ListIsReloading())
            OnLoadingDrive();
        return;
    case UnlockStep::Failed:
        ShowUnlockMessage(information,
                          tr("\nThe password entered is not matching. Logical Volume failed to unlock.."));
        RebuildButton->setEnabled(false);
        CreateBootableDVD->setEnabled(false);
        return;
    }
}

// Shown without waiting: the selection goes on with the mount.
void RebuildPage::ShowUnlockMessage(const QString& icon, const QString& text)
{
    m_pCancelDlg->label_2->setPixmap(QPixmap(icon));
    m_pCancelDlg->Info_lbl->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    m_pCancelDlg->Info_lbl->setText(text);
    m_pCancelDlg->NoButton->setText(tr("OK"));
    m_pCancelDlg->YesButton->hide();
    m_pCancelDlg->show();
}

// Answers about an earlier selection, or about a volume a reload has since
// removed or renumbered, are dropped.
void RebuildPage::OnDetailsRead(const VolumeDetails& details)
{
    if (m_Selected.id == 0 || details.query.id != m_Selected.id || details.query.bsdName != m_Selected.bsdName)
        return;
    if (ListIsReloading() || !IsStillListed(details.query))
        return;
    m_DetailsText = details.report;
    if (details.variant.heading) {
        if (m_pCardButton)
            m_pDetailButton->ShowSummary(details.text, QSize(221, 111), m_pVolumeList->RowTop(m_pCardButton));
        return;
    }
    OfferRepair(DecideRepairOffer(details, CheckForBootFromDVD()));
}

void RebuildPage::OfferRepair(RepairOffer offer)
{
    switch (offer) {
    case RepairOffer::Repair: {
        label_11->setFont(InstructionFont());
        label_11->setText(tr("<font color=#29CD41>Click </font><font color='white'>'Repair' </font>"
                             "<font color=#29CD41>button to start</font>"));
        QFont font(QStringLiteral("Helvetica Neue"), 13);
        font.setWeight(QFont::Normal);
        lbl_Desc->setFont(font);
        lbl_Desc->setText(tr("<font color='white'> Select the appropriate volume from the 'Volume List' and click "
                             "'Repair' button to check for file system errors. This option will repair and replace "
                             "the structure of the volume to create a new one.</font>"));
        lbl_Desc->setContentsMargins(15, 0, 0, 0);
        RebuildButton->show();
        RebuildButton->setEnabled(true);
        break;
    }
    case RepairOffer::BootableUsb:
        lbl_Desc->clear();
        label_11->setFont(InstructionFont());
        label_11->setText(tr("<font color=#29CD41>Click </font><font color='white'>'Next' </font>"
                             "<font color=#29CD41>to select bootable USB</font>"));
        SetPalette();
        upLabel->show();
        RebuildButton->hide();
        CreateBootableDVD->show();
        CreateBootableDVD->setEnabled(true);
        break;
    case RepairOffer::NotRepairable:
        RebuildButton->show();
        RebuildButton->setEnabled(false);
        break;
    }
}

void RebuildPage::OpenDetailDialog(QPushButton* button)
{
    if (!m_pDetailButton->OpensOnPress(button, m_Selected.id))
        return;
    m_pCardButton = button;
    m_pReader->Read(m_Selected, kDriveDetailsOnButton);
}

void RebuildPage::OnDetails()
{
    treeWidget->setEnabled(false);
    m_pDetailButton->hide();
    m_pViewDetails->ShowOutput(m_DetailsText);
}

void RebuildPage::CloseWindow()
{
    treeWidget->setEnabled(true);
    m_pViewDetails->close();
}

void RebuildPage::OnWidgetDisable()
{
    m_pVolumeList->Clear();
    for (QPushButton* button : {CreateBootableDVD, RebuildButton}) {
        button->setEnabled(false);
        button->setToolTip(QString());
    }
    m_pViewDetails->close();
    LoadingLabel->show();
    ProgressLabel->show();
    lbl_Desc->show();
    QFont font(QStringLiteral("Helvetica Neue"), 12);
    font.setBold(true);
    LoadingLabel->setFont(font);
    LoadingLabel->setText(tr("Refreshing Drive List.."));
    PlayMovie(ProgressLabel, QStringLiteral(":/images/img_Scan.gif"));
}

void RebuildPage::OnLoadingDrive()
{
    // The builder closes: the list it had locked is the user's again.
    if (!m_pCreateBootable->isHidden())
        treeWidget->setEnabled(true);
    m_pCreateBootable->hide();
    m_Selected = VolumeDetailsQuery();
    m_pVolumeList->ShowVolume();
    LoadingLabel->hide();
    if (m_pVolumeScanMovie)
        m_pVolumeScanMovie->stop();
    ProgressLabel->clear();
    ProgressLabel->hide();
    treeWidget->show();
    WaitForSelection();
}

void RebuildPage::WaitForSelection()
{
    ButtonFrame->show();
    CreateBootableDVD->hide();
    stopButton->hide();
    RebuildButton->show();
    RebuildButton->setEnabled(false);
    upLabel->hide();
    lbl_Desc->clear();
    label_11->setFont(InstructionFont());
    label_11->setText(SelectInstruction());
    label_11->show();
}

void RebuildPage::PlayMovie(QLabel* target, const QString& file)
{
    delete m_pVolumeScanMovie;
    m_pVolumeScanMovie = new QMovie(file, QByteArray(), this);
    target->setMovie(m_pVolumeScanMovie);
    m_pVolumeScanMovie->start();
}

// Escape goes on to the main window, which ignores it too: it never closes the page.
void RebuildPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void RebuildPage::resizeEvent(QResizeEvent*)
{
    GeometryStore().setValue(QStringLiteral("geometry"), saveGeometry());
    m_bMax = windowState() == Qt::WindowMaximized;
}

} // namespace mendora
