#include "repair/app/ShellGlobals.h"

namespace mendora {

QString strPlistPath;
QString HelpFilePath;

} // namespace mendora
