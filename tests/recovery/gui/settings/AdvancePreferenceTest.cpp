#include "PreferencesTestSupport.h"

#include "recovery/gui/settings/AdvancePreference.h"
#include "recovery/engine/settings/FileTypeEdits.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/engine/settings/MaskItem.h"
#include "recovery/gui/settings/QPreferencesMainWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

class AdvancedPage : public PreferencesState
{
protected:
    void SetUp() override
    {
        PreferencesState::SetUp();
        window = std::make_unique<QPreferencesMainWindow>();
        window->ShowGeneralPage();
        page = window->AdvancedPage();
    }
    void TearDown() override
    {
        window.reset();
        PreferencesState::TearDown();
    }
    int RowOf(quint32 typeId) const
    {
        for (int row = 0; row < page->ui.tableWidget->rowCount(); ++row) {
            if (page->ui.tableWidget->item(row, 3)->text().toUInt() == typeId)
                return row;
        }
        return -1;
    }
    void SelectRow(quint32 typeId)
    {
        const int row = RowOf(typeId);
        ASSERT_GE(row, 0) << typeId;
        page->ui.tableWidget->selectRow(row);
        emit page->ui.tableWidget->itemClicked(page->ui.tableWidget->item(row, 0));
    }
    void AddUserType(const char* name)
    {
        ASSERT_TRUE(AppendHeaderRecord(App(), MakeUserFileType(QLatin1String(name), QStringLiteral("usr"), 8, 10, 0,
                                                               QByteArray("\x11\x22\x33", 3))));
    }

    std::unique_ptr<QPreferencesMainWindow> window;
    AdvancePreference* page = nullptr;
};

// The table lists the types sized by their average and the user's own; a
// built-in row cannot be removed, a user row can.
TEST_F(AdvancedPage, EditHeaderRows)
{
    AddUserType("Mine");
    page->ui.tabWidget->setCurrentIndex(1);
    for (quint32 id : {20u, 21u, 39u, 70u, 101u, 175u, 233u, 236u})
        EXPECT_GE(RowOf(id), 0) << id;
    // 40 and 235: a song container and an animated cursor, measured by their chunks.
    for (quint32 id : {0u, 14u, 19u, 74u, 40u, 235u})
        EXPECT_LT(RowOf(id), 0) << id;

    SelectRow(21);
    EXPECT_FALSE(page->ui.RemoveButton->isEnabled());
    EXPECT_TRUE(page->ui.EditSizeButton->isEnabled());
    EXPECT_EQ(page->ui.NewSizeComboBox->currentText(), QStringLiteral("KB"));
    SelectRow(236);
    EXPECT_TRUE(page->ui.RemoveButton->isEnabled());
    EXPECT_EQ(page->ui.NewSizelineEdit->text(), QStringLiteral("10"));

    page->ui.RemoveButton->click();
    EXPECT_LT(RowOf(236), 0);
    EXPECT_EQ(QFile(App().strHeaderFilePath).size(), 236 * 328);
}

// 2048 MB is the largest size; larger, zero, letters and nothing are refused.
TEST_F(AdvancedPage, EditSizeTable)
{
    page->ui.tabWidget->setCurrentIndex(1);
    struct Case {
        const char* text;
        int unit;
        bool stored;
        quint32 kb;
    };
    const Case cases[] = {
        {"2049", 1, false, 0}, {"0", 0, false, 0},       {"12ab", 0, false, 0},
        {"", 0, false, 0},     {"4194305", 1, false, 0}, {"2048", 1, true, 2097152},
    };
    for (const Case& c : cases) {
        SelectRow(20);
        page->ui.NewSizelineEdit->setText(QLatin1String(c.text));
        page->ui.NewSizeComboBox->setCurrentIndex(c.unit);
        MessageCatcher catcher;
        page->ui.EditSizeButton->click();
        GlobalApp reread;
        reread.strHeaderFilePath = App().strHeaderFilePath;
        reread.LoadHeaderFile();
        const FileTypeRecord* r = reread.m_pFileTypeList;
        while (r && r->bTypeId != 20)
            r = r->pNext;
        ASSERT_TRUE(r);
        if (c.stored) {
            EXPECT_TRUE(catcher.messages.isEmpty());
            EXPECT_EQ(quint32(r->dwAverageSizeKB), c.kb);
            EXPECT_EQ(page->ui.tableWidget->item(RowOf(20), 2)->text(), QStringLiteral("2097152"));
            EXPECT_TRUE(page->ui.NewSizelineEdit->isHidden());
        } else {
            EXPECT_EQ(catcher.messages, QStringList{"Please enter file size between 1 KB and 2048 MB"}) << c.text;
            EXPECT_NE(quint32(r->dwAverageSizeKB), 2097152u);
        }
    }
}

// Masks are collected once each, then applied with their mode; removing the
// filter saves everything again.
TEST_F(AdvancedPage, SavingFilter)
{
    page->ui.tabWidget->setCurrentIndex(2);
    QComboBox* combo = page->ui.fileFilterCmbBox;
    combo->setCurrentIndex(combo->findText(QStringLiteral("Video Files(*.avi,*.mp4,*.wmv,*.mov)")));
    page->ui.addFilterBtn->click();
    page->ui.addFilterBtn->click();
    EXPECT_EQ(page->ui.fileFilterListWidget->count(), 4);
    combo->setEditText(QStringLiteral("*.jpg,,*.JPG"));
    page->ui.addFilterBtn->click();
    EXPECT_EQ(page->ui.fileFilterListWidget->count(), 6);

    page->ui.excludeFileFilterBtn->setChecked(true);
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Set Filter"))
            b->click();
    }
    GlobalApp& app = App();
    EXPECT_EQ(app.bExcludeMasks, 1);
    int masks = 0;
    for (const MaskItem* m = app.m_pMaskList; m; m = m->next)
        ++masks;
    EXPECT_EQ(masks, 6);
    EXPECT_FALSE(GlobalApp::IsMaskedExtension(u"clip.MOV", app.m_pMaskList, app.bExcludeMasks));
    EXPECT_TRUE(GlobalApp::IsMaskedExtension(u"song.wav", app.m_pMaskList, app.bExcludeMasks));

    window->ShowGeneralPage();
    window->AdvancedPage()->ui.tabWidget->setCurrentIndex(2);
    EXPECT_EQ(page->ui.fileFilterListWidget->count(), 6) << "the applied filter is shown again";
    page->ui.RemoveFilterButton->click();
    EXPECT_FALSE(app.m_pMaskList);
    EXPECT_EQ(page->ui.fileFilterListWidget->count(), 0);
    EXPECT_TRUE(GlobalApp::IsMaskedExtension(u"clip.MOV", app.m_pMaskList, app.bExcludeMasks));
}

} // namespace
