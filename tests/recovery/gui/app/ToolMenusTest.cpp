/*
 * Builds the window chrome on a bare QMainWindow, attaches the menus to its buttons and checks
 * their entries and which buttons stay enabled. The chrome comes first because the menus are
 * attached to buttons it returns, and the task actions are made before the menu that shows them.
 */
#include "recovery/gui/app/ToolMenus.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MainChrome.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <utility>

namespace {

// "-" stands for a separator.
QStringList MenuTexts(const QPushButton* button)
{
    // The button must already have its menu attached, since the menu pointer is followed without a
    // check.
    QStringList texts;
    for (const QAction* action : button->menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// The callbacks do nothing, and the layout differs from its defaults only in the arrows.
WindowChrome Chrome(QMainWindow* window, bool arrows)
{
    ChromeLayout layout;
    layout.arrows = arrows;
    return BuildChrome(window, {[] {}, [] {}, [] {}}, layout);
}

TEST(ToolMenus, TasksMenuKeepsItsOrderAndFindsActionsByPlace)
{
    QMainWindow window;
    const WindowChrome chrome = Chrome(&window, true);
    const TasksActions tasks = MakeTasksActions(&window);
    auto* extra = new QAction(QStringLiteral("Create Bootable USB"), &window);
    AttachTasksMenu(chrome.tools.tasks, &window, tasks, extra);
    EXPECT_EQ(MenuTexts(chrome.tools.tasks), QStringList({"Save Scan", "Load Scan", "-", "Create Image", "Load Image",
                                                          "-", "Create Bootable USB"}));
    // Places count the four task actions without separators: Load Image is place 3 here, though it
    // is the fifth entry of the menu. The extra action has no place, so 4 is already out of range.
    EXPECT_EQ(tasks.At(0), tasks.saveScan);
    EXPECT_EQ(tasks.At(3), tasks.loadImage);
    EXPECT_EQ(tasks.At(-1), nullptr);
    EXPECT_EQ(tasks.At(4), nullptr);
    // With no actions made, even a valid place gives null.
    EXPECT_EQ(TasksActions().At(0), nullptr);
}

TEST(ToolMenus, SettingsMenuOpensNothingBeforeTheWindowsExist)
{
    GlobalApp& app = App();
    // Both pointers are set aside because App() outlives this test, and put back at the end. The
    // checks between are EXPECT, which do not return early, so the restore is reached. Triggering
    // has no check of its own: it passes by coming back.
    const auto preferences = std::exchange(app.m_pPreferences, nullptr);
    const auto update = std::exchange(app.m_pUpdatePreference, nullptr);
    QMainWindow window;
    const WindowChrome chrome = Chrome(&window, false);
    AttachSettingsMenu(chrome.tools.preferences, &window);
    EXPECT_EQ(MenuTexts(chrome.tools.preferences), QStringList({"Settings...", "-", "Update..."}));
    // The home window used to follow the pointers unchecked.
    for (QAction* action : chrome.tools.preferences->menu()->actions())
        action->trigger();
    app.m_pPreferences = preferences;
    app.m_pUpdatePreference = update;
}

TEST(ToolMenus, BusyChromeLeavesOnlyLabAndHelp)
{
    for (const bool arrows : {true, false}) {
        SCOPED_TRACE(arrows ? "with arrows" : "without arrows");
        QMainWindow window;
        const WindowChrome chrome = Chrome(&window, arrows);
        const ToolButtons& tools = chrome.tools;
        ShowChromeBusy(chrome, true);
        EXPECT_TRUE(tools.lab->isEnabled());
        EXPECT_TRUE(tools.help->isEnabled());
        EXPECT_FALSE(tools.preferences->isEnabled());
        EXPECT_FALSE(tools.tasks->isEnabled());
        // The arrow buttons are looked at only in the layout that asks for them.
        if (arrows) {
            EXPECT_FALSE(chrome.back->isEnabled());
            EXPECT_FALSE(chrome.forward->isEnabled());
        }
        // The same chrome leaves the busy state, so this also shows that the four tool buttons
        // recover from it.
        ShowChromeBusy(chrome, false);
        for (QPushButton* b : {tools.lab, tools.help, tools.preferences, tools.tasks})
            EXPECT_TRUE(b->isEnabled());
        if (arrows) {
            EXPECT_TRUE(chrome.back->isEnabled());
            EXPECT_FALSE(chrome.forward->isEnabled()) << "Forward waits for the window's own choice";
        }
    }
}

} // namespace
