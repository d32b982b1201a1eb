#include "platform/PrivateTemp.h"

#include <QDir>

#include <cstdlib>

namespace {

QString& MadeDir()
{
    static QString dir;
    return dir;
}

void RemoveMadeDir()
{
    if (!MadeDir().isEmpty())
        QDir(MadeDir()).removeRecursively();
}

} // namespace

QString PrivateWorkDir()
{
    static const QString dir = [] {
        QByteArray templ = QDir::tempPath().toUtf8() + "/salvora-XXXXXX";
        if (!mkdtemp(templ.data()))
            return QString();
        MadeDir() = QString::fromUtf8(templ);
        std::atexit(RemoveMadeDir);
        return MadeDir();
    }();
    return dir;
}
