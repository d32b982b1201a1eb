#include "repair/app/RebuildPage.h"

#include "common/DriveList.h"
#include "repair/app/EFSPasswordDlg.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/QCreateBootable.h"
#include "repair/app/ReplacePage.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "repair/app/ViewDetails.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/VolumeDetailsReader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMovie>
#include <QVBoxLayout>

#include <utility>

namespace mendora {

namespace {

QFont InstructionFont()
{
    return VolumePage::PageFont(25);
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

QString NotRepairableReason(const VolumeFlags& f)
{
    if (f.bReadOnly)
        return RebuildPage::tr("This volume's device is read-only: a repair could write nothing to it.");
    if (f.bDiskImage)
        return RebuildPage::tr("This volume lies on a disk image, which is not repaired. Attach the image "
                               "read-write as a disk to repair it.");
    if (f.bDiskFailing)
        return RebuildPage::tr("This volume's disk reports that it is failing: a repair could lose what is left "
                               "on it. Copy its data first.");
    if (f.bDiskSupported)
        return RebuildPage::tr("This volume is an encrypted-storage member, which is not repaired.");
    return RebuildPage::tr("This volume is a boot-support partition, which is not repaired.");
}

// The page's instruction over a greyed Repair: why, in a few words.
QString NotRepairableHeading(const VolumeFlags& f)
{
    if (f.bReadOnly)
        return RebuildPage::tr("<font color=#29CD41>This volume is </font><font color='white'>read-only: </font>"
                               "<font color=#29CD41>it cannot be repaired</font>");
    if (f.bDiskImage)
        return RebuildPage::tr("<font color=#29CD41>A volume on a </font><font color='white'>disk image </font>"
                               "<font color=#29CD41>is not repaired</font>");
    if (f.bDiskFailing)
        return RebuildPage::tr("<font color=#29CD41>This volume's disk is </font><font color='white'>failing: </font>"
                               "<font color=#29CD41>copy its data first</font>");
    if (f.bDiskSupported)
        return RebuildPage::tr("<font color=#29CD41>An </font><font color='white'>encrypted-storage </font>"
                               "<font color=#29CD41>member is not repaired</font>");
    return RebuildPage::tr("<font color=#29CD41>A </font><font color='white'>boot-support </font>"
                           "<font color=#29CD41>partition is not repaired</font>");
}

} // namespace

RebuildPage::RebuildPage(QWidget* parent) : VolumePage(kDriveDetailsOnButton, QSize(221, 111), parent)
{
    setupUi(this);
    StyleSheet();
    SetUpVolumeList({treeWidget, label_6, LoadingLabel, ProgressLabel, label_11, lbl_Desc});
    m_pCreateBootable = new QCreateBootable();
    m_pReplacePage = new ReplacePage(this);
    SetLayout();
    OnInit();
    ConnectSignals();
    StyleTree(QStringLiteral("gray"));
}

RebuildPage::~RebuildPage() = default;

QString RebuildPage::SelectInstruction() const
{
    return tr("<font color=#29CD41>Select a </font><font color='white'>volume </font>"
              "<font color=#29CD41>from the left panel that you wish to repair </font>");
}

void RebuildPage::StyleSheet()
{
    label_11->setFont(InstructionFont());
    label_11->setText(SelectInstruction());
    SetPalette();
}

void RebuildPage::SetLayout()
{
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
    // The instruction keeps the height of its text, in the middle, so that the
    // details card can be placed clear of it.
    for (QWidget* widget : std::initializer_list<QWidget*>{upLabel_2, upLabel, label_11, Rebuild_frame})
        messageColumn->addWidget(widget, 0, widget == label_11 ? Qt::AlignVCenter : Qt::Alignment());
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
    pageRow->addLayout(VolumeColumn());
    pageRow->addWidget(frame);

    label_4->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    for (QWidget* widget : std::initializer_list<QWidget*>{Rebuild_frame, upLabel_2, upLabel, m_pCreateBootable})
        widget->hide();
}

void RebuildPage::OnInit()
{
    m_pCancelDlg = std::make_unique<OnCancleClass>();
    for (QPushButton* button : {RebuildButton, CreateBootableDVD}) {
        button->setStyleSheet(ActionButtonStyle());
        button->setFixedSize(113, 32);
    }
    lbl_Desc->setFixedHeight(75);
    stopButton->setFixedSize(113, 32);
    stopButton->setStyleSheet(StopButtonStyle());
    stopButton->hide();
    RebuildButton->setEnabled(true);
    CreateBootableDVD->hide();
    label->hide();
    label_4->hide();
}

// One connection per row, in the order the page's signal table gives; the
// workflow and stop rows take their places among them. The rows of the list,
// the card, the pane and the drive reloads are made by SetUpVolumeList.
void RebuildPage::ConnectSignals()
{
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
    connect(m_pReplacePage, &ReplacePage::ChoiceGone, this, &RebuildPage::ForgetChoice);
    if (m_RebuildThread) {
        connect(m_RebuildThread, &RebuildThread::stopButtonClick, this, &RebuildPage::OnStopButton);
        connect(m_RebuildThread, &RebuildThread::VolumeAppearsToBeOK, this, &RebuildPage::OnVolumeAppearsToBeOK);
        connect(m_RebuildThread, &RebuildThread::NotVerifyOk, this, &RebuildPage::OnNotVerifyOk);
        connect(m_RebuildThread, &RebuildThread::NotRepaired, this, &RebuildPage::OnNotRepaired);
        connect(m_RebuildThread, &RebuildThread::NoVerdict, this, &RebuildPage::OnNoVerdict);
        connect(m_RebuildThread, &RebuildThread::CatalogTreeNotWritten, this, &RebuildPage::OnCatalogTreeNotWritten);
        connect(m_RebuildThread, &RebuildThread::HeaderCopyNotWritten, this, &RebuildPage::OnHeaderCopyNotWritten);
        connect(m_RebuildThread, &RebuildThread::VolumeNotAsChosen, this, &RebuildPage::OnVolumeNotAsChosen);
        connect(m_RebuildThread, &RebuildThread::SetPgrogessBar, this, &RebuildPage::OnProgressBar);
        connect(m_RebuildThread, &RebuildThread::SetValue, this, &RebuildPage::OnProgressBar_2);
        connect(m_RebuildThread, &RebuildThread::SetValue1, this, &RebuildPage::OnProgressBar_3);
        connect(m_RebuildThread, &RebuildThread::SetValue2, this, &RebuildPage::OnProgressBar_4);
        connect(m_RebuildThread, &RebuildThread::ShowIDLabel, this, &RebuildPage::OnShowIDLabel);
        connect(m_RebuildThread, &RebuildThread::HideIDLabel, this, &RebuildPage::OnHideIDLabel);
        connect(m_RebuildThread, &RebuildThread::ScanFileID, this, &RebuildPage::OnScanFileID);
        connect(m_RebuildThread, &RebuildThread::ColorChangeG2, this, &RebuildPage::SetColorGreen2);
        connect(m_RebuildThread, &RebuildThread::ColorChangeG3, this, &RebuildPage::SetColorGreen3);
        connect(m_RebuildThread, &RebuildThread::ColorChangeG4, this, &RebuildPage::SetColorGreen4);
        connect(m_RebuildThread, &RebuildThread::ReplacePageDlg, this, &RebuildPage::OnReplace);
        connect(m_RebuildThread, &QThread::finished, this, &RebuildPage::OnWorkerFinished);
    }
    connect(this, &RebuildPage::ONOnScanFileID, this, &RebuildPage::SetOnScanFileID);
    if (m_PermissionsThread) {
        connect(m_PermissionsThread, &PermissionsThread::SetValue2, this, &RebuildPage::OnProgressBar_4);
        connect(m_PermissionsThread, &PermissionsThread::ColorChangeG5, this, &RebuildPage::SetColorGreen5);
        connect(m_PermissionsThread, &PermissionsThread::ReplaceScanGIF, this, &RebuildPage::OnReplaceScanGIF);
        connect(m_PermissionsThread, &PermissionsThread::SetFinal, this, &RebuildPage::OnMaxProgressBar_4);
        connect(m_PermissionsThread, &QThread::finished, this, &RebuildPage::OnWorkerFinished);
    }
    connect(m_pCancelDlg->YesButton, &QPushButton::clicked, this, &RebuildPage::OnStopButtonClicked);
    connect(m_pCreateBootable->StopButton, &QPushButton::clicked, this, &RebuildPage::OnStopBootable);
    connect(m_pCreateBootable, &QCreateBootable::NoUSBFound, this, &RebuildPage::NoUSBFoundUpdate);
    connect(m_pCreateBootable->RetrieveBtn, &QPushButton::clicked, this, &RebuildPage::OnRefreshDriveList);
    connect(m_pCancelDlg->NoButton, &QPushButton::clicked, this, &RebuildPage::OnVolumeOk);
}

void RebuildPage::OnDriveSelection(quint32 id)
{
    if (m_pViewDetails->isVisible())
        return;
    for (QWidget* widget : std::initializer_list<QWidget*>{upLabel_2, upLabel, Rebuild_frame, m_pCreateBootable,
                                                           CreateBootableDVD})
        widget->hide();
    label_11->show();
    RebuildButton->show();
    // A row clicked while the list reloads is taken once it stands, and so is
    // a press on Repair meanwhile: the button answers, it is not greyed.
    RebuildButton->setEnabled(ListIsReloading());
    m_RepairOfferedId = 0;
    m_OfferedFor = 0;
    if (!TakeSelection(id))
        return;
    if (NeedsUnlock(m_Selected)) {
        // The passphrase question answers a press that waited for this volume.
        m_AskedPress = AskedPress::None;
        UnlockAndMount();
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
        ShowUnlockMessage(m_pCancelDlg.get(), QStringLiteral(":/images/Mark.png"),
                          tr("\nLogical Volume successfully unlocked."), tr("OK"));
        return;
    case UnlockStep::AlreadyUnlocked:
        ShowUnlockMessage(m_pCancelDlg.get(), information, tr("\nLogical Volume already unlocked."), tr("OK"));
        ReloadAfterUnlock();
        return;
    case UnlockStep::Failed:
        ShowUnlockMessage(m_pCancelDlg.get(), information,
                          tr("\nThe password entered is not matching. Logical Volume failed to unlock.."), tr("OK"));
        RebuildButton->setEnabled(false);
        CreateBootableDVD->setEnabled(false);
        return;
    }
}

void RebuildPage::ShowDetails(const VolumeDetails& details)
{
    if (!details.variant.heading && !details.variant.refresh)
        OfferRepair(DecideRepairOffer(details, CheckForBootFromDVD()), details.flags);
}

void RebuildPage::OnShowVolumeDeatils()
{
    RefreshDetails();
}

void RebuildPage::OfferRepair(RepairOffer offer, const VolumeFlags& flags)
{
    m_RepairOfferedId = offer == RepairOffer::Repair ? m_Selected.id : 0;
    m_OfferedFor = m_Selected.id;
    m_LastOffer = offer;
    m_LastFlags = flags;
    switch (offer) {
    case RepairOffer::Repair: {
        label_11->setFont(InstructionFont());
        label_11->setText(tr("<font color=#29CD41>Click </font><font color='white'>'Repair' </font>"
                             "<font color=#29CD41>button to start</font>"));
        lbl_Desc->setFont(PageFont(13));
        lbl_Desc->setText(tr("<font color='white'> Select the appropriate volume from the 'Volume List' and click "
                             "'Repair' button to check for file system errors. This option will repair and replace "
                             "the structure of the volume to create a new one.</font>"));
        lbl_Desc->setContentsMargins(15, 0, 0, 0);
        RebuildButton->show();
        RebuildButton->setEnabled(RepairOffered());
        RebuildButton->setToolTip(QString());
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
    case RepairOffer::NotRepairable: {
        // A greyed Repair always says why, and the instruction does not ask for it.
        const QString why = NotRepairableReason(flags);
        label_11->setFont(InstructionFont());
        label_11->setText(NotRepairableHeading(flags));
        RebuildButton->show();
        RebuildButton->setEnabled(false);
        RebuildButton->setToolTip(why);
        lbl_Desc->setFont(PageFont(13));
        lbl_Desc->setContentsMargins(15, 0, 0, 0);
        lbl_Desc->setText(QStringLiteral("<font color='white'> %1</font>").arg(why.toHtmlEscaped()));
        break;
    }
    }
    if (m_AskedPress != AskedPress::None)
        AnswerAskedPress(offer, flags);
}

// Repair or Next was pressed before the chosen volume's details came: they decide.
void RebuildPage::AnswerAskedPress(RepairOffer offer, const VolumeFlags& flags)
{
    const AskedPress press = std::exchange(m_AskedPress, AskedPress::None);
    const RepairOffer wanted = press == AskedPress::Repair ? RepairOffer::Repair : RepairOffer::BootableUsb;
    if (offer == wanted) {
        press == AskedPress::Repair ? OnRebuild() : OnCreateBootableDVD();
        return;
    }
    if (offer == RepairOffer::NotRepairable)
        m_pCancelDlg->ShowNotice(QLatin1Char('\n') + NotRepairableReason(flags));
    else if (offer == RepairOffer::BootableUsb)
        m_pCancelDlg->ShowNotice(tr("\nThe volume you chose is the one this system runs from: it is repaired from a "
                                    "bootable USB volume. Click 'Next' to make one."));
    else
        m_pCancelDlg->ShowNotice(tr("\nThe volume you chose is not the one this system runs from: it needs no "
                                    "bootable USB volume. Click 'Repair' to repair it."));
}

void RebuildPage::OnDetails()
{
    treeWidget->setEnabled(false);
    VolumePage::OnDetails();
}

// Repair or Next offered for the chosen volume stays usable: where disks come
// and go all the time a reload nearly always runs, and a press is held until
// the list stands, then answered on the choice as it stands. Else the
// instruction does not ask for a button that is greyed.
void RebuildPage::OnWidgetDisable()
{
    const bool offered = HasSelection() && m_RepairOfferedId == m_Selected.id && !m_pReplacePage->PassOpen();
    // Nor does a choice whose details are still to be read lose Repair (a row
    // clicked during this or an earlier report of the same reload too): they answer a press.
    const bool reading = ((HasSelection() && m_OfferedFor != m_Selected.id) || HasHeldChoice())
                      && !m_pReplacePage->PassOpen();
    BeginListReload();
    RebuildButton->setEnabled(offered || reading);
    RebuildButton->setToolTip(QString());
    m_pViewDetails->close();
    lbl_Desc->show();
    if (offered)
        return;
    label_11->setFont(InstructionFont());
    label_11->setText(tr("<font color=#29CD41>Refreshing the </font><font color='white'>volume list</font>"
                         "<font color=#29CD41>, please wait </font>"));
}

// A choice the reload kept is offered again as it was, or read again when its
// details had not come yet (their answer named the id the reload replaced).
void RebuildPage::OnLoadingDrive()
{
    m_pCreateBootable->hide();
    const quint32 before = SelectedId();
    const bool kept = EndListReload();
    treeWidget->show();
    if (const quint32 clicked = TakeHeldChoice()) {
        m_OfferedFor = 0;
        OnDriveSelection(clicked);
        return;
    }
    if (!kept) {
        m_OfferedFor = 0;
        ShowChoiceWanted();
        if (std::exchange(m_AskedPress, AskedPress::None) != AskedPress::None)
            SayNoChoice(QString(), tr("Select a volume that you wish to repair."));
        return;
    }
    if (m_OfferedFor == before) {
        WaitForSelection();
        m_OfferedFor = SelectedId();
        OfferRepair(m_LastOffer, m_LastFlags);
        return;
    }
    m_OfferedFor = 0;
    label_11->setText(SelectInstruction());
    OnDriveSelection(SelectedId());
}

void RebuildPage::ShowChoiceWanted()
{
    WaitForSelection();
    if (ReloadDroppedChoice()) {
        lbl_Desc->setFont(PageFont(13));
        lbl_Desc->setContentsMargins(15, 0, 0, 0);
        lbl_Desc->setText(QStringLiteral("<font color='white'> %1</font>").arg(GoneChoiceText().toHtmlEscaped()));
        RebuildButton->setToolTip(GoneChoiceText());
    }
}

void RebuildPage::ForgetChoice()
{
    VolumePage::ForgetChoice();
    m_RepairOfferedId = 0;
    m_OfferedFor = 0;
    ShowChoiceWanted();
}

bool RebuildPage::RepairOffered() const
{
    return ChoiceStands() && m_RepairOfferedId == m_Selected.id && !m_pReplacePage->PassOpen();
}

void RebuildPage::WaitForSelection()
{
    ButtonFrame->show();
    CreateBootableDVD->hide();
    stopButton->hide();
    RebuildButton->show();
    RebuildButton->setEnabled(false);
    RebuildButton->setToolTip(QString());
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

} // namespace mendora
