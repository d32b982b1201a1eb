#include "repair/app/ShellGlobals.h"

namespace mendora {

QString strPlistPath;
QString HelpFilePath;
QString strKeswoldLauncherName;
QString strDestinationPath;
QString strSystemRoot = QStringLiteral("/");
RebuildThread* m_RebuildThread = nullptr;
PermissionsThread* m_PermissionsThread = nullptr;
QWaitClass* pWaitClass = nullptr;
VellicorMainPage* pMainWin = nullptr;
bool bRefreshDrive = false;
bool m_bMax = false;
bool bJournalButton = false;
std::atomic<bool> bBootProcessRunning{false};
QMap<QString, QIcon> m_MapListDriveIcon;

QSettings GeometryStore()
{
    return QSettings(QStringLiteral("Corvane"), QStringLiteral("MendoraGeometry"));
}

} // namespace mendora
