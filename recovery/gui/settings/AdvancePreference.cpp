#include "recovery/gui/settings/AdvancePreference.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/settings/AddHeaderAdvancedWdgt.h"
#include "recovery/engine/settings/FileTypeEdits.h"
#include "recovery/gui/settings/FormatIcons.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/gui/settings/ManuallyAddHeaderWdgt.h"
#include "recovery/engine/settings/MaskItem.h"
#include "recovery/gui/settings/QPreferencesMainWindow.h"
#include "recovery/engine/settings/SavingFilter.h"

#include <QHeaderView>
#include <QTabBar>

namespace {

const char* const kFilterGroups[] = {
    "Document Files(*.doc,*.xls,*.ppt,*.docx,*.xlsx,*.pptx,*.cwk,*.qbb,*.pdf,*.qxd,*.qxp)",
    "Web Documents(*.html,*.htm,*.stm,*.shtml)",
    "Graphics Files(*.nef,*.crw,*.cr2,*.orf,*.sr2,*.k25,*.kdc,*.dcr,*.raf,*.mrw,*.pef,*.x3f,*.jpeg,*.jpg,*.tiff,*.tif,*.bmp,*.png,*.gif,*.xcf,*.pat)",
    "Compressed Files(*.zip,*.sit,*.sitx,*.bz2,*.rar,*.hqx,*.tar)",
    "Programming Files(*.c,*.cpp,*.h,*.m,*.ui,*.nib,*.qrc,*.pro,*.pch)",
    "Video Files(*.avi,*.mp4,*.wmv,*.mov)",
    "Audio Files(*.wav,*.mp3,*.aiff,*.rps,*.midi,*.m4a,*.au,*.ogg,*.wma,*.rfl,*.rns)",
    "Application Files(*.fla,*.psd,*.ai,*.indd,*.eps,*.swf,*.ics,*.scpt)",
};

QString PreferenceButtonStyle(const QString& picture)
{
    return QStringLiteral("QPushButton{border-image: url(%1)}QPushButton:hover{border-image: url(%1)}"
                          "QPushButton:pressed{border-image: url(%1)}")
        .arg(picture);
}

const QString kMediumSmall = QStringLiteral(":/images/Preferences/img_MediumSmall.png");

QString TableStyle()
{
    return QStringLiteral(
               "QHeaderView::down-arrow{image: url(:/images/Resources/img_down_arrow.png);}"
               "QHeaderView::up-arrow{image: url(:/images/Resources/img_up_arrow.png);}"
               "QHeaderView::section{background-color: rgb(66, 66, 76); border: 1px solid #74748D;"
               " height: 26px; font-weight: bold;}"
               "QTableWidget::indicator:checked{image: url(:/images/Resources/img_SelectCheckBox.png);}"
               "QTableWidget::indicator:unchecked{image: url(:/images/Resources/img_UnSelectCheckBox.png);}"
               "QTableWidget::indicator:indeterminate{image: url(:/images/Resources/img_PartiallyCheckBox.png);}") +
           App().strScrollBarStyle;
}

void ShowWriteFailure()
{
    App().ShowMessage(3, QObject::tr("The change could not be written to \"HeaderFile.cfg\"; "
                                     "the file types stay as they were."), 2);
}

} // namespace

AdvancePreference::AdvancePreference(QPreferencesMainWindow* window, QWidget* parent)
    : QWidget(parent), m_pWindow(window)
{
    ui.setupUi(this);
    // The tab pages take the page's dark colour; the tab titles stay readable on the light tabs.
    for (QWidget* tab : {ui.AddHeaderTab, ui.EditHeaderTab, ui.SavingFilterTab}) {
        QPalette dark = tab->palette();
        dark.setColor(QPalette::Window, QColor(96, 96, 109));
        tab->setPalette(dark);
        tab->setAutoFillBackground(true);
    }
    QPalette titles = ui.tabWidget->tabBar()->palette();
    titles.setColor(QPalette::WindowText, QColor(40, 40, 52));
    titles.setColor(QPalette::ButtonText, QColor(40, 40, 52));
    ui.tabWidget->tabBar()->setPalette(titles);
    InitHeaderTabs();
    InitFilterTab();
}

void AdvancePreference::InitHeaderTabs()
{
    QTableWidget* table = ui.tableWidget;
    table->setColumnCount(4);
    table->setColumnWidth(0, 213);
    table->setColumnWidth(1, 85);
    table->setColumnWidth(2, 99);
    table->setColumnHidden(3, true);
    table->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = table->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, QColor(230, 230, 230));
        palette.setColor(group, QPalette::Window, QColor(230, 230, 230));
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    table->setPalette(palette);
    table->setAutoFillBackground(true);
    table->setFont(QFont(QStringLiteral("Helvetica Neue"), 12));
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setStyleSheet(TableStyle());

    connect(table, &QTableWidget::itemClicked, this, &AdvancePreference::OnItemSelectionChanged);
    connect(ui.EditSizeButton, &QPushButton::clicked, this, &AdvancePreference::OnEditSize);
    connect(ui.RemoveButton, &QPushButton::clicked, this, &AdvancePreference::OnRemoveHeaderListEntry);
    connect(this, &AdvancePreference::EditHeaderListSize, this, &AdvancePreference::AppendSizeInHeader);
    connect(ui.tabWidget, &QTabWidget::currentChanged, this, &AdvancePreference::OnTabWidgetClicked);
    connect(ui.DonotKnowRadioButton, &QRadioButton::clicked, this, &AdvancePreference::OnShowDontKnowWidget);
    connect(ui.KnowRadioButton, &QRadioButton::clicked, this, &AdvancePreference::OnShowKnowWidget);
    ui.EditSizeButton->setStyleSheet(PreferenceButtonStyle(kMediumSmall));
    ui.RemoveButton->setStyleSheet(PreferenceButtonStyle(kMediumSmall));

    m_pManualPage = new ManuallyAddHeaderWdgt(ui.frame);
    m_pLearningPage = new AddHeaderAdvancedWdgt(ui.frame);
    ui.DonotKnowRadioButton->setChecked(true);
    ui.KnowRadioButton->setChecked(false);
    m_pManualPage->hide();
    m_pLearningPage->show();

    ui.EditSizeButton->setEnabled(false);
    ui.RemoveButton->setEnabled(false);
    ui.NewSizeComboBox->addItems({tr("KB"), tr("MB")});
    ui.NewSizeComboBox->setCurrentIndex(0);
    ui.NewSizelineEdit->setStyleSheet(QStringLiteral("QLineEdit{ border: 2px;border-radius: 5px;}"));
    CloseSizeEditor();
}

void AdvancePreference::InitFilterTab()
{
    for (const char* group : kFilterGroups)
        m_groupLabels << tr(group);
    ui.fileFilterCmbBox->addItems(m_groupLabels);
    ui.fileFilterCmbBox->setCurrentIndex(0);
    ui.fileFilterCmbBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui.fileFilterListWidget->setStyleSheet(App().strScrollBarStyle);
    connect(ui.addFilterBtn, &QPushButton::clicked, this, &AdvancePreference::AddFilterFileToList);
    connect(ui.removeFilterBtn, &QPushButton::clicked, this, &AdvancePreference::RemoveFilterFileFromList);
    connect(ui.fileFilterCmbBox, &QComboBox::textActivated, this, &AdvancePreference::SetCmbToolTip);
    connect(ui.RemoveFilterButton, &QPushButton::clicked, this, &AdvancePreference::OnRemoveFilterAdded);
    ui.addFilterBtn->setStyleSheet(PreferenceButtonStyle(kMediumSmall));
    ui.removeFilterBtn->setStyleSheet(PreferenceButtonStyle(kMediumSmall));
    ui.RemoveFilterButton->setStyleSheet(
        PreferenceButtonStyle(QStringLiteral(":/images/Resources/img_NotActiveMedium.png")));
}

bool AdvancePreference::AddHeader()
{
    if (ui.KnowRadioButton->isChecked())
        return m_pManualPage->AddHeader();
    if (ui.DonotKnowRadioButton->isChecked())
        return m_pLearningPage->LearnHeader();
    return false;
}

void AdvancePreference::ResetAddHeader()
{
    ui.DonotKnowRadioButton->setChecked(true);
    ui.KnowRadioButton->setChecked(false);
    m_pManualPage->hide();
    m_pManualPage->ResetFields();
    m_pLearningPage->OnReset();
    m_pLearningPage->show();
}

void AdvancePreference::OnShowKnowWidget()
{
    ui.KnowRadioButton->setChecked(true);
    ui.DonotKnowRadioButton->setChecked(false);
    m_pLearningPage->hide();
    m_pManualPage->ResetFields();
    m_pManualPage->show();
}

void AdvancePreference::OnShowDontKnowWidget()
{
    ui.DonotKnowRadioButton->setChecked(true);
    ui.KnowRadioButton->setChecked(false);
    m_pManualPage->hide();
    m_pLearningPage->OnReset();
    m_pLearningPage->show();
}

void AdvancePreference::OnTabWidgetClicked(int index)
{
    if (index == 0) {
        m_pWindow->ShowAddHeaderButtons();
    } else if (index == 1) {
        CloseSizeEditor();
        ui.tableWidget->clearSelection();
        m_pWindow->ShowCloseButtonOnly();
        FillHeaderTable();
    } else if (index == 2) {
        m_pWindow->ShowSetFilterButtons();
        LoadFilterList();
    }
}

void AdvancePreference::CloseSizeEditor()
{
    ui.NewSizeLabel->hide();
    ui.NewSizelineEdit->hide();
    ui.NewSizeComboBox->hide();
    ui.EditSizeButton->setEnabled(false);
    ui.RemoveButton->setEnabled(false);
}

void AdvancePreference::FillHeaderTable()
{
    GlobalApp& app = App();
    ReadHeaderRecords(app.strHeaderFilePath, app.bBigEndianHost, false, &app.m_pFileTypeList,
                      &app.m_pFileTypeListEnd);
    QTableWidget* table = ui.tableWidget;
    table->setIconSize(QSize(16, 16));
    table->setRowCount(0);
    table->clearContents();
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    for (const FileTypeRecord* r = app.m_pFileTypeList; r; r = r->pNext) {
        const bool editable = r->bBuiltIn == 0 || (r->dwHeadFlag != 0 && UsesAverageSize(r->bTypeId));
        if (!editable)
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        auto cell = [&](const QString& text, Qt::Alignment align, bool sized) {
            auto* item = new QTableWidgetItem(text);
            item->setFlags(flags);
            item->setTextAlignment(align);
            if (sized)
                item->setSizeHint(QSize(24, 24));
            return item;
        };
        auto* name = cell(QLatin1Char(' ') + QString::fromLatin1(r->Name), Qt::AlignLeft | Qt::AlignVCenter, true);
        const QIcon icon = GetFormatIcon(r->bTypeId);
        if (!icon.isNull())
            name->setIcon(icon);
        table->setItem(row, 0, name);
        table->setItem(row, 1, cell(QLatin1Char(' ') + QString::fromLatin1(r->Extension),
                                    Qt::AlignLeft | Qt::AlignVCenter, true));
        table->setItem(row, 2, cell(QString::number(r->dwAverageSizeKB) + QLatin1Char(' '),
                                    Qt::AlignRight | Qt::AlignVCenter, true));
        table->setItem(row, 3, cell(QString::number(r->bTypeId), Qt::AlignLeft | Qt::AlignVCenter, false));
    }
    const QStringList labels{tr("File Type") + QStringLiteral("  "), tr("Extension") + QStringLiteral("  "),
                             tr("Size (KB)") + QStringLiteral("  "), tr("Id")};
    table->setHorizontalHeaderLabels(labels);
    for (int column = 0; column < 3; ++column) {
        QTableWidgetItem* header = table->horizontalHeaderItem(column);
        header->setForeground(Qt::white);
        header->setTextAlignment((column == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
}

void AdvancePreference::OnItemSelectionChanged(QTableWidgetItem* item)
{
    if (!item)
        return;
    m_nSelectedTypeId = 0;
    const QList<QTableWidgetItem*> selected = ui.tableWidget->selectedItems();
    if (selected.isEmpty())
        return;
    m_nSelectedRow = selected.first()->row();
    if (const QTableWidgetItem* id = ui.tableWidget->item(m_nSelectedRow, 3); id && !id->text().isEmpty())
        m_nSelectedTypeId = id->text().toUInt();
    quint32 size = 0;
    const FileTypeRecord* rec = App().m_pFileTypeList;
    while (rec && rec->bTypeId != m_nSelectedTypeId)
        rec = rec->pNext;
    if (rec) {
        size = rec->dwAverageSizeKB;
        ui.RemoveButton->setEnabled(rec->bBuiltIn == 0);
    }
    ui.EditSizeButton->setEnabled(true);
    ui.NewSizelineEdit->setText(QString::number(size));
    ui.NewSizeComboBox->setCurrentIndex(0);
    ui.NewSizeLabel->show();
    ui.NewSizelineEdit->show();
    ui.NewSizeComboBox->show();
}

void AdvancePreference::OnEditSize()
{
    if (UpdateHeaderSize()) {
        ui.tableWidget->clearSelection();
        CloseSizeEditor();
    }
}

bool AdvancePreference::UpdateHeaderSize()
{
    GlobalApp& app = App();
    const quint64 sizeKB = SizeTextToKB(ui.NewSizelineEdit->text(), ui.NewSizeComboBox->currentIndex() == 1);
    if (!IsAverageSizeInRange(sizeKB)) {
        app.ShowMessage(2, tr("Please enter file size between 1 KB and 2048 MB"), 1);
        return false;
    }
    switch (SetAverageSize(app, m_nSelectedTypeId, static_cast<quint32>(sizeKB))) {
    case HeaderEdit::NotFound:
        return false;
    case HeaderEdit::WriteFailed:
        ShowWriteFailure();
        FillHeaderTable();
        return false;
    case HeaderEdit::Written:
        break;
    }
    emit EditHeaderListSize(static_cast<unsigned long>(sizeKB));
    return true;
}

void AdvancePreference::AppendSizeInHeader(unsigned long sizeKB)
{
    auto* item = new QTableWidgetItem(QString::number(sizeKB));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    ui.tableWidget->setItem(m_nSelectedRow, 2, item);
    ui.tableWidget->clearSelection();
    ui.EditSizeButton->setEnabled(false);
}

void AdvancePreference::OnRemoveHeaderListEntry()
{
    if (RemoveUserFileType(App(), m_nSelectedTypeId) == HeaderEdit::WriteFailed)
        ShowWriteFailure();
    ui.tableWidget->removeRow(m_nSelectedRow);
    ui.tableWidget->clearSelection();
    CloseSizeEditor();
    m_pWindow->ShowCloseButtonOnly();
    FillHeaderTable();
}

void AdvancePreference::AddFilterFileToList()
{
    for (const QString& mask : SplitFilterText(ui.fileFilterCmbBox->currentText())) {
        if (m_masks.contains(mask))
            continue;
        ui.fileFilterListWidget->addItem(mask);
        m_masks.append(mask);
    }
    m_pWindow->EnableSetFilterButton();
    SetFilterControlsEnabled(true);
}

void AdvancePreference::SetFilterControlsEnabled(bool enabled)
{
    ui.removeFilterBtn->setEnabled(enabled);
    ui.includeFilterFileBtn->setEnabled(enabled);
    ui.excludeFileFilterBtn->setEnabled(enabled);
}

void AdvancePreference::RemoveFilterFileFromList()
{
    if (QListWidgetItem* current = ui.fileFilterListWidget->currentItem()) {
        m_masks.removeOne(current->text());
        delete ui.fileFilterListWidget->takeItem(ui.fileFilterListWidget->row(current));
    }
    if (m_masks.isEmpty()) {
        m_pWindow->DisableSetFilterButton();
        SetFilterControlsEnabled(false);
    }
    ui.fileFilterListWidget->update();
}

void AdvancePreference::SetCmbToolTip(const QString& text)
{
    ui.fileFilterCmbBox->setToolTip(text);
}

void AdvancePreference::ApplySavingFilter()
{
    quint8 mode;
    if (ui.includeFilterFileBtn->isChecked() && ui.includeFilterFileBtn->isEnabled())
        mode = 0;
    else if (ui.excludeFileFilterBtn->isChecked() && ui.excludeFileFilterBtn->isEnabled())
        mode = 1;
    else
        return;
    GlobalApp& app = App();
    BuildMaskList(app, m_masks);
    app.bExcludeMasks = mode;
    ui.RemoveFilterButton->setEnabled(true);
}

void AdvancePreference::OnRemoveFilterAdded()
{
    FreeMaskList(App());
    LoadFilterList();
    ui.tabWidget->setCurrentIndex(1);
    ui.tabWidget->setCurrentIndex(2);
}

void AdvancePreference::LoadFilterList()
{
    const GlobalApp& app = App();
    ui.fileFilterListWidget->clear();
    m_masks.clear();
    if (!app.m_pMaskList) {
        ui.includeFilterFileBtn->setChecked(true);
        SetFilterControlsEnabled(false);
        ui.RemoveFilterButton->setEnabled(false);
        m_pWindow->DisableSetFilterButton();
    } else {
        ui.includeFilterFileBtn->setChecked(app.bExcludeMasks == 0);
        ui.excludeFileFilterBtn->setChecked(app.bExcludeMasks != 0);
        SetFilterControlsEnabled(true);
        ui.RemoveFilterButton->setEnabled(true);
        m_pWindow->EnableSetFilterButton();
        for (const MaskItem* item = app.m_pMaskList; item; item = item->next) {
            const QString mask = QString::fromLatin1(item->mask);
            ui.fileFilterListWidget->addItem(mask);
            m_masks.append(mask);
        }
    }
    ui.fileFilterCmbBox->setCurrentIndex(0);
}
