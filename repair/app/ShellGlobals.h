#pragma once
#include <QIcon>
#include <QMap>
#include <QSettings>
#include <QString>

#include <atomic>

class PermissionsThread;
class RebuildThread;

namespace mendora {

class QWaitClass;
class VellicorMainPage;

// The repair program's process-wide values, set once at start-up unless said otherwise.
extern QString strPlistPath;           // the configuration property list "Mendora.plist"
extern QString HelpFilePath;           // the folder of the "help" folder and the agreement documents
extern QString strKeswoldLauncherName; // the launcher to reopen at exit
extern QString strDestinationPath;     // the program's private work folder (mode 0700)
extern QString strSystemRoot;          // "/" except in tests: where the system's marker files lie
extern RebuildThread* m_RebuildThread; // the one rebuild worker, owned by main()
extern PermissionsThread* m_PermissionsThread; // the one maintenance worker, owned by main()
extern QWaitClass* pWaitClass;         // the splash, hub of the device reloads
extern VellicorMainPage* pMainWin;     // the main window once made
extern bool bRefreshDrive;             // the main window exists: hot-plug reloads may run
extern bool m_bMax;                    // a task page was maximized when it last saved its geometry
extern bool bJournalButton;            // the permissions page works in journaling mode
extern std::atomic<bool> bBootProcessRunning; // a bootable volume is being built
extern QMap<QString, QIcon> m_MapListDriveIcon; // a whole disk's raw device path -> its icon; rebuilt at each fill

// The store of the main window's and the task pages' shared geometry.
QSettings GeometryStore();

} // namespace mendora
