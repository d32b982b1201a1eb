#include "recovery/gui/settings/FileListSettings.h"

#include "ui/DialogStyle.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/FileTypeEdits.h"
#include "recovery/engine/settings/FileTypeRecord.h"
#include "recovery/gui/settings/FormatIcons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMultiMap>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kStripHeight = 31;

const FileTypeGroupLayout kGroupLayouts[] = {
    {"PhotoFrame", "PhotoGroupLabel", "PhotoGroupButton", "PhotoCheckBox", "PhotoGroupPixmapLabel",
     QT_TRANSLATE_NOOP("FileListSettings", "Photo, Audio & Video formats"), {3, 5, 6}},
    {"DocumentFrame", "DocumentGroupLabel", "DocumentGroupButton", "DocumentCheckBox", "DocumentGroupPixmapLabel",
     QT_TRANSLATE_NOOP("FileListSettings", "Document formats"), {2}},
    {"ArchiveFrame", "ArchiveGroupLabel", "ArchiveGroupButton", "ArchiveCheckBox", "ArchiveGroupPixmapLabel",
     QT_TRANSLATE_NOOP("FileListSettings", "Archive formats"), {7}},
    {"ApplicationFrame", "ApplicationsGroupLabel", "ApplicationGroupButton", "ApplicationCheckBox",
     "ApplicationsGroupPixmapLabel", QT_TRANSLATE_NOOP("FileListSettings", "Application formats"), {1}},
    {"TextFrame", "TextGroupLabel", "TextGroupButton", "TextCheckBox", "TextGroupPixmapLabel",
     QT_TRANSLATE_NOOP("FileListSettings", "Text & other formats"), {4, 8}},
};

QString IndicatorStyle(const char* widget)
{
    return QStringLiteral("%1::indicator:checked {image: url(:/images/Resources/img_SelectCheckBox.png);}"
                          "%1::indicator:unchecked {image: url(:/images/Resources/img_UnSelectCheckBox.png);}"
                          "%1::indicator:indeterminate {image: url(:/images/Resources/img_PartiallyCheckBox.png);}")
        .arg(QLatin1String(widget));
}

QFont PageFont(int points)
{
    return QFont(QStringLiteral("Helvetica Neue"), points);
}

QTableWidgetItem* Cell(const QString& text, Qt::ItemFlags flags)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(flags);
    return item;
}

} // namespace

FileTypeGroup::FileTypeGroup(const FileTypeGroupLayout& layout, int tableHeight, QWidget* content,
                             FileListSettings* page)
    : QObject(page), m_codes(layout.codes)
{
    frame = new QFrame(content);
    frame->setObjectName(QLatin1String(layout.frame));
    frame->setFixedSize(440, kStripHeight);
    frame->setFrameShape(QFrame::NoFrame);
    pixmapLabel = new QLabel(frame);
    pixmapLabel->setObjectName(QLatin1String(layout.pixmapLabel));
    pixmapLabel->setGeometry(0, 0, 440, kStripHeight);
    pixmapLabel->setPixmap(QPixmap(QStringLiteral(":/images/Preferences/img_Blank.png")));
    pixmapLabel->setScaledContents(true);
    label = new QLabel(QString(15, QLatin1Char(' ')) + FileListSettings::tr(layout.stripText), frame);
    label->setObjectName(QLatin1String(layout.label));
    label->setGeometry(0, 0, 440, kStripHeight);
    label->setFont(PageFont(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(69, 69, 109));
    label->setPalette(palette);
    button = new QPushButton(frame);
    button->setObjectName(QLatin1String(layout.button));
    button->setGeometry(30, 9, 15, 15);
    button->setCheckable(true);
    button->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Preferences/img_FileListAdd.png)}"
        "QPushButton:checked{border-image: url(:/images/Preferences/img_FileListExpand.png)}"));
    checkBox = new QCheckBox(frame);
    checkBox->setObjectName(QLatin1String(layout.checkBox));
    checkBox->setGeometry(7, 6, 20, 20);
    checkBox->setStyleSheet(CheckBoxStyle());
    checkBox->setCheckState(Qt::Checked);

    table = new QTableWidget(content);
    table->setFixedSize(440, tableHeight);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnCount(4);
    table->setColumnWidth(0, 254);
    table->setColumnWidth(1, 85);
    table->setColumnWidth(2, 85);
    table->setColumnHidden(3, true);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setFont(PageFont(12));
    table->setFocusPolicy(Qt::StrongFocus);
    table->setStyleSheet(IndicatorStyle("QTableWidget") + App().strScrollBarStyle);
    table->hide();

    connect(button, &QPushButton::clicked, page, [this, page] { page->OnGroupButtonClicked(this); });
    connect(checkBox, &QCheckBox::clicked, this, &FileTypeGroup::OnChecked);
    connect(table, &QTableWidget::itemClicked, this, &FileTypeGroup::OnItemSelectionChanged);
    connect(table, &QTableWidget::cellClicked, this, &FileTypeGroup::UpdateHeaderList);
}

void FileTypeGroup::FillTable()
{
    const FileTypeRecord* list = App().m_pFileTypeList;
    QMultiMap<QString, quint32> byName;
    for (const FileTypeRecord* r = list; r; r = r->pNext) {
        if (Holds(r->bGroup))
            byName.insert(QString::fromLatin1(r->Name), r->bTypeId);
    }
    table->setRowCount(0);
    table->clearContents();
    const Qt::ItemFlags cellFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        for (const FileTypeRecord* r = list; r; r = r->pNext) {
            if (r->dwHeadFlag == 0 || !Holds(r->bGroup) || r->bTypeId != it.value())
                continue;
            const int row = table->rowCount();
            table->insertRow(row);
            auto* name = Cell(QString::fromLatin1(r->Name), cellFlags | Qt::ItemIsUserCheckable);
            const QIcon icon = GetFormatIcon(r->bTypeId);
            if (!icon.isNull())
                name->setIcon(icon);
            if (r->bSelected <= 1)
                name->setCheckState(r->bSelected ? Qt::Checked : Qt::Unchecked);
            table->setItem(row, 0, name);
            table->setItem(row, 1, Cell(QString::fromLatin1(r->Extension), cellFlags));
            table->setItem(row, 2, Cell(FileListSettings::GetSizeColumnText(r->bTypeId, r->dwAverageSizeKB), cellFlags));
            table->setItem(row, 3, Cell(QString::number(r->bTypeId), cellFlags));
        }
    }
    table->setHorizontalHeaderLabels({FileListSettings::tr("File Type"), FileListSettings::tr("Extension"),
                                      FileListSettings::tr("Size(KB)"), FileListSettings::tr("Id")});
}

void FileTypeGroup::UpdateCheckBox()
{
    int rows = 0;
    int ticked = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        if (!item)
            continue;
        ++rows;
        if (item->checkState() == Qt::Checked)
            ++ticked;
    }
    if (ticked == 0)
        checkBox->setCheckState(Qt::Unchecked);
    else
        checkBox->setCheckState(ticked == rows ? Qt::Checked : Qt::PartiallyChecked);
}

void FileTypeGroup::OnChecked(bool checked)
{
    checkBox->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    for (FileTypeRecord* r = App().m_pFileTypeList; r; r = r->pNext) {
        if (Holds(r->bGroup))
            r->bSelected = checked ? 1 : 0;
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QTableWidgetItem* item = table->item(row, 0))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void FileTypeGroup::OnItemSelectionChanged(QTableWidgetItem* item)
{
    if (!item)
        return;
    m_nClickedId = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QTableWidgetItem* first = table->item(row, 0))
            first->setSelected(false);
    }
    item->setSelected(true);
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    if (selected.isEmpty())
        return;
    if (const QTableWidgetItem* id = table->item(selected.first()->row(), 3))
        m_nClickedId = id->text().toUInt();
}

void FileTypeGroup::UpdateHeaderList(int row, int column)
{
    if (column != 0)
        return;
    const QTableWidgetItem* item = table->item(row, 0);
    FileTypeRecord* rec = App().m_pFileTypeList;
    while (rec && rec->bTypeId != m_nClickedId)
        rec = rec->pNext;
    if (item && rec) {
        if (item->checkState() == Qt::Checked)
            rec->bSelected = 1;
        else if (item->checkState() == Qt::Unchecked)
            rec->bSelected = 0;
    }
    UpdateCheckBox();
}

FileListSettings::FileListSettings(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    SetupGroups();
}

void FileListSettings::SetupGroups()
{
    m_pScrollArea = new QScrollArea(this);
    m_pScrollArea->setGeometry(10, 5, 440, 419);
    m_pScrollArea->setFrameShape(QFrame::NoFrame);
    m_pScrollArea->setFocusPolicy(Qt::StrongFocus);
    // Below the groups the area shows the page's colour.
    m_pScrollArea->setStyleSheet(App().strScrollBarStyle +
                                 QStringLiteral("QScrollArea{background-color: rgb(96, 96, 109);}"));
    m_pContent = new QWidget;
    QPalette palette = m_pContent->palette();
    palette.setColor(QPalette::Window, QColor(96, 96, 109));
    m_pContent->setPalette(palette);
    m_pContent->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_pContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(InformationFrame);
    // The text starts 3 pixels in: it ends 3 pixels before the strip's edges, not past them.
    InformationLabel->setFixedSize(InformationFrame->width() - 2 * InformationLabel->x(),
                                   InformationFrame->height() - 2 * InformationLabel->y());
    for (const FileTypeGroupLayout& look : kGroupLayouts) {
        auto* group = new FileTypeGroup(look, kTableHeight, m_pContent, this);
        auto* box = new QVBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(group->frame);
        box->addWidget(group->table);
        layout->addLayout(box);
        m_groups.append(group);
    }
    layout->addStretch();
    m_nContentHeight = InformationFrame->height() + kStripHeight * static_cast<int>(m_groups.size());
    m_pContent->resize(kContentWidth, m_nContentHeight);
    m_pScrollArea->setWidget(m_pContent);
}

QString FileListSettings::GetSizeColumnText(quint32 typeId, quint32 averageSizeKB)
{
    return UsesAverageSize(typeId) ? QString::number(averageSizeKB) : tr("Exact Size");
}

void FileListSettings::RefreshAllGroups()
{
    for (FileTypeGroup* group : m_groups)
        group->FillTable();
    m_nContentHeight = InformationFrame->height() + kStripHeight * static_cast<int>(m_groups.size());
    m_pContent->resize(kContentWidth, m_nContentHeight);
    for (FileTypeGroup* group : m_groups) {
        group->button->setChecked(group == m_groups.first());
        group->table->hide();
    }
    OnGroupButtonClicked(m_groups.first());
    for (FileTypeGroup* group : m_groups)
        group->UpdateCheckBox();
}

void FileListSettings::ShowTable(FileTypeGroup* group, bool open)
{
    m_nContentHeight += open ? kTableHeight : -kTableHeight;
    m_pContent->resize(kContentWidth, m_nContentHeight);
    group->button->setChecked(open);
    group->table->setVisible(open);
}

void FileListSettings::OnGroupButtonClicked(FileTypeGroup* clicked)
{
    ShowTable(clicked, clicked->table->isHidden());
    for (FileTypeGroup* group : m_groups) {
        if (group != clicked && !group->table->isHidden())
            ShowTable(group, false);
    }
}
