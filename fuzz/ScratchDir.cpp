#include "ScratchDir.h"

#include <QDir>
#include <QFile>

#include <stdlib.h>

namespace {

struct Scratch {
    QString path;
    Scratch()
    {
        QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/salvora-fuzz-XXXXXX"));
        if (::mkdtemp(name.data()))
            path = QFile::decodeName(name);
    }
    ~Scratch()
    {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

} // namespace

const QString& ScratchDir()
{
    static const Scratch scratch;
    return scratch.path;
}
