#include "MemorySource.h"

#include <sys/mman.h>
#include <unistd.h>

MemorySource::MemorySource(const uint8_t* data, size_t size)
{
    m_fd = memfd_create("salvora-fuzz", MFD_CLOEXEC);
    if (m_fd < 0)
        return;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(m_fd, data + done, size - done);
        if (n <= 0) {
            close(m_fd);
            m_fd = -1;
            return;
        }
        done += size_t(n);
    }
}

MemorySource::~MemorySource()
{
    if (m_fd >= 0)
        close(m_fd);
}

QString MemorySource::path() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}
