#include "repair/app/VellicorMainPage.h"

#include "repair/app/AboutDlg.h"
#include "repair/app/LogReport.h"
#include "repair/app/PermissionsPage.h"
#include "repair/app/PreferencesDialog.h"
#include "repair/app/RebuildPage.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "ui/LinkOpener.h"
#include "common/PlistSettings.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace mendora {

namespace {

QString ConfigText(const QString& key)
{
    return QSettings(strPlistPath, PlistFormat()).value(key).toString();
}

// A title-bar button with its pictures for normal, hover, pressed and,
// where given, disabled.
QPushButton* TitleBarButton(QWidget* owner, QSize size, const QString& tip, const QString& normal,
                            const QString& hover, const QString& pressed, const QString& disabled = {})
{
    auto* button = new QPushButton(owner);
    button->setFixedSize(size);
    button->setToolTip(tip);
    QString style = QStringLiteral("QPushButton{border-image: url(:/images/%1)}"
                                   "QPushButton:hover { border-image: url(:/images/%2)}")
                        .arg(normal, hover);
    if (!disabled.isEmpty())
        style += QStringLiteral("QPushButton:disabled { border-image: url(:/images/%1)}").arg(disabled);
    style += QStringLiteral("QPushButton:pressed { border-image: url(:/images/%1);}").arg(pressed);
    button->setStyleSheet(style);
    return button;
}

QHBoxLayout* Row(int spacing)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

} // namespace

void VellicorMainPage::CreateMenu()
{
    const auto action = [this](const QString& text, QObject* parent, void (VellicorMainPage::*slot)()) {
        auto* act = new QAction(text, parent);
        connect(act, &QAction::triggered, this, slot);
        return act;
    };
    m_pAboutAct = action(tr("&About"), this, &VellicorMainPage::OpenAboutProduct);
    m_pAboutAct->setMenuRole(QAction::AboutRole);
    m_pPreferencesAct = action(tr("&Preferences..."), this, &VellicorMainPage::OnPreferences);
    m_pPreferencesAct->setMenuRole(QAction::PreferencesRole);
    m_pLogsAct = action(tr("&View Logs..."), this, &VellicorMainPage::OnLogs);
    m_pLogsAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    m_pLogsAct->setEnabled(false);
    // Every action belongs to the window, so it is freed with it.
    m_pHelpAct = action(tr("&Help Topics..."), this, &VellicorMainPage::OpenMainHelp);
    m_pLicenseAct = action(tr("&License Agreement"), this, &VellicorMainPage::OnLicenseAgreement);
    m_pLicenseAct->setMenuRole(QAction::ApplicationSpecificRole);
    m_pEmailAct = action(tr("Email to Corvane Support"), this, &VellicorMainPage::OnEmailSupport);
    m_pSupportAct = action(tr("View Support Section"), this, &VellicorMainPage::OnViewSupport);
    m_pEnquiryAct = action(tr("Submit Enquiry"), this, &VellicorMainPage::OnGenerateTicket);
    m_pKnowledgeAct = action(tr("View Knowledgebase Articles"), this, &VellicorMainPage::OnKnowledgeBase);
    if (CheckForBootFromDVD()) {
        for (QAction* act : {m_pKnowledgeAct, m_pEnquiryAct, m_pSupportAct, m_pEmailAct, m_pHelpAct, m_pPreferencesAct})
            act->setEnabled(false);
    }
}

// There is no global menu bar here: the bar sits in the window, and its first menu
// gets a title so that About and Preferences can be reached.
void VellicorMainPage::CreateMenuBar()
{
    m_pMenuBar = new QMenuBar(this);
    QMenu* first = m_pMenuBar->addMenu(tr("&Repair"));
    first->addAction(m_pAboutAct);
    m_pPreferencesAct->setEnabled(true);
    first->addAction(m_pPreferencesAct);
    QMenu* help = m_pMenuBar->addMenu(tr("&Help"));
    help->addAction(m_pHelpAct);
    help->addSeparator();
    for (QAction* act : {m_pEmailAct, m_pSupportAct, m_pEnquiryAct, m_pKnowledgeAct})
        help->addAction(act);
    setMenuBar(m_pMenuBar);
}

void VellicorMainPage::CreateToolBar()
{
    auto* close = TitleBarButton(this, {12, 12}, {}, QStringLiteral("img_RedState2.png"),
                                 QStringLiteral("img_RedState.png"), QStringLiteral("img_RedState1.png"));
    auto* minimize = TitleBarButton(this, {12, 12}, {}, QStringLiteral("mimimize-n.png"),
                                    QStringLiteral("mimimize-S.png"), QStringLiteral("mimimize-Press.png"));
    auto* maximize = TitleBarButton(this, {12, 12}, {}, QStringLiteral("img_GreenStateD.png"),
                                    QStringLiteral("img_GreenStaten.png"), QStringLiteral("img_GreenStatep.png"));
    m_pBackButton = TitleBarButton(this, {24, 22}, tr("Back"), QStringLiteral("back_N.png"), QStringLiteral("back_H.png"),
                                   QStringLiteral("back_P.png"), QStringLiteral("Back_D.png"));
    m_pNextButton = TitleBarButton(this, {24, 22}, tr("Next"), QStringLiteral("Nex_N.png"), QStringLiteral("Nex_H.png"),
                                   QStringLiteral("Nex_P.png"), QStringLiteral("Nex_D.png"));
    m_pHelpButton = TitleBarButton(this, {40, 22}, tr("Help"), QStringLiteral("Help_N.png"), QStringLiteral("Help_H.png"),
                                   QStringLiteral("Help_P.png"), QStringLiteral("Help_D.png"));
    m_pUpdateButton = TitleBarButton(this, {40, 22}, tr("Update"), QStringLiteral("Set_O_N.png"),
                                     QStringLiteral("Set_O_H.png"), QStringLiteral("Set_O_P.png"),
                                     QStringLiteral("Set_O_D.png"));
    connect(close, &QPushButton::clicked, this, &VellicorMainPage::OnClose);
    connect(minimize, &QPushButton::clicked, this, &VellicorMainPage::OnMinimized);
    connect(maximize, &QPushButton::clicked, this, &VellicorMainPage::OnMaximized);
    connect(m_pBackButton, &QPushButton::clicked, this, &VellicorMainPage::OnBack);
    connect(m_pNextButton, &QPushButton::clicked, this, &VellicorMainPage::OpenNextButtonClicked);
    connect(m_pHelpButton, &QPushButton::clicked, this, &VellicorMainPage::OpenMainHelp);
    connect(m_pUpdateButton, &QPushButton::clicked, this, &VellicorMainPage::OnPreferences);

    auto* title = new QLabel(tr(" Corvane Volume Repair"));
    title->setFixedHeight(16);
    title->setAlignment(Qt::AlignVCenter);
    QFont font(QStringLiteral("Helvetica Neue"), 12);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("QLabel {color : #B4B4BA;}"));
    auto* logo = new QLabel();
    logo->setFixedSize(16, 16);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/Product_logo_16.png")));

    auto* windowButtons = Row(7);
    windowButtons->addWidget(close);
    windowButtons->addWidget(minimize);
    windowButtons->addWidget(maximize);
    windowButtons->addStretch(1);
    auto* navigationHolder = new QLabel();
    navigationHolder->setFixedHeight(25);
    auto* navigation = Row(0);
    navigation->addWidget(m_pBackButton);
    navigation->addWidget(m_pNextButton);
    navigation->addStretch(1);
    navigationHolder->setLayout(navigation);
    auto* left = new QVBoxLayout();
    left->addLayout(windowButtons);
    left->addWidget(navigationHolder);

    auto* titleRow = Row(0);
    titleRow->addWidget(logo);
    titleRow->addWidget(title);
    auto* tools = Row(0);
    tools->addStretch(1);
    tools->addWidget(m_pUpdateButton);
    tools->addWidget(m_pHelpButton);
    tools->addStretch(1);
    auto* centre = new QVBoxLayout();
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(14);
    centre->addLayout(titleRow);
    centre->addLayout(tools);

    auto* right = new QVBoxLayout();
    right->setSpacing(14);
    auto* rightSpace = new QLabel();
    rightSpace->setFixedHeight(20);
    right->addWidget(rightSpace);

    m_pTitleBar = new QLabel();
    m_pTitleBar->setFixedHeight(75);
    m_pTitleBar->setScaledContents(true);
    m_pTitleBar->setPixmap(QPixmap(QStringLiteral(":/images/top_bar.png")));
    auto* bar = new QHBoxLayout(m_pTitleBar);
    bar->setContentsMargins(10, 0, 10, 0);
    bar->addLayout(left);
    bar->addWidget(new QLabel(), 1);
    bar->addLayout(centre);
    bar->addWidget(new QLabel(), 1);
    bar->addLayout(right);

    m_pBackButton->hide();
    m_pNextButton->hide();
}

QString VellicorMainPage::GetKnowledgebase()
{
    return ConfigText(QStringLiteral("KBLink"));
}

QString VellicorMainPage::GetGenerateTicket()
{
    return ConfigText(QStringLiteral("SubmitEnquiryLink"));
}

QString VellicorMainPage::GetViewSupport()
{
    return ConfigText(QStringLiteral("ViewSupportLink"));
}

QString VellicorMainPage::GetEmailSupport()
{
    return QStringLiteral("mailto:") + ConfigText(QStringLiteral("EmailToSupport"));
}

void VellicorMainPage::OnKnowledgeBase()
{
    OpenLink(QUrl(GetKnowledgebase()));
}

void VellicorMainPage::OnGenerateTicket()
{
    OpenLink(QUrl(GetGenerateTicket()));
}

void VellicorMainPage::OnViewSupport()
{
    OpenLink(QUrl(GetViewSupport()));
}

void VellicorMainPage::OnEmailSupport()
{
    OpenLink(QUrl(GetEmailSupport()));
}

// File links are made from the path as it is, so a blank, "#" or "%" in a folder name stays part of it.
void VellicorMainPage::OpenMainHelp()
{
    OpenLink(QUrl::fromLocalFile(HelpFilePath + QStringLiteral("/help/Keswold_Volume_Repair.htm")));
}

void VellicorMainPage::OnLicenseAgreement()
{
    OpenLink(QUrl::fromLocalFile(HelpFilePath + QStringLiteral("/Eula.pdf")));
}

void VellicorMainPage::OnMinimized()
{
    showMinimized();
}

// The pages follow the new size in their resize handlers as well; this places
// them at once for what the window already knows.
void VellicorMainPage::OnMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    for (VolumePage* page : std::initializer_list<VolumePage*>{m_pPermissionsPage, m_pRebuildPage})
        if (page->isVisible())
            page->PlaceAgain();
}

// A new about box and log window per request, freeing the one before, which is
// closed: each is modal. They are shown without blocking.
void VellicorMainPage::OpenAboutProduct()
{
    m_pAbout = std::make_unique<AboutDlg>();
    m_pAbout->setModal(true);
    m_pAbout->show();
}

void VellicorMainPage::OnPreferences()
{
    m_pPreferences->setModal(true);
    m_pPreferences->show();
}

void VellicorMainPage::OnLogs()
{
    m_pLogs = std::make_unique<LogReport>();
    m_pLogs->setModal(true);
    m_pLogs->show();
}

} // namespace mendora
