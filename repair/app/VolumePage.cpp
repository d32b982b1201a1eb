#include "repair/app/VolumePage.h"

#include "common/DeviceNodeText.h"
#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "common/RepairDeviceList.h"
#include "common/SourceIdentity.h"
#include "platform/BlockDevices.h"
#include "platform/ToolRunner.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/EFSPasswordDlg.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/QWaitClass.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/app/VolumeRows.h"
#include "repair/engine/VolumeDetailsReader.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QMutexLocker>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace mendora {

namespace {

constexpr int kCardLeft = 241;    // right of the volume list
constexpr int kCardMargin = 8;

} // namespace

VolumePage::VolumePage(const DetailsVariant& cardVariant, QSize cardLabelSize, QWidget* parent)
    : QDialog(parent), m_CardVariant(cardVariant), m_CardLabelSize(cardLabelSize), m_pWaitWin(pWaitClass)
{
}

// The card before the pane, both after the form's widgets, so that they lie above them.
void VolumePage::SetUpVolumeList(const ListWidgets& widgets)
{
    m_List = widgets;
    m_pVolumeList = new VolumeListPanel(m_List.tree, CheckForBootFromDVD(), this);
    m_pReader = new VolumeDetailsReader(this);
    m_pDetailButton = new DetailButtonClass(this);
    m_pDetailButton->hide();
    m_pViewDetails = new ViewDetails(this);
    m_pViewDetails->hide();
    // While the pane is open a click on the list does nothing at all.
    m_pVolumeList->SetPane(m_pViewDetails);
    m_List.loading->hide();
    m_List.progress->hide();
    // The reload's text lies over rows that take clicks meanwhile.
    m_List.loading->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_List.progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_List.tree->setHeaderHidden(true);
    GetDriveIcon();
    ShowVolume();

    if (m_pWaitWin) {
        connect(m_pWaitWin, &QWaitClass::WidgetDisable, this, &VolumePage::OnWidgetDisable);
        connect(m_pWaitWin, &QWaitClass::IntimateToRefreshDrives, this, &VolumePage::OnLoadingDrive);
    }
    connect(m_pVolumeList, &VolumeListPanel::VolumeSelected, this, &VolumePage::OnDriveSelection);
    connect(m_pVolumeList, &VolumeListPanel::DetailButtonClicked, this, &VolumePage::OpenDetailDialog);
    connect(m_pReader, &VolumeDetailsReader::DetailsRead, this, &VolumePage::OnDetailsRead);
    connect(m_pDetailButton->DetailsButton, &QPushButton::clicked, this, &VolumePage::OnDetails);
    connect(m_pViewDetails->btn_Close, &QPushButton::clicked, this, &VolumePage::CloseWindow);
}

QVBoxLayout* VolumePage::VolumeColumn() const
{
    auto* overlay = new QVBoxLayout(m_List.tree);
    overlay->setSpacing(0);
    overlay->setContentsMargins(0, 200, 0, 200);
    overlay->addWidget(m_List.progress);
    overlay->addWidget(m_List.loading);

    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_List.caption);
    column->addWidget(m_List.tree);
    return column;
}

void VolumePage::SetPalette()
{
    QPalette colours = palette();
    const QColor light(235, 235, 235);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setBrush(group, QPalette::Base, light);
        colours.setBrush(group, QPalette::Window, light);
        colours.setBrush(group, QPalette::AlternateBase, QColor(4, 4, 4));
        colours.setBrush(group, QPalette::Highlight, light);
    }
    setPalette(colours);
}

void VolumePage::StyleTree(const QString& trackBackground)
{
    m_List.tree->setStyleSheet(
        QStringLiteral("QScrollBar:vertical {border: none;background: %1;width: 7px;margin: 5px 0 5px 0;}"
                       "QScrollBar::handle:vertical {background: #2D2D46;min-height: 5px;}"
                       "QScrollBar::add-line:vertical {background: none;height: 5px;subcontrol-position: bottom;"
                       "subcontrol-origin: margin;}"
                       "QScrollBar::sub-line:vertical {background: none;height: 5px;subcontrol-position: top left;"
                       "subcontrol-origin: margin; position: absolute;}")
            .arg(trackBackground));
}

QFont VolumePage::PageFont(int points, bool bold)
{
    QFont font(QStringLiteral("Helvetica Neue"), points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

QString VolumePage::ActionButtonStyle()
{
    return QStringLiteral(
        "QPushButton{min-height: 32px;min-width: 113px; border-image: url(:/images/img_RoundButtonPressed.png)}"
        "QPushButton:hover { border-image: url(:/images/img_RoundButtonPressed.png)}"
        "QPushButton:pressed { border-image: url(:/images/img_RoundButtonPressed.png);}"
        "QPushButton:disabled { border-image: url(:/images/Verify.png);}");
}

QString VolumePage::StopButtonStyle()
{
    return QStringLiteral("QPushButton{min-height: 32px;min-width: 113px; border-image: url(:/images/Stop.png)}"
                          "QPushButton:hover { border-image: url(:/images/Stop.png)}"
                          "QPushButton:pressed { border-image: url(:/images/Stop.png);}"
                          "QPushButton:disabled { border-image: url(:/images/Stop.png);}");
}

// An empty list never stands unexplained: while a reload runs it says so.
void VolumePage::ShowVolume()
{
    ClearSelection();
    if (ListIsReloading()) {
        if (m_List.loading->isHidden())
            ShowListLoading(tr("Refreshing Drive List.."), false);
        return;
    }
    HideListLoading();
    m_pVolumeList->ShowVolume();
}

void VolumePage::ClearSelection()
{
    m_Selected = VolumeDetailsQuery();
    m_DetailsText.clear();
    m_pCardButton = nullptr;
    m_pDetailButton->hide();
}

void VolumePage::ForgetChoice()
{
    ClearSelection();
    m_pVolumeList->ClearChoice();
}

void VolumePage::TakeOnceListStands(std::function<void()> press)
{
    m_HeldPress = std::move(press);
    // A lock held without a reload announced is held only briefly: ask again soon.
    if (!ListIsReloading())
        QTimer::singleShot(kBusyListRetryMs, this, &VolumePage::TakeHeldPress);
}

void VolumePage::TakeHeldPress()
{
    if (!m_HeldPress || ListIsReloading())
        return;
    const std::function<void()> press = std::exchange(m_HeldPress, nullptr);
    press();
}

void VolumePage::SayNoChoice(const QString& gone, const QString& none)
{
    const QString text = !gone.isEmpty()       ? gone
                       : ReloadDroppedChoice() ? GoneChoiceText()
                       : !none.isEmpty()       ? none
                                               : tr("Select a volume from the 'Volume List' first.");
    NoticeDialog()->ShowNotice(QLatin1Char('\n') + text);
}

QString VolumePage::GoneChoiceText() const
{
    const QString volume = m_strChosenName.isEmpty() ? m_strChosenNode
                         : m_strChosenNode.isEmpty() ? tr("\"%1\"").arg(LabelInText(m_strChosenName))
                                                     : tr("\"%1\" on %2").arg(LabelInText(m_strChosenName), m_strChosenNode);
    return tr("The volume you chose, %1, is no longer there as it was chosen (its disk was removed or changed). "
              "Choose a volume again.")
        .arg(volume);
}

// Keeps a copy of the volume's id and device name, never a pointer into the list.
bool VolumePage::TakeSelection(quint32 id)
{
    ClearSelection();
    if (ListIsReloading()) {
        // The rows stand but their records are being rebuilt: the click is
        // taken, by the row's place, once the list stands.
        m_strHeldPlace = m_pVolumeList->PlaceOf(id);
        m_strHeldName = m_pVolumeList->NameOf(id);
        return false;
    }
    if (!FindVolumeQuery(id, &m_Selected)) {
        m_Selected = VolumeDetailsQuery();
        return false;
    }
    {
        QMutexLocker lock(&DriveListLock());
        if (const Drive* d = FindDrive(id))
            m_strChosenPlace = RowPlace(*d);
    }
    m_strChosenNode = SystemDeviceNode(m_Selected.bsdName);
    m_strChosenName = m_Selected.volumeName;
    m_bChoiceDropped = false;
    return true;
}

QString VolumePage::ChoiceDroppedText()
{
    return tr("The volume list changed (a disk was added or removed). Choose the volume again.");
}

bool VolumePage::ListIsReloading() const
{
    return m_pWaitWin && m_pWaitWin->IsLoading() && !m_bReloadAnswered;
}

void VolumePage::OpenDetailDialog(QPushButton* button)
{
    if (!m_pDetailButton->OpensOnPress(button, m_Selected.id))
        return;
    m_pCardButton = button;
    m_pReader->Read(m_Selected, m_CardVariant);
}

void VolumePage::OnDetailsRead(const VolumeDetails& details)
{
    if (m_Selected.id == 0 || details.query.id != m_Selected.id || details.query.bsdName != m_Selected.bsdName)
        return;
    if (ListIsReloading() || !IsStillListed(details.query))
        return;
    if (m_Selected.identity.isEmpty())
        m_Selected.identity = details.query.identity;
    m_DetailsText = details.report;
    const bool card = details.variant.heading && m_pCardButton;
    if (card)
        m_pDetailButton->ShowSummary(details.text, m_CardLabelSize, width() - kCardLeft - kCardMargin);
    ShowDetails(details);
    // After the page's texts: the instruction may have changed with them.
    if (card)
        PlaceCard();
}

void VolumePage::OnDetails()
{
    m_pDetailButton->hide();
    if (HasSelection())
        m_pViewDetails->ShowOutput(m_DetailsText);
}

void VolumePage::PlaceAgain()
{
    m_pViewDetails->Place();
    PlaceCard();
    m_pVolumeList->ShowButtonOf(m_Selected.id);
}

void VolumePage::PlaceCard()
{
    if (m_pDetailButton->isHidden() || !m_pCardButton)
        return;
    // The instruction and the bottom line may have moved with a new size or text.
    if (layout())
        layout()->activate();
    QRect keepClear;
    if (m_List.instruction->isVisible())
        keepClear = QRect(m_List.instruction->mapTo(this, QPoint(0, 0)), m_List.instruction->size());
    const int bottom = m_List.bottomLine->isVisible() ? m_List.bottomLine->mapTo(this, QPoint(0, 0)).y() : height();
    m_pDetailButton->setGeometry(
        DetailButtonClass::PlaceBeside(m_pVolumeList->RowTop(m_pCardButton), keepClear, bottom,
                                       m_pDetailButton->size()));
}

void VolumePage::RefreshDetails()
{
    if (!HasSelection() || ListIsReloading())
        return;
    RefreshVolumeName();
    m_pReader->Read(m_Selected, kShowVolumeDeatils);
}

// A repair may have given the volume back its name: the row, the record and the
// card's next reading take it at once, not at the next reload.
void VolumePage::RefreshVolumeName()
{
    Drive copy;
    {
        QMutexLocker lock(&DriveListLock());
        const Drive* d = FindDrive(m_Selected.id);
        if (!d || GetTextField(d->BsdName, sizeof d->BsdName) != m_Selected.bsdName)
            return;
        copy = *d;
    }
    const QString name = OwnVolumeName(copy);
    if (name.isEmpty() || name == m_Selected.volumeName)
        return;
    SetRepairVolumeName(&copy, name);
    {
        QMutexLocker lock(&DriveListLock());
        Drive* d = FindDrive(m_Selected.id);
        if (!d || GetTextField(d->BsdName, sizeof d->BsdName) != m_Selected.bsdName)
            return;
        SetRepairVolumeName(d, name);
    }
    m_Selected.volumeName = name;
    m_pVolumeList->SetRowText(m_Selected.id, VolumeRowText(copy));
}

void VolumePage::UnlockAndMount()
{
    const QString node = QStringLiteral("/dev/") + QString::fromLatin1(m_Selected.bsdName);
    UnlockEFSDrive(m_Selected.logicalVolume);
    // The mount's outcome is not examined: a new selection reads the volume again.
    StartToolDetached(QStringLiteral("diskutil"), {QStringLiteral("mount"), node});
    m_List.tree->setEnabled(true);
}

void VolumePage::ShowUnlockMessage(OnCancleClass* dialog, const QString& icon, const QString& text,
                                   const QString& button)
{
    dialog->label_2->setPixmap(QPixmap(icon));
    dialog->Info_lbl->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    dialog->Info_lbl->setText(text);
    dialog->NoButton->setText(button);
    dialog->YesButton->hide();
    dialog->show();
}

void VolumePage::GetDriveIcon()
{
    m_MapListDriveIcon.clear();
    const QList<StoredDrive> records = CopyDriveList();
    for (const StoredDrive& disk : records) {
        if (disk.dwParentId != 0 || disk.dwKind != 1)
            continue;
        const QString path = RecordDevicePath(disk);
        QIcon icon;
        for (const StoredDrive& v : records) {
            const QByteArray node = GetTextField(v.BsdName, sizeof v.BsdName);
            if (v.dwParentId == 0 || v.bHidden || node.isEmpty() || RecordDevicePath(v) != path)
                continue;
            icon = GetVolumeIcon(QStringLiteral("/dev/") + QString::fromLatin1(node));
            if (!icon.isNull())
                break;
        }
        if (icon.isNull())
            icon = QIcon(IfRemovableMedia(disk) ? QStringLiteral(":/images/img_Removable.png")
                                                : QStringLiteral(":/images/img_Volume.png"));
        m_MapListDriveIcon.insert(path, icon);
    }
}

// Asked of the device layer directly: a disk tool run per volume would hold the
// GUI thread at every reload.
QIcon VolumePage::GetVolumeIcon(const QString& deviceNode)
{
    DriveKind kind;
    if (!DriveKindOf(deviceNode, &kind))
        return QIcon();
    switch (kind) {
    case DriveKind::Internal: return QIcon(QStringLiteral(":/images/img_DriveInternal.png"));
    case DriveKind::External: return QIcon(QStringLiteral(":/images/img_DriveExternal.png"));
    case DriveKind::Usb: return QIcon(QStringLiteral(":/images/img_DriveUSB.png"));
    case DriveKind::Disc: return QIcon(QStringLiteral(":/images/img_DriveDisc.png"));
    case DriveKind::Image: return QIcon(QStringLiteral(":/images/img_DriveImage.png"));
    }
    return QIcon();
}

bool VolumePage::IfRemovableMedia(const StoredDrive& disk)
{
    BlockMedium medium;
    return FindMedium(RecordDevicePath(disk), &medium) && medium.ejectable;
}

void VolumePage::SetLoadingText(const QString& text, bool italic)
{
    QFont font = PageFont(12, true);
    font.setItalic(italic);
    m_List.loading->setFont(font);
    m_List.loading->setText(text);
    m_List.loading->repaint();
}

void VolumePage::CloseWindow()
{
    m_List.tree->setEnabled(true);
    m_pViewDetails->close();
}

// The rows stay where they are and take clicks, which wait for the list.
void VolumePage::BeginListReload()
{
    m_bReloadAnswered = false;
    m_pCardButton = nullptr;
    m_pDetailButton->hide();
    ShowLoadingOverlay(tr("Refreshing Drive List.."), false);
}

void VolumePage::ShowLoadingOverlay(const QString& text, bool italic)
{
    m_List.loading->show();
    m_List.progress->show();
    SetLoadingText(text, italic);
    delete m_pLoadingMovie;
    m_pLoadingMovie = new QMovie(QStringLiteral(":/images/img_Scan.gif"), QByteArray(), this);
    m_List.progress->setMovie(m_pLoadingMovie);
    m_pLoadingMovie->start();
}

void VolumePage::ShowListLoading(const QString& text, bool italic)
{
    ClearSelection();
    m_pVolumeList->Clear();
    ShowLoadingOverlay(text, italic);
}

void VolumePage::ReloadAfterUnlock()
{
    // A reload that began while the passphrase was asked for refills the list itself.
    if (ListIsReloading())
        return;
    ShowListLoading(tr("Gathering Drive Information.."), true);
    // Long enough to be seen: the refill itself takes no time.
    QTimer::singleShot(kUnlockReloadMs, this, [this] {
        if (!ListIsReloading())
            OnLoadingDrive();
    });
}

bool VolumePage::EndListReload()
{
    m_bReloadAnswered = true;
    m_pCardButton = nullptr;
    m_pDetailButton->hide();
    // Under the overlay: the icon pass asks the device layer about every disk.
    GetDriveIcon();
    HideListLoading();
    m_pVolumeList->ShowVolume();
    // A row clicked meanwhile is the choice now, whatever was chosen before.
    if (!m_strHeldPlace.isEmpty())
        ClearSelection();
    const bool kept = ChooseAgain();
    // The reload closed the pane: the list it had locked is usable again.
    m_List.tree->setEnabled(true);
    // After the page has said what the reload changed.
    if (m_HeldPress)
        QTimer::singleShot(0, this, &VolumePage::TakeHeldPress);
    return kept;
}

quint32 VolumePage::TakeHeldChoice()
{
    const QString place = std::exchange(m_strHeldPlace, QString());
    const quint32 id = m_pVolumeList->IdAt(place);
    if (id) {
        m_pVolumeList->MarkChosen(id);
    } else if (!place.isEmpty()) {
        // The row clicked went with the reload: the page says which it was.
        m_strChosenName = m_strHeldName;
        m_strChosenNode.clear();
        m_bChoiceDropped = true;
    }
    return id;
}

// The place finds the record under its new id; the identity noted when the
// volume was chosen tells that what is there is still that volume.
bool VolumePage::ChooseAgain()
{
    if (!HasSelection()) {
        ClearSelection();
        return false;
    }
    Drive found{};
    bool listed = false;
    {
        QMutexLocker lock(&DriveListLock());
        for (const Drive* d = pDriveListStart; d && !listed; d = d->pNext)
            if (d->dwParentId != 0 && RowPlace(*d) == m_strChosenPlace) {
                found = *d;
                listed = true;
            }
    }
    found.pNext = nullptr;
    found.pLostData = nullptr;
    if (listed && !m_Selected.identity.isEmpty()) {
        Drive checked = found;
        KeepChosenIdentity(m_Selected, &checked);
        listed = CheckSourceState(checked) == SourceState::Same;
    }
    if (!listed || !m_pVolumeList->HasRow(found.dwId)) {
        ForgetChoice();
        m_bChoiceDropped = true;
        return false;
    }
    VolumeDetailsQuery again = QueryOf(found);
    again.identity = m_Selected.identity;
    m_Selected = again;
    m_pVolumeList->MarkChosen(m_Selected.id);
    return true;
}

void VolumePage::HideListLoading()
{
    m_List.loading->hide();
    if (m_pLoadingMovie)
        m_pLoadingMovie->stop();
    m_List.progress->clear();
    m_List.progress->hide();
}

// Escape goes on to the main window, which ignores it too: it never closes the page.
void VolumePage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void VolumePage::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_pViewDetails && m_pViewDetails->isVisible())
        m_pViewDetails->Place();
    if (m_pDetailButton)
        PlaceCard();
    GeometryStore().setValue(QStringLiteral("geometry"), saveGeometry());
    m_bMax = windowState() == Qt::WindowMaximized;
}

} // namespace mendora
