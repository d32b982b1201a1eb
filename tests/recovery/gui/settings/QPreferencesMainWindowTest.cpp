#include "PreferencesTestSupport.h"

#include "recovery/gui/settings/AdvancePreference.h"
#include "recovery/gui/settings/FileListSettings.h"
#include "recovery/gui/settings/GeneralPreference.h"
#include "recovery/gui/settings/ManuallyAddHeaderWdgt.h"
#include "recovery/gui/settings/QPreferencesMainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

QPushButton* ButtonWithTip(QWidget& window, const char* tip)
{
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (b->toolTip() == QLatin1String(tip))
            return b;
    }
    ADD_FAILURE() << "no button " << tip;
    return nullptr;
}

QPushButton* ButtonWithText(QWidget& window, const char* text)
{
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String(text) && b->window() == &window)
            return b;
    }
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

// "A" Add Header, "F" Set Filter, "C" Close: the visible bottom buttons.
QString BottomButtons(QPreferencesMainWindow& window)
{
    QString shown;
    if (!ButtonWithText(window, "Add Header")->isHidden())
        shown += QLatin1Char('A');
    if (!ButtonWithText(window, "Set Filter")->isHidden())
        shown += QLatin1Char('F');
    if (!ButtonWithText(window, "Close")->isHidden())
        shown += QLatin1Char('C');
    return shown;
}

class PreferencesWindow : public PreferencesState
{
};

// Each page button shows its own page and frame and sets the bottom buttons;
// the advanced page's tabs switch them again.
TEST_F(PreferencesWindow, PageButtonsAndBottomButtons)
{
    QPreferencesMainWindow window;
    window.ShowGeneralPage();
    window.show();
    struct PageCase {
        const char* tip;
        QWidget* page;
        QWidget* frame;
        const char* buttons;
    };
    const PageCase pages[] = {
        {"Supported File Types", window.FileListPage(), window.FileListFrame, "C"},
        {"Advance Options", window.AdvancedPage(), window.AddHeaderFrame, "AC"},
        {"Preview", window.GeneralPage(), window.PreviewFrame, "C"},
    };
    for (const PageCase& c : pages) {
        ButtonWithTip(window, c.tip)->click();
        EXPECT_TRUE(ButtonWithTip(window, c.tip)->isChecked()) << c.tip;
        for (QWidget* page : {static_cast<QWidget*>(window.FileListPage()), static_cast<QWidget*>(window.AdvancedPage()),
                              static_cast<QWidget*>(window.GeneralPage())})
            EXPECT_EQ(page->isVisible(), page == c.page) << c.tip;
        EXPECT_TRUE(c.frame->isVisible()) << c.tip;
        EXPECT_EQ(BottomButtons(window), QLatin1String(c.buttons)) << c.tip;
    }

    ButtonWithTip(window, "Advance Options")->click();
    QTabWidget* tabs = window.AdvancedPage()->ui.tabWidget;
    const QPair<int, const char*> tabCases[] = {{1, "C"}, {2, "FC"}, {0, "AC"}};
    for (const auto& [tab, buttons] : tabCases) {
        tabs->setCurrentIndex(tab);
        EXPECT_EQ(BottomButtons(window), QLatin1String(buttons)) << tab;
    }
    // Leaving on the filter tab and coming back opens the Add Header tab again.
    tabs->setCurrentIndex(2);
    ButtonWithTip(window, "Preview")->click();
    ButtonWithTip(window, "Advance Options")->click();
    EXPECT_EQ(tabs->currentIndex(), 0);

    // The enabled state of Set Filter survives hiding.
    window.DisableSetFilterButton();
    window.ShowSetFilterButtons();
    EXPECT_FALSE(ButtonWithText(window, "Set Filter")->isHidden());
    EXPECT_FALSE(ButtonWithText(window, "Set Filter")->isEnabled());
    window.ShowCloseButtonOnly();
    window.ShowCloseButtonOnly();
    EXPECT_EQ(BottomButtons(window), QStringLiteral("C"));

    // Opening again always starts on the general page with every page button.
    window.ShowGeneralPage();
    EXPECT_TRUE(ButtonWithTip(window, "Preview")->isChecked());
    EXPECT_TRUE(window.GeneralPage()->isVisible());
    EXPECT_EQ(BottomButtons(window), QStringLiteral("C"));
    EXPECT_TRUE(window.IsPointInCaption({0, 0}));
    EXPECT_TRUE(window.IsPointInCaption({461, 66}));
    EXPECT_FALSE(window.IsPointInCaption({0, 67}));
}

TEST_F(PreferencesWindow, EscapeAndReturnKeepItOpen)
{
    QPreferencesMainWindow window;
    window.ShowGeneralPage();
    window.show();
    ButtonWithTip(window, "Advance Options")->click();
    window.AdvancedPage()->ui.KnowRadioButton->click();
    QLineEdit* name = window.AdvancedPage()->ManualPage()->ui.SoftwareNameLineEdit;
    for (QWidget* target : {static_cast<QWidget*>(&window), static_cast<QWidget*>(name)}) {
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            EXPECT_TRUE(window.isVisible()) << key;
        }
    }
    EXPECT_EQ(App().m_pFileTypeListEnd->bTypeId, 235) << "a key added a file type";
}

// Every way out stores the general page's controls, from whichever page.
TEST_F(PreferencesWindow, LeavingFromAnyPageSaves)
{
    QPreferencesMainWindow window;
    struct ExitCase {
        const char* tip;
        bool viaClose;   // else the window system's close
    };
    const ExitCase cases[] = {{"Preview", true}, {"Supported File Types", false}, {"Advance Options", true},
                              {"Advance Options", false}};
    bool thumbs = false;
    for (const ExitCase& c : cases) {
        window.ShowGeneralPage();
        window.show();
        ButtonWithTip(window, c.tip)->click();
        window.GeneralPage()->findChild<QCheckBox*>(QStringLiteral("ThumbPreviewCheckBox"))->setChecked(thumbs);
        if (c.viaClose)
            ButtonWithText(window, "Close")->click();
        else
            window.close();
        EXPECT_FALSE(window.isVisible()) << c.tip;
        EXPECT_EQ(Store().value("ShowThumbPreview").toBool(), thumbs) << c.tip;
        thumbs = !thumbs;
    }
}

// A deep scan holds the list it started with; closing the window publishes
// the new selection without touching it.
TEST_F(PreferencesWindow, ClosingDuringAScanLeavesTheScansList)
{
    QPreferencesMainWindow window;
    BuildSelectedFileTypeList();
    const SelectedFileTypesPtr running = CurrentSelectedFileTypes(App());
    const size_t before = running->records.size();
    ASSERT_GT(before, 0u);
    window.ShowGeneralPage();
    window.show();
    ButtonWithTip(window, "Supported File Types")->click();
    for (FileTypeGroup* group : window.FileListPage()->Groups())
        emit group->checkBox->clicked(false);
    ButtonWithText(window, "Close")->click();
    EXPECT_EQ(running->records.size(), before);
    EXPECT_EQ(CurrentSelectedFileTypes(App())->records.size(), 0u);
}

// The typed signature becomes the first user type; the window hides and says so.
TEST_F(PreferencesWindow, AddHeaderByHand)
{
    QPreferencesMainWindow window;
    window.ShowGeneralPage();
    window.show();
    ButtonWithTip(window, "Advance Options")->click();
    window.AdvancedPage()->ui.KnowRadioButton->click();
    Ui_ManuallyAddHeader& form = window.AdvancedPage()->ManualPage()->ui;
    form.SoftwareNameLineEdit->setText(QStringLiteral("Tracker Song"));
    form.FileExtensionLineEdit->setText(QStringLiteral("trk"));
    form.GroupComboBox->setCurrentIndex(4);
    form.MaxFileSizeLineEdit->setText(QStringLiteral("2048"));
    form.SizeComboBox->setCurrentIndex(1);
    form.HeaderLineEdit->setText(QStringLiteral("01 ff 0c d1 f4 00 03 05"));
    form.AtOffsetLineEdit->setText(QStringLiteral("4"));
    MessageCatcher catcher;
    ButtonWithText(window, "Add Header")->click();
    ASSERT_EQ(catcher.messages.size(), 1);
    EXPECT_TRUE(catcher.messages[0].contains(QStringLiteral("New Header Added Successfully.")));
    EXPECT_FALSE(window.isVisible());

    const FileTypeRecord* rec = App().m_pFileTypeListEnd;
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->bTypeId, 236);
    EXPECT_STREQ(rec->Name, "Tracker Song");
    EXPECT_STREQ(rec->Extension, "trk");
    EXPECT_EQ(rec->bGroup, 5);
    EXPECT_EQ(quint32(rec->dwAverageSizeKB), 2097152u);
    EXPECT_EQ(quint32(rec->dwSignatureOffset), 4u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec->Signature), 15),
              QByteArray("\x01\xFF\x0C\xD1\xF4\x00\x03\x05", 8) + QByteArray(7, 0));
    EXPECT_EQ(QFile(App().strHeaderFilePath).size(), 237 * 328);
}

// What the manual page refuses, with its message; nothing is written.
TEST_F(PreferencesWindow, ManualEntryRefusals)
{
    QPreferencesMainWindow window;
    window.ShowGeneralPage();
    window.show();
    ButtonWithTip(window, "Advance Options")->click();
    window.AdvancedPage()->ui.KnowRadioButton->click();
    Ui_ManuallyAddHeader& form = window.AdvancedPage()->ManualPage()->ui;
    struct Case {
        const char* name;
        const char* size;
        int unit;
        const char* header;
        const char* message;
    };
    const Case cases[] = {
        {"", "5", 0, "4D 5A", "Please fill all the entries"},
        {"Typed", "5", 0, "", "Please fill all the entries"},
        {"Typed", "0", 0, "4D 5A", "Please enter file size between 1 KB and 2048 MB"},
        {"Typed", "2049", 1, "4D 5A", "Please enter file size between 1 KB and 2048 MB"},
        {"Typed", "2097153", 0, "4D 5A", "Please enter file size between 1 KB and 2048 MB"},
        {"Typed", "5", 0, "4D5A", "Invalid format of header.\nFollow instructions in left pane."},
        {"Typed", "5", 0, "4D 5", "Invalid format of header.\nFollow instructions in left pane."},
    };
    for (const Case& c : cases) {
        form.SoftwareNameLineEdit->setText(QLatin1String(c.name));
        form.FileExtensionLineEdit->setText(QStringLiteral("typ"));
        form.MaxFileSizeLineEdit->setText(QLatin1String(c.size));
        form.SizeComboBox->setCurrentIndex(c.unit);
        form.HeaderLineEdit->setText(QLatin1String(c.header));
        form.AtOffsetLineEdit->setText(QStringLiteral("0"));
        MessageCatcher catcher;
        ButtonWithText(window, "Add Header")->click();
        ASSERT_EQ(catcher.messages.size(), 1) << c.message;
        EXPECT_EQ(catcher.messages[0], QLatin1String(c.message));
        EXPECT_EQ(App().dwHeaderError, 4);
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_EQ(QFile(App().strHeaderFilePath).size(), 236 * 328);

    // An existing extension, declined: nothing written, nothing further said.
    form.FileExtensionLineEdit->setText(QStringLiteral(" pdf "));
    form.MaxFileSizeLineEdit->setText(QStringLiteral("5"));
    form.HeaderLineEdit->setText(QStringLiteral("4D 5A"));
    MessageCatcher cancel("CancelButton");
    ButtonWithText(window, "Add Header")->click();
    ASSERT_EQ(cancel.messages.size(), 1);
    EXPECT_TRUE(cancel.messages[0].startsWith(QStringLiteral("File extension already exists in the list.")));
    EXPECT_EQ(App().dwHeaderError, 2);
    EXPECT_EQ(QFile(App().strHeaderFilePath).size(), 236 * 328);
}

} // namespace
