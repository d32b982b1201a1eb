#include "TestHost.h"

#include "GuiTestHost.h"

void TestHost::ShowMessage(int type, const QString& text, int lineCount) const
{
    messages << QStringLiteral("%1|%2|%3").arg(type).arg(lineCount).arg(text);
}

TestHost& TheTestHost()
{
    static TestHost host;
    return host;
}

void InstallTestHost()
{
    SetHostProgram(&TheTestHost());
}
