#include "SyntheticDrives.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/app/VolumeRows.h"

#include "common/Drive.h"
#include "common/DriveList.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QStringList Texts(const QList<VolumeRow>& rows)
{
    QStringList texts;
    for (const VolumeRow& row : rows)
        texts << row.text;
    return texts;
}

TEST(VolumeList, OnlyMacExtendedVolumesAreListedInListOrder)
{
    StoredDrive disk{};
    disk.dwId = 1;
    SetTextField(disk.FileSystemName, sizeof disk.FileSystemName, sizeof disk.FileSystemName, "HFS+");
    StoredDrive hidden = Volume({7, QStringLiteral("Hidden"), 0, "HFS+", kGiB});
    hidden.bHidden = 1;
    StoredDrive freeArea = Volume({8, QStringLiteral("Free"), 0, "HFS+", kGiB});
    freeArea.bFreeOrSystem = 1;
    const QList<StoredDrive> records = {
        disk,
        Volume({2, QStringLiteral("Mac"), 0, "HFS+", kGiB}),
        Volume({3, QStringLiteral("Container"), 6, "APFS", kGiB}),
        Volume({4, QStringLiteral("Stick"), 3, "ExFAT", kGiB}),
        Volume({5, QStringLiteral("Case"), 0, "HFSX", kGiB}),
        Volume({6, QStringLiteral("Unknown"), 0, "", kGiB}),
        hidden,
        freeArea,
    };
    const QList<VolumeRow> rows = ListedVolumes(records, false);
    EXPECT_EQ(Texts(rows), QStringList({QStringLiteral("Mac"), QStringLiteral("Case")}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, 2u);
    EXPECT_EQ(rows[1].id, 5u);
    EXPECT_EQ(rows[0].devicePath, QStringLiteral("/dev/rdisk0"));
}

TEST(VolumeList, RecoveryPartitionIsHiddenOnlyInsideItsSizeRange)
{
    struct Case {
        const char* name;
        quint64 bytes;
        bool listed;
    } const cases[] = {
        {"Recovery HD", 650000000, false},
        {"Recovery HD", 629145600, true},
        {"Recovery HD", 734003200, true},
        {"recovery hd", 650000000, false},
        {"", 650000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bytes));
        const QList<VolumeRow> rows = ListedVolumes({Volume({3, QString::fromLatin1(c.name), 0, "HFS+", c.bytes})}, false);
        EXPECT_EQ(rows.size(), c.listed ? 1 : 0);
    }
}

TEST(VolumeList, RowTextByNameLength)
{
    struct Case {
        QString name;
        QString text;
    } const cases[] = {
        {QString(), QStringLiteral("disk0s3")},
        {QStringLiteral("Macintosh HD"), QStringLiteral("Macintosh HD")},
        {QStringLiteral("Nineteen units name"), QStringLiteral("Nineteen units name")},
        {QStringLiteral("My Backup Volume 2014"), QStringLiteral("My\nBackup\nVolume\n2014\n")},
        {QString(25, QLatin1Char(' ')), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(VolumeRowText(Volume({3, c.name, 0, "HFS+", kGiB})), c.text);
    }
}

TEST(VolumeList, StartupVolumeIsLeftOutOnlyOnOwnBootMedia)
{
    StoredDrive startup = Volume({2, QStringLiteral("Macintosh HD"), 0, "HFS+", kGiB});
    startup.bStartupVolume = 1;
    EXPECT_EQ(ListedVolumes({startup}, false).size(), 1);
    EXPECT_TRUE(ListedVolumes({startup}, true).isEmpty());
}

class VolumeListPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDriveList({{2, QStringLiteral("First"), 0, "HFS+", kGiB},
                        {3, QStringLiteral("Data"), 6, "APFS", kGiB},
                        {7, QStringLiteral("Second"), 0, "HFSX", kGiB}});
        tree.show();
    }
    void TearDown() override
    {
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }

    QList<QPushButton*> VisibleButtons() const
    {
        QList<QPushButton*> visible;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QPushButton* button = panel.DetailButton(tree.topLevelItem(i));
            if (button && button->isVisible())
                visible << button;
        }
        return visible;
    }

    QTreeWidget tree;
    VolumeListPanel panel{&tree, false};
};

TEST_F(VolumeListPanelTest, RowsCarryIdsAndHiddenButtons)
{
    panel.ShowVolume();
    // The tree lays out and shows its item widgets when events run.
    QCoreApplication::processEvents();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("First"));
    EXPECT_EQ(tree.topLevelItem(0)->text(1), QStringLiteral("2"));
    EXPECT_EQ(tree.topLevelItem(1)->text(1), QStringLiteral("7"));
    EXPECT_TRUE(tree.isColumnHidden(1));
    EXPECT_FALSE(tree.isColumnHidden(2));
    EXPECT_TRUE(VisibleButtons().isEmpty());
}

TEST_F(VolumeListPanelTest, SelectionShowsOnlyItsButtonAndARefillClearsIt)
{
    panel.ShowVolume();
    QSignalSpy selected(&panel, &VolumeListPanel::VolumeSelected);
    QTreeWidgetItem* second = tree.topLevelItem(1);
    tree.setCurrentItem(second);
    emit tree.itemClicked(second, 0);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toUInt(), 7u);
    EXPECT_EQ(VisibleButtons(), QList<QPushButton*>({panel.DetailButton(second)}));

    panel.ShowVolume();
    EXPECT_TRUE(tree.selectedItems().isEmpty());
    EXPECT_TRUE(VisibleButtons().isEmpty());
}

TEST_F(VolumeListPanelTest, InfoButtonAsksForTheCardOnlyOnceAVolumeIsSelected)
{
    panel.ShowVolume();
    QSignalSpy card(&panel, &VolumeListPanel::DetailButtonClicked);
    QPushButton* button = panel.DetailButton(tree.topLevelItem(0));
    button->click();
    EXPECT_EQ(card.size(), 0);
    emit tree.itemClicked(tree.topLevelItem(0), 0);
    button->click();
    ASSERT_EQ(card.size(), 1);
    EXPECT_EQ(card[0][0].value<QPushButton*>(), button);
}

} // namespace
