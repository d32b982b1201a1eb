#include "ui/HostProgram.h"

#include <QtGlobal>

namespace {

const HostProgram* gHost = nullptr;

} // namespace

QColor HostProgram::TitleTextColour() const
{
    return QColor(115, 115, 141);
}

QString HostProgram::ProductTitle() const
{
    return QString();
}

QString HostProgram::WindowTitle() const
{
    return QString();
}

QString HostProgram::ResourcesPath() const
{
    return QString();
}

void HostProgram::ShowMessage(int, const QString& text, int) const
{
    qWarning("%s", qPrintable(text));
}

bool HostProgram::OwnBootMedia() const
{
    return false;
}

QString HostProgram::LauncherToReopen() const
{
    return QString();
}

void SetHostProgram(const HostProgram* host)
{
    gHost = host;
}

const HostProgram& Host()
{
    static const HostProgram neutral;
    return gHost ? *gHost : neutral;
}
