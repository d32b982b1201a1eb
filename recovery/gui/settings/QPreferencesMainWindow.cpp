#include "recovery/gui/settings/QPreferencesMainWindow.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/settings/AdvancePreference.h"
#include "recovery/gui/settings/FileListSettings.h"
#include "recovery/gui/settings/GeneralPreference.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The title strip with the page buttons, the pages and the button row.
constexpr int kWidth = 462;
constexpr int kStripHeight = 67;
constexpr int kPageHeight = 471;
constexpr int kButtonRowHeight = 45;
constexpr int kHeight = kStripHeight + kPageHeight + kButtonRowHeight;

QString PageButtonStyle(const QString& picture)
{
    const QString base = QStringLiteral(":/images/Preferences/img_") + picture;
    return QStringLiteral("QPushButton{border-image: url(%1.png)}QPushButton:hover{border-image: url(%1Hover.png)}"
                          "QPushButton:pressed{border-image: url(%1Pressed.png)}"
                          "QPushButton:checked{border-image: url(%1Pressed.png)}")
        .arg(base);
}

QPushButton* PageButton(const QString& tip, const QString& picture)
{
    auto* button = new QPushButton;
    button->setFixedSize(40, 22);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setToolTip(tip);
    button->setStyleSheet(PageButtonStyle(picture));
    return button;
}

QPushButton* TextButton(const QString& text, QSize size, const QString& picture)
{
    auto* button = new QPushButton(text);
    button->setFixedSize(size);
    button->setFont(QFont(QStringLiteral("Helvetica Neue"), 12));
    QPalette palette = button->palette();
    SetRoleInAllGroups(palette, QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/images/Resources/%1)}"
                                         "QPushButton:hover{border-image: url(:/images/Resources/%1)}"
                                         "QPushButton:pressed{border-image: url(:/images/Resources/%1)}")
                              .arg(picture));
    return button;
}

void FillDark(QWidget* widget)
{
    QPalette palette = widget->palette();
    SetRoleInAllGroups(palette, QPalette::Window, QColor(96, 96, 109));
    SetRoleInAllGroups(palette, QPalette::Base, QColor(96, 96, 109));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

QPreferencesMainWindow::QPreferencesMainWindow(QWidget* parent)
    : Frameless<QDialog>(parent, kMainWindowCaption)
{
    setupUi(this);
    m_pTitleStrip = BuildTitleStrip();
    m_pGeneralPage = new GeneralPreference(PreviewFrame);
    m_pFileListPage = new FileListSettings(FileListFrame);
    m_pAdvancedPage = new AdvancePreference(this, AddHeaderFrame);
    QWidget* buttonRow = BuildButtonRow();

    auto* pages = new QHBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    pages->addWidget(PreviewFrame, 4);
    pages->addWidget(FileListFrame);
    pages->addWidget(AddHeaderFrame);

    AddHeaderFrame->hide();
    m_pAdvancedPage->hide();
    FileListFrame->hide();
    m_pFileListPage->hide();
    m_pGeneralPage->LoadSettings();
    m_pGeneralPage->show();
    PreviewFrame->show();
    m_pGeneralButton->setChecked(true);

    m_pContainerFrame = new QFrame(this);
    m_pContainerFrame->setFrameShape(QFrame::NoFrame);
    m_pContainerFrame->setFrameShadow(QFrame::Plain);
    auto* column = new QVBoxLayout(m_pContainerFrame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_pTitleStrip);
    column->addLayout(pages);
    column->addWidget(buttonRow);
    QPalette palette = m_pContainerFrame->palette();
    palette.setColor(QPalette::WindowText, QColor(131, 131, 131));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(118, 116, 108));
    m_pContainerFrame->setPalette(palette);
    FillDark(m_pContainerFrame);
    m_pContainerFrame->setFixedSize(kWidth, kHeight);
    setFixedSize(kWidth, kHeight);

    connect(m_pCloseButton, &QPushButton::clicked, this, &QPreferencesMainWindow::OnFinalSettingsClicked);
    connect(m_pAddHeaderButton, &QPushButton::clicked, this, &QPreferencesMainWindow::OnAddNewHeaderClicked);
    connect(m_pSetFilterButton, &QPushButton::clicked, this, &QPreferencesMainWindow::OnSetFilterClicked);
    for (QLabel* frame : {PreviewFrame, FileListFrame, AddHeaderFrame})
        FillDark(frame);

    setWindowModality(Qt::ApplicationModal);
    MoveCenter(this, 50);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(tr("Corvane Bramkin Mac Data Recovery"));
}

QLabel* QPreferencesMainWindow::BuildTitleStrip()
{
    auto* strip = new QLabel;
    strip->setFixedSize(kWidth, kStripHeight);
    strip->setPixmap(QPixmap(QStringLiteral(":/images/TitleBar/img_TitleBarStrip.png")));
    strip->setScaledContents(true);

    auto* title = new QLabel(tr("Settings"));
    title->setFixedSize(361, 30);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(QFont(QStringLiteral("Helvetica Neue"), 11));
    QPalette palette = title->palette();
    const qint32* rgb = App().titleTextColor;
    SetRoleInAllGroups(palette, QPalette::WindowText, QColor(rgb[0], rgb[1], rgb[2]));
    title->setPalette(palette);

    m_pGeneralButton = PageButton(tr("Preview"), QStringLiteral("Preview"));
    m_pFileListButton = PageButton(tr("Supported File Types"), QStringLiteral("FileList"));
    m_pAdvancedButton = PageButton(tr("Advance Options"), QStringLiteral("AddHeader"));
    connect(m_pGeneralButton, &QPushButton::clicked, this, &QPreferencesMainWindow::OnGeneralOptions);
    connect(m_pFileListButton, &QPushButton::clicked, this, &QPreferencesMainWindow::OnFileListOptions);
    connect(m_pAdvancedButton, &QPushButton::clicked, this, &QPreferencesMainWindow::OnAdvancedOptions);

    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setHorizontalSpacing(10);
    grid->setColumnMinimumWidth(0, 10);
    grid->addWidget(title, 0, 0, 1, 5, Qt::AlignHCenter);
    grid->setRowMinimumHeight(0, 30);
    int columnNumber = 1;
    for (QPushButton* button : {m_pGeneralButton, m_pFileListButton, m_pAdvancedButton}) {
        grid->setColumnMinimumWidth(columnNumber, 40);
        grid->addWidget(button, 1, columnNumber++, Qt::AlignLeft | Qt::AlignTop);
    }
    grid->setColumnStretch(columnNumber, 1);
    return strip;
}

QWidget* QPreferencesMainWindow::BuildButtonRow()
{
    const bool german = App().bGermanLanguage != 0;
    m_pCloseButton = TextButton(tr("Close"), QSize(122, 20), QStringLiteral("img_NotActiveSmall.png"));
    m_pAddHeaderButton = TextButton(tr("Add Header"), QSize(german ? 130 : 122, 20),
                                    QStringLiteral("img_NotActiveMedium.png"));
    m_pSetFilterButton = TextButton(tr("Set Filter"), QSize(122, 20), QStringLiteral("img_NotActiveMedium.png"));
    auto* row = new QWidget;
    row->setFixedHeight(kButtonRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 10, 0);
    layout->setSpacing(0);
    layout->addStretch();
    layout->addWidget(m_pAddHeaderButton);
    layout->addWidget(m_pSetFilterButton);
    layout->addSpacing(20);
    layout->addWidget(m_pCloseButton);
    m_pAddHeaderButton->hide();
    m_pSetFilterButton->hide();
    return row;
}

void QPreferencesMainWindow::ShowGeneralPage()
{
    for (QPushButton* button : {m_pFileListButton, m_pAdvancedButton}) {
        button->setEnabled(true);
        button->show();
    }
    OnGeneralOptions();
    m_pGeneralPage->LoadSettings();
    m_pAdvancedPage->ResetAddHeader();
}

void QPreferencesMainWindow::ShowPage(QPushButton* button, QLabel* frame, QWidget* page)
{
    button->setChecked(true);
    const QList<QPair<QLabel*, QWidget*>> all{{PreviewFrame, m_pGeneralPage},
                                              {FileListFrame, m_pFileListPage},
                                              {AddHeaderFrame, m_pAdvancedPage}};
    for (const auto& [otherFrame, otherPage] : all) {
        otherFrame->setVisible(otherFrame == frame);
        otherPage->setVisible(otherPage == page);
    }
}

void QPreferencesMainWindow::OnGeneralOptions()
{
    ShowPage(m_pGeneralButton, PreviewFrame, m_pGeneralPage);
    m_pGeneralPage->LoadSettings();
    ShowCloseButtonOnly();
    setFixedSize(kWidth, kHeight);
}

void QPreferencesMainWindow::OnFileListOptions()
{
    ShowPage(m_pFileListButton, FileListFrame, m_pFileListPage);
    m_pFileListPage->RefreshAllGroups();
    ShowCloseButtonOnly();
    setFixedSize(kWidth, kHeight);
}

void QPreferencesMainWindow::OnAdvancedOptions()
{
    ShowPage(m_pAdvancedButton, AddHeaderFrame, m_pAdvancedPage);
    m_pAdvancedPage->ui.tabWidget->setCurrentIndex(0);
    ShowAddHeaderButtons();
    setFixedSize(kWidth, kHeight);
}

void QPreferencesMainWindow::ApplySettings()
{
    m_pGeneralPage->SaveSettings();
    m_pAdvancedPage->Refresh();
    // A running deep scan keeps the list it started with.
    BuildSelectedFileTypeList();
}

void QPreferencesMainWindow::OnFinalSettingsClicked()
{
    ApplySettings();
    hide();
}

void QPreferencesMainWindow::OnSetFilterClicked()
{
    ApplySettings();
    m_pAdvancedPage->ApplySavingFilter();
    hide();
}

void QPreferencesMainWindow::closeEvent(QCloseEvent* event)
{
    ApplySettings();
    event->accept();
}

void QPreferencesMainWindow::OnAddNewHeaderClicked()
{
    ApplySettings();
    GlobalApp& app = App();
    app.dwHeaderError = 0;
    if (m_pAdvancedPage->AddHeader()) {
        hide();
        app.ShowMediumMessage(2, tr("New Header Added Successfully."),
                              tr("New header will be listed in the file format group under Supported File Types."));
        return;
    }
    if (app.dwHeaderError == 1)
        app.ShowMediumMessage(2, tr("Failed to add new header."),
                              tr("New header can't be processed due to zero average size of file."));
    else if (app.dwHeaderError == 3)
        app.ShowMediumMessage(2, tr("Failed to add new header."),
                              tr("For adding a new header, put average file size between 1 KB and 2048 MB."));
}

void QPreferencesMainWindow::EnableSetFilterButton()
{
    m_pSetFilterButton->setEnabled(true);
}

void QPreferencesMainWindow::DisableSetFilterButton()
{
    m_pSetFilterButton->setEnabled(false);
}

void QPreferencesMainWindow::ShowAddHeaderButtons()
{
    m_pSetFilterButton->hide();
    m_pCloseButton->show();
    m_pAddHeaderButton->show();
}

void QPreferencesMainWindow::ShowCloseButtonOnly()
{
    m_pSetFilterButton->hide();
    m_pAddHeaderButton->hide();
    m_pCloseButton->show();
}

void QPreferencesMainWindow::ShowSetFilterButtons()
{
    m_pAddHeaderButton->hide();
    m_pCloseButton->show();
    m_pSetFilterButton->show();
}
