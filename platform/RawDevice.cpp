#include "platform/RawDevice.h"

#include <fcntl.h>

int OpenRawDevice(const QString& path, bool writable)
{
    if (path.isEmpty())
        return -1;
    const QByteArray native = path.toUtf8();
    return ::open(native.constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
}
