/*
 * Answers what the shared window parts ask of their host with this program's titles, text colour,
 * help path, boot state and launcher name.
 */
#include "repair/app/RepairHost.h"

#include "repair/app/MessageDialogs.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "ui/ModalQuestion.h"

#include <QCoreApplication>

namespace mendora {

QColor RepairHost::TitleTextColour() const
{
    return QColor(0xB4, 0xB4, 0xBA);
}

QString RepairHost::ProductTitle() const
{
    // The context and the text, leading space included, are the key of the translation; a change
    // to either loses it.
    return QCoreApplication::translate("VellicorMainPage", " Corvane Volume Repair");
}

QString RepairHost::WindowTitle() const
{
    return QCoreApplication::translate("MainPageDlg", "Corvane Volume Repair");
}

QString RepairHost::ResourcesPath() const
{
    return HelpFilePath;
}

void RepairHost::ShowMessage(int type, const QString& text, int lineCount) const
{
    Q_UNUSED(type);
    Q_UNUSED(lineCount);
    // The notice takes the text alone; neither the type nor the line count alters it.
    InformationClass notice;
    notice.ShowNotice(text);
    RunModal(notice);
}

bool RepairHost::OwnBootMedia() const
{
    return CheckForBootFromDVD();
}

QString RepairHost::LauncherToReopen() const
{
    return strKeswoldLauncherName;
}

} // namespace mendora
