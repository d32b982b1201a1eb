#pragma once
#include <QString>

namespace mendora {

// The repair program's process-wide values, set once at start-up unless said otherwise.
extern QString strPlistPath;           // the configuration property list "Mendora.plist"
extern QString HelpFilePath;           // the folder of the "help" folder and the agreement documents

} // namespace mendora
