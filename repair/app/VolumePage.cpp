#include "repair/app/VolumePage.h"

#include "repair/app/DetailButtonClass.h"
#include "repair/app/QWaitClass.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/engine/VolumeDetailsReader.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mendora {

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
    m_List.loading->hide();
    m_List.progress->hide();
    m_List.tree->setHeaderHidden(true);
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

void VolumePage::ShowVolume()
{
    ClearSelection();
    if (!ListIsReloading())
        m_pVolumeList->ShowVolume();
}

void VolumePage::ClearSelection()
{
    m_Selected = VolumeDetailsQuery();
    m_DetailsText.clear();
    m_pCardButton = nullptr;
    m_pDetailButton->hide();
}

// Keeps a copy of the volume's id and device name, never a pointer into the list.
bool VolumePage::TakeSelection(quint32 id)
{
    ClearSelection();
    if (ListIsReloading() || !FindVolumeQuery(id, &m_Selected)) {
        m_Selected = VolumeDetailsQuery();
        return false;
    }
    return true;
}

bool VolumePage::ListIsReloading() const
{
    return m_pWaitWin && m_pWaitWin->IsLoading();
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
    m_DetailsText = details.report;
    if (details.variant.heading && m_pCardButton)
        m_pDetailButton->ShowSummary(details.text, m_CardLabelSize, m_pVolumeList->RowTop(m_pCardButton));
    ShowDetails(details);
}

void VolumePage::OnDetails()
{
    m_pDetailButton->hide();
    if (HasSelection())
        m_pViewDetails->ShowOutput(m_DetailsText);
}

void VolumePage::CloseWindow()
{
    m_List.tree->setEnabled(true);
    m_pViewDetails->close();
}

void VolumePage::BeginListReload()
{
    ClearSelection();
    m_pVolumeList->Clear();
    m_List.loading->show();
    m_List.progress->show();
    m_List.loading->setFont(PageFont(12, true));
    m_List.loading->setText(tr("Refreshing Drive List.."));
    delete m_pLoadingMovie;
    m_pLoadingMovie = new QMovie(QStringLiteral(":/images/img_Scan.gif"), QByteArray(), this);
    m_List.progress->setMovie(m_pLoadingMovie);
    m_pLoadingMovie->start();
}

void VolumePage::EndListReload()
{
    m_List.loading->hide();
    if (m_pLoadingMovie)
        m_pLoadingMovie->stop();
    m_List.progress->clear();
    m_List.progress->hide();
    ClearSelection();
    m_pVolumeList->ShowVolume();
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
    GeometryStore().setValue(QStringLiteral("geometry"), saveGeometry());
    m_bMax = windowState() == Qt::WindowMaximized;
}

} // namespace mendora
