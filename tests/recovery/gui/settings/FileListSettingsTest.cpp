#include "PreferencesTestSupport.h"

#include "recovery/gui/settings/FileListSettings.h"
#include "recovery/engine/settings/FileTypeEdits.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "TextFits.h"

#include <QScrollArea>

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>

#include <cstring>

namespace {

class SelectionPage : public PreferencesState
{
protected:
    void SetUp() override
    {
        PreferencesState::SetUp();
        GlobalApp& app = App();
        FreeFileTypeList(&app.m_pFileTypeList, &app.m_pFileTypeListEnd);
    }
    // id, name, group, head, selected
    void Add(quint8 id, const char* name, quint8 group, bool head = true, quint8 selected = 1)
    {
        FileTypeRecord r{};
        std::strcpy(r.Name, name);
        std::strcpy(r.Extension, "x");
        r.bTypeId = id;
        r.bGroup = group;
        r.dwHeadFlag = head ? 1 : 0;
        r.bSelected = selected;
        r.dwAverageSizeKB = 77;
        GlobalApp& app = App();
        AppendFileTypeCopy(r, &app.m_pFileTypeList, &app.m_pFileTypeListEnd);
    }
    static const FileTypeRecord* Record(int position)
    {
        const FileTypeRecord* r = App().m_pFileTypeList;
        while (r && position-- > 0)
            r = r->pNext;
        return r;
    }
    static QStringList Rows(const QTableWidget* table)
    {
        QStringList rows;
        for (int i = 0; i < table->rowCount(); ++i)
            rows << table->item(i, 0)->text() + QLatin1Char('/') + table->item(i, 3)->text();
        return rows;
    }
    static void ClickRow(FileTypeGroup* group, int row)
    {
        QTableWidgetItem* item = group->table->item(row, 0);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        emit group->table->itemClicked(item);
        emit group->table->cellClicked(row, 0);
    }
};

// Rows are the group's head records sorted by name (code units); further
// signatures and foreign group codes are no rows.
TEST_F(SelectionPage, GroupsListTheirHeadRecords)
{
    Add(14, "jpeg", 6);
    Add(15, "Zebra", 6);
    Add(16, "Zebra", 6);
    Add(17, "jpeg more", 6, false);
    Add(29, "wave", 5);
    Add(74, "pdf", 2);
    Add(80, "stray", 0);
    Add(81, "beyond", 9);
    FileListSettings page;
    page.RefreshAllGroups();
    const QList<FileTypeGroup*>& groups = page.Groups();
    ASSERT_EQ(groups.size(), 5);
    EXPECT_EQ(Rows(groups[0]->table), (QStringList{"Zebra/16", "Zebra/15", "jpeg/14", "wave/29"}));
    EXPECT_EQ(Rows(groups[1]->table), (QStringList{"pdf/74"}));
    for (int g = 2; g < 5; ++g) {
        EXPECT_EQ(groups[g]->table->rowCount(), 0);
        EXPECT_EQ(groups[g]->checkBox->checkState(), Qt::Unchecked) << "an empty group is unchecked";
    }
    EXPECT_EQ(groups[0]->checkBox->checkState(), Qt::Checked);
    EXPECT_EQ(groups[0]->table->item(0, 2)->text(), QStringLiteral("Exact Size"));

    // The first group is open after a refresh; one open group at a time.
    EXPECT_FALSE(groups[0]->table->isHidden());
    EXPECT_EQ(page.Content()->height(), 205 + 190);
    groups[1]->button->click();
    EXPECT_TRUE(groups[0]->table->isHidden());
    EXPECT_FALSE(groups[1]->table->isHidden());
    groups[1]->button->click();
    EXPECT_EQ(page.Content()->height(), 205);
}

// Row ticks write one record and move the group box through none, partial
// and all; the group box writes every record of its codes.
TEST_F(SelectionPage, TicksAndGroupBoxes)
{
    Add(29, "a wave", 5);
    Add(30, "b aiff", 5);
    Add(31, "b aiff more", 5, false, 1);
    Add(92, "zip", 7);
    FileListSettings page;
    page.RefreshAllGroups();
    FileTypeGroup* media = page.Groups()[0];
    ClickRow(media, 0);
    EXPECT_EQ(Record(0)->bSelected, 0);
    EXPECT_EQ(media->checkBox->checkState(), Qt::PartiallyChecked);
    ClickRow(media, 1);
    EXPECT_EQ(media->checkBox->checkState(), Qt::Unchecked);
    EXPECT_EQ(Record(2)->bSelected, 1) << "a row tick leaves further signatures";
    ClickRow(media, 1);
    EXPECT_EQ(media->checkBox->checkState(), Qt::PartiallyChecked);

    media->checkBox->click();   // partial -> checked
    EXPECT_EQ(media->checkBox->checkState(), Qt::Checked);
    for (int i : {0, 1, 2})
        EXPECT_EQ(Record(i)->bSelected, 1) << i;
    media->checkBox->click();
    for (int i : {0, 1, 2})
        EXPECT_EQ(Record(i)->bSelected, 0) << i;
    EXPECT_EQ(media->table->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Record(3)->bSelected, 1) << "another group's record changed";

    // A click beside the box selects and writes nothing.
    emit media->table->itemClicked(media->table->item(0, 1));
    emit media->table->cellClicked(0, 1);
    EXPECT_EQ(Record(0)->bSelected, 0);
}

// The information text shows whole inside its strip and the scroll area.
TEST_F(SelectionPage, TheInformationTextFits)
{
    FileListSettings page;
    page.show();
    page.RefreshAllGroups();
    QCoreApplication::processEvents();
    const QLabel* info = page.findChild<QLabel*>(QStringLiteral("InformationLabel"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(TextCutReason(*info).toStdString(), "");
    const auto* area = page.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    const QRect inView(info->mapTo(area->viewport(), QPoint(0, 0)), info->size());
    EXPECT_TRUE(area->viewport()->rect().contains(inView)) << "cut at the scroll area's edge";
}

TEST(SelectionSizeColumn, ExactOrAverage)
{
    EXPECT_EQ(FileListSettings::GetSizeColumnText(19, 5), QStringLiteral("Exact Size"));
    EXPECT_EQ(FileListSettings::GetSizeColumnText(20, 5), QStringLiteral("5"));
    EXPECT_EQ(FileListSettings::GetSizeColumnText(236, 64), QStringLiteral("64"));
}

} // namespace
