/*
 * Checks the frame around the scan results: toolbar, window buttons, menus, the switch to other
 * windows, the arrow keys and the caption area. Most tests build a ScanResults on the stack, press
 * a button found by its tooltip and look at what is visible afterwards. The window takes its cues
 * from flags in the global App(), above all bBusy, which blocks closing and going back. Dialogs
 * are answered by a function set for the test, so no test waits for a user.
 */
#include "../app/GuiTestSupport.h"
#include "WindowLookup.h"

#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"
#include "recovery/gui/settings/QPreferencesMainWindow.h"
#include "ui/PathText.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList MenuTexts(const QMenu* menu)
{
    // Turns a menu into plain strings so that order, separators and enabled state can be compared
    // in one go: a separator becomes "-", and a disabled entry gets " (off)" after its text.
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + (action->isEnabled() ? "" : " (off)"));
    return texts;
}

QTreeWidget* DetailsTree(const ScanResults& window)
{
    // The window holds more than one tree, and the details list is told by its 16 columns. A
    // change in the column count makes this return null, which the caller asserts against.
    for (QTreeWidget* tree : window.findChildren<QTreeWidget*>())
        if (tree->columnCount() == 16)
            return tree;
    return nullptr;
}

// Top-level windows of a type the test opened, deleted with the test.
template <class T>
QList<T*> Shown()
{
    QList<T*> found;
    // Goes through all top-level windows of the application and keeps the visible ones of type T,
    // so windows that exist but are hidden do not count as opened.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            found << t;
    return found;
}

class ScanResultsFrameTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Tests set these flags in the global App(), and an assertion may end a test before it
        // sets them back. A bBusy left at 1 would make the next window refuse to close or go back.
        App().bBusy = 0;
        App().bCoverFlowView = 0;
    }
};

}  // namespace

TEST_F(ScanResultsFrameTest, ToolbarFollowsTheLabSetting)
{
    struct Case {
        Values config;
        QString labTip;
        bool labShown;
    };
    const Case cases[] = {
        {{}, "Corvane Laboratory Services", false},
        {{{"LabService", true}, {"LabTitle", "Our Lab"}}, "Our Lab", true},
    };
    for (const Case& c : cases) {
        // Made before the window and destroyed after it, so the settings are in place while the
        // toolbar is being built.
        Bundle bundle(c.config);
        ScanResults window;
        for (const char* tip : {"Back", "Forward", "Show items in icon view", "Show items in details view",
                                "Show items in list view", "Show items in cover flow view", "Preferences",
                                "Perform tasks with the selected item", "Help"}) {
            QPushButton* button = ButtonWithTip(window, tip);
            ASSERT_NE(button, nullptr) << tip;
            // isHidden() is asked because the window is never shown here: isVisible() would be
            // false for every button, whatever its own setting.
            EXPECT_FALSE(button->isHidden()) << tip;
        }
        for (const char* view : {"Show items in icon view", "Show items in cover flow view"})
            EXPECT_TRUE(ButtonWithTip(window, view)->isCheckable()) << view;
        QPushButton* lab = ButtonWithTip(window, c.labTip);
        ASSERT_NE(lab, nullptr) << c.labTip.toStdString();
        // The lab button exists in both cases and is only hidden without the setting, so it can be
        // looked up by its tooltip either way.
        EXPECT_EQ(!lab->isHidden(), c.labShown);
        EXPECT_TRUE(window.findChild<QProgressBar*>()->isHidden());
        EXPECT_TRUE(ButtonWithTip(window, "Stop showing items")->isHidden());
    }
}

TEST_F(ScanResultsFrameTest, WindowButtonsMinimiseAndToggleMaximised)
{
    ScanResults window;
    window.show();
    auto* maximize = window.findChild<MaximizeButton*>();
    ASSERT_NE(maximize, nullptr);
    maximize->click();
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    maximize->click();
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    window.findChild<MinimizeButton*>()->click();
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
}

TEST_F(ScanResultsFrameTest, CloseButtonIsRefusedWhileAScanRuns)
{
    ScanResults window;
    window.show();
    QString said;
    SetModalAnswerer([&](QDialog& dialog) {
        // simplified() turns line breaks and runs of blanks into single blanks, so the comparison
        // does not depend on how the dialog wraps its text.
        said = WithoutPathMarks(dialog.findChild<QTextEdit*>()->toPlainText()).simplified();
        return int(QDialog::Accepted);
    });
    App().bBusy = 1;
    window.findChild<CloseTitleButton*>()->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(said, "Application Running. Please halt the current process to Exit.");
    // Emptied so that the second check cannot be met by the text of the first dialog.
    said.clear();
    App().bBusy = 0;
    // Idle and without results: the program asks before it ends; no answer keeps it.
    window.findChild<CloseTitleButton*>()->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(said, "Do you want to close Corvane Bramkin Mac Data Recovery ?");
    // The answerer holds a reference to the local "said" and must be gone before that string is.
    SetModalAnswerer({});
}

TEST_F(ScanResultsFrameTest, BackHandsOverToTheDriveListOnlyWhenIdle)
{
    DriveListWindow drives;
    ScanResults window;
    // The two windows know nothing of each other here; Back only emits OnGoBack, and this
    // connection is what brings up the drive list. While busy, neither window changes.
    QObject::connect(&window, &ScanResults::OnGoBack, &drives, &DriveListWindow::OnThisPage);
    window.show();
    window.move(40, 50);

    App().bBusy = 1;
    ButtonWithTip(window, "Back")->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(drives.isVisible());

    App().bBusy = 0;
    ButtonWithTip(window, "Back")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(drives.isVisible());
    // The position is stored on leaving, in the same form saveGeometry() gives, so that it can be
    // compared with the window after it has been hidden.
    EXPECT_EQ(GeometryStore().value("geometry").toByteArray(), window.saveGeometry());
}

TEST_F(ScanResultsFrameTest, HelpOpensThePreviewPageWithBlanksEscaped)
{
    Bundle bundle({});
    App().strResourcesPath = bundle.file("Salvora Data/Resources");
    Bundle::Ship("help/Preview_Scan_Result.htm");
    ScanResults window;
    // Has to exist before the click, as it collects the address the click opens.
    UrlCatcher urls;
    ButtonWithTip(window, "Help")->click();
    ASSERT_EQ(urls.opened.size(), 1);
    // The default form of toString() would show %20 as a blank again, so only the fully encoded
    // form can prove the escaping.
    EXPECT_TRUE(urls.opened[0].toString(QUrl::FullyEncoded)
                    .endsWith("/Salvora%20Data/Resources/help/Preview_Scan_Result.htm"));
}

TEST_F(ScanResultsFrameTest, MenusOfferOnlyWhatTheResultsWindowCanDo)
{
    ScanResults window;
    QMenu* tasks = ButtonWithTip(window, "Perform tasks with the selected item")->menu();
    QMenu* settings = ButtonWithTip(window, "Preferences")->menu();
    ASSERT_TRUE(tasks && settings);
    EXPECT_EQ(MenuTexts(tasks), QStringList({"Save Scan (off)", "Load Scan (off)", "-", "Create Image (off)",
                                             "Load Image (off)"}));
    EXPECT_EQ(MenuTexts(settings), QStringList({"Settings...", "-", "Update..."}));

    auto preferences = std::make_unique<QPreferencesMainWindow>();
    App().m_pPreferences = preferences.get();
    settings->actions().first()->trigger();
    EXPECT_TRUE(preferences->isVisible());
    // The global pointer does not own the window; the unique_ptr does. It is cleared here for the
    // check below and must not outlast the object.
    App().m_pPreferences = nullptr;
    // Without the global window the entry does nothing rather than fail.
    settings->actions().first()->trigger();
}

TEST_F(ScanResultsFrameTest, WindowSwitchesHideTheResultsForTheNextWindow)
{
    for (const char* slot : {"OnLoadScanWindow", "OnLoadImageWindow"}) {
        ScanResults window;
        window.show();
        // Calling by name works whatever the slot's access, and it returns false if no such slot
        // exists, so a renamed slot fails here.
        ASSERT_TRUE(QMetaObject::invokeMethod(&window, slot)) << slot;
        EXPECT_FALSE(window.isVisible()) << slot;
        const int opened = Shown<LoadScanWindow>().size() + Shown<LoadImageWindow>().size();
        // Both window types are added up, so the slot must open one window and not two.
        EXPECT_EQ(opened, 1) << slot;
        // Nothing else in the test owns the opened windows. Left alive, the first would be counted
        // again in the second round and make two.
        qDeleteAll(Shown<LoadScanWindow>());
        qDeleteAll(Shown<LoadImageWindow>());
    }
}

TEST_F(ScanResultsFrameTest, ArrowsMoveTheCurrentRowOnlyInCoverFlow)
{
    struct Case {
        bool coverFlow;
        int start;
        Qt::Key key;
        int expected;
    };
    // Right and Left step one row and stop at the ends, so 2 stays 2 and 0 stays 0. Outside cover
    // flow, or with Up, the row does not move.
    const Case cases[] = {
        {true, 1, Qt::Key_Right, 2}, {true, 1, Qt::Key_Left, 0}, {true, 2, Qt::Key_Right, 2},
        {true, 0, Qt::Key_Left, 0},  {false, 1, Qt::Key_Right, 1}, {true, 1, Qt::Key_Up, 1},
    };
    ScanResults window;
    QTreeWidget* tree = DetailsTree(window);
    ASSERT_NE(tree, nullptr);
    for (const char* name : {"a", "b", "c"})
        new QTreeWidgetItem(tree, QStringList(name));
    for (const Case& c : cases) {
        App().bCoverFlowView = c.coverFlow;
        tree->setCurrentItem(tree->topLevelItem(c.start));
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        // The arrow counts as handled even where the row stays put. A key event starts out
        // accepted, so the opposite result for Escape below means that the window turned it down.
        EXPECT_TRUE(press.isAccepted());
        EXPECT_EQ(tree->indexOfTopLevelItem(tree->currentItem()), c.expected) << c.start << " key " << c.key;
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(escape.isAccepted());
}

TEST_F(ScanResultsFrameTest, CaptionIsTheTopStripOfTheWindow)
{
    ScanResults window;
    // The limits lie between neighbouring points: x 919 is inside and 920 is not, y 66 is inside
    // and 67 is not.
    EXPECT_TRUE(window.IsPointInCaption({919, 66}));
    EXPECT_FALSE(window.IsPointInCaption({920, 66}));
    EXPECT_FALSE(window.IsPointInCaption({10, 67}));
}
