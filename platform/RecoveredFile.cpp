#include "platform/RecoveredFile.h"

#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

const char kResourceForkAttr[] = "user.com.apple.ResourceFork";
const char kFinderInfoAttr[] = "user.com.apple.FinderInfo";

namespace {

constexpr int kMaxNameBytes = 255;

int OpenFolder(const QString& folder)
{
    return ::open(folder.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool WriteAll(int fd, const char* p, qint64 bytes)
{
    while (bytes > 0) {
        const ssize_t n = ::write(fd, p, size_t(bytes));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= n;
    }
    return true;
}

// Errors that mean "no attribute of this kind or size here", not a failed disk.
bool AttrUnsupported(int error)
{
    return error == ENOTSUP || error == E2BIG || error == ENOSPC || error == ERANGE || error == EPERM;
}

QByteArray AppleDoubleName(const QString& name)
{
    QString shortened = name;
    QByteArray bytes = "._" + shortened.toUtf8();
    while (bytes.size() > kMaxNameBytes && !shortened.isEmpty()) {
        shortened.chop(shortened.size() > 1 && shortened.back().isLowSurrogate() ? 2 : 1);
        bytes = "._" + shortened.toUtf8();
    }
    return bytes;
}

void PutBE32(QByteArray* out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out->append(b, 4);
}

} // namespace

RecoveredFile::~RecoveredFile()
{
    Close();
}

bool RecoveredFile::Create(const QString& folder, const QString& name, bool replace)
{
    Close();
    m_failed = false;
    m_error = 0;
    m_written = 0;
    m_folder = folder;
    m_name = name;
    const int dir = OpenFolder(folder);
    if (dir < 0) {
        m_error = errno;
        return false;
    }
    const QByteArray n = name.toUtf8();
    if (replace) {
        struct stat st {};
        if (::fstatat(dir, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode) || ::unlinkat(dir, n.constData(), 0) != 0) {
                m_error = S_ISDIR(st.st_mode) ? EISDIR : errno;
                ::close(dir);
                return false;
            }
        }
    }
    m_fd = ::openat(dir, n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0)
        m_error = errno;
    ::close(dir);
    return m_fd >= 0;
}

bool RecoveredFile::Append(const void* data, qint64 bytes)
{
    if (m_fd < 0 || m_failed)
        return false;
    errno = 0;
    if (!WriteAll(m_fd, static_cast<const char*>(data), bytes)) {
        m_error = errno ? errno : ENOSPC;
        m_failed = true;
    } else {
        m_written += bytes;
    }
    return !m_failed;
}

bool RecoveredFile::SetMacParts(const QByteArray& resourceFork, const QByteArray& finderInfo)
{
    if (m_fd < 0)
        return false;
    if (resourceFork.isEmpty() && finderInfo.isEmpty())
        return true;
    m_written += resourceFork.size();
    bool attrs = true;
    if (!finderInfo.isEmpty()
        && ::fsetxattr(m_fd, kFinderInfoAttr, finderInfo.constData(), size_t(finderInfo.size()), 0) != 0) {
        if (!AttrUnsupported(errno))
            return false;
        attrs = false;
    }
    if (attrs && !resourceFork.isEmpty()
        && ::fsetxattr(m_fd, kResourceForkAttr, resourceFork.constData(), size_t(resourceFork.size()), 0) != 0) {
        if (!AttrUnsupported(errno))
            return false;
        ::fremovexattr(m_fd, kFinderInfoAttr);
        attrs = false;
    }
    return attrs || WriteAppleDouble(resourceFork, finderInfo);
}

// The AppleDouble header: magic, version, 16 filler bytes, the entry count and
// one (id, offset, length) triple per entry, then the entries; all big-endian.
bool RecoveredFile::WriteAppleDouble(const QByteArray& resourceFork, const QByteArray& finderInfo)
{
    enum { kResourceForkId = 2, kFinderInfoId = 9 };
    const quint16 count = quint16(!finderInfo.isEmpty()) + quint16(!resourceFork.isEmpty());
    QByteArray out;
    PutBE32(&out, 0x00051607);
    PutBE32(&out, 0x00020000);
    out.append(16, '\0');
    out.append(char(count >> 8)).append(char(count & 0xFF));
    quint32 offset = quint32(out.size()) + 12u * count;
    if (!finderInfo.isEmpty()) {
        PutBE32(&out, kFinderInfoId);
        PutBE32(&out, offset);
        PutBE32(&out, quint32(finderInfo.size()));
        offset += quint32(finderInfo.size());
    }
    if (!resourceFork.isEmpty()) {
        PutBE32(&out, kResourceForkId);
        PutBE32(&out, offset);
        PutBE32(&out, quint32(resourceFork.size()));
    }
    out += finderInfo;
    out += resourceFork;

    const int dir = OpenFolder(m_folder);
    if (dir < 0)
        return false;
    const int fd = ::openat(dir, AppleDoubleName(m_name).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    ::close(dir);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, out.constData(), out.size());
    return ::close(fd) == 0 && ok;
}

bool RecoveredFile::Close()
{
    if (m_fd < 0)
        return !m_failed;
    const bool closed = ::close(m_fd) == 0;
    if (!closed && !m_error)
        m_error = errno;
    m_fd = -1;
    return closed && !m_failed;
}

bool NameExistsIn(const QString& folder, const QString& name)
{
    const int dir = OpenFolder(folder);
    if (dir < 0)
        return false;
    struct stat st {};
    const bool exists = ::fstatat(dir, name.toUtf8().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    return exists;
}

bool MakeFolderIn(const QString& folder, const QString& name)
{
    const int dir = OpenFolder(folder);
    if (dir < 0)
        return false;
    const QByteArray n = name.toUtf8();
    const int made = ::mkdirat(dir, n.constData(), 0755) == 0 ? 0 : errno;
    struct stat st {};
    const bool there = ::fstatat(dir, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const bool ok = there && S_ISDIR(st.st_mode);
    ::close(dir);
    if (!ok)
        errno = there ? ENOTDIR : made;
    return ok;
}
