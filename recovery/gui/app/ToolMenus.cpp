#include "recovery/gui/app/ToolMenus.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/LabServiceDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/settings/QPreferencesMainWindow.h"
#include "recovery/gui/settings/UpdatePreference.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("ToolMenus", text);
}

} // namespace

void ShowPreferencesWindow()
{
    if (QPreferencesMainWindow* window = App().m_pPreferences) {
        window->ShowGeneralPage();
        window->show();
    }
}

void ShowUpdateWindow()
{
    if (UpdatePreference* page = App().m_pUpdatePreference)
        page->show();
}

void ShowLabServices(QWidget* parent)
{
    LabServiceDlg dialog(parent);
    RunModal(dialog);
}

void AttachSettingsMenu(QPushButton* button, QWidget* window)
{
    auto* settings = new QAction(Text("Settings..."), window);
    auto* update = new QAction(Text("Update..."), window);
    AttachMenu(button, window, {settings, nullptr, update});
    QObject::connect(settings, &QAction::triggered, window, &ShowPreferencesWindow);
    QObject::connect(update, &QAction::triggered, window, &ShowUpdateWindow);
}

TasksActions MakeTasksActions(QWidget* window)
{
    return {new QAction(Text("Save Scan"), window), new QAction(Text("Load Scan"), window),
            new QAction(Text("Create Image"), window), new QAction(Text("Load Image"), window)};
}

QAction* TasksActions::At(int index) const
{
    QAction* const actions[] = {saveScan, loadScan, createImage, loadImage};
    return index >= 0 && index < 4 ? actions[index] : nullptr;
}

void AttachTasksMenu(QPushButton* button, QWidget* window, const TasksActions& actions, QAction* extra)
{
    QList<QAction*> items = {actions.saveScan, actions.loadScan, nullptr, actions.createImage, actions.loadImage};
    if (extra)
        items << nullptr << extra;
    AttachMenu(button, window, items);
}

void ConnectLabButton(QPushButton* button, QWidget* window)
{
    QObject::connect(button, &QPushButton::clicked, window, [window] { ShowLabServices(window); });
}
