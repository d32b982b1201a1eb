#include "platform/MediumOfPath.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

bool MediumOfPath(const QString& path, BlockMedium* medium)
{
    struct stat st {};
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return false;
    const QString number = QStringLiteral("%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    for (const BlockMedium& whole : ListWholeMedia()) {
        if (whole.devNumber == number) {
            *medium = whole;
            return true;
        }
        for (const BlockMedium& part : ListPartitions(whole)) {
            if (part.devNumber == number) {
                *medium = part;
                return true;
            }
        }
    }
    return false;
}

qint64 FreeBytesAt(const QString& path)
{
    struct statvfs vfs {};
    if (::statvfs(path.toUtf8().constData(), &vfs) != 0)
        return 0;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}
