#define FUSE_USE_VERSION 35
#include "FailingSource.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <fuse_lowlevel.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr fuse_ino_t kFileIno = 2;
constexpr char kFileName[] = "disk.img";

FailingSource* SourceOf(fuse_req_t req)
{
    return static_cast<FailingSource*>(fuse_req_userdata(req));
}

void Attributes(const FailingSource& source, fuse_ino_t ino, struct stat* st)
{
    std::memset(st, 0, sizeof *st);
    st->st_ino = ino;
    if (ino == FUSE_ROOT_ID) {
        st->st_mode = S_IFDIR | 0500;
        st->st_nlink = 2;
    } else {
        st->st_mode = S_IFREG | 0400;
        st->st_nlink = 1;
        st->st_size = off_t(source.Size());
    }
}

void Init(void*, fuse_conn_info* conn)
{
    // One request per piece of a read, served in order.
    conn->want &= ~FUSE_CAP_ASYNC_DIO;
    conn->want &= ~FUSE_CAP_ASYNC_READ;
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    if (parent != FUSE_ROOT_ID || std::strcmp(name, kFileName) != 0) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    fuse_entry_param e{};
    e.ino = kFileIno;
    Attributes(*SourceOf(req), kFileIno, &e.attr);
    fuse_reply_entry(req, &e);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
    if (ino != FUSE_ROOT_ID && ino != kFileIno) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct stat st;
    Attributes(*SourceOf(req), ino, &st);
    fuse_reply_attr(req, &st, 0);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    if (ino != kFileIno) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    fi->direct_io = 1;
    fi->keep_cache = 0;
    fuse_reply_open(req, fi);
}

void Read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info*)
{
    std::vector<char> buffer(size);
    const int n = SourceOf(req)->Serve(buffer.data(), quint64(offset), size);
    if (n < 0)
        fuse_reply_err(req, -n);
    else
        fuse_reply_buf(req, buffer.data(), size_t(n));
}

} // namespace

FailingSource::FailingSource(const QString& image, BadSector bad)
    : m_bad(std::move(bad))
{
    if (geteuid() != 0 || !QFile::exists(QStringLiteral("/dev/fuse"))) {
        m_error = QStringLiteral("a failing source needs root and /dev/fuse");
        return;
    }
    m_imageFd = ::open(image.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (m_imageFd < 0 || ::fstat(m_imageFd, &st) != 0) {
        m_error = QStringLiteral("cannot open ") + image;
        return;
    }
    m_size = quint64(st.st_size);
    QByteArray templ = QDir::tempPath().toUtf8() + "/salvora-failing-XXXXXX";
    if (!mkdtemp(templ.data())) {
        m_error = QStringLiteral("no private mount folder");
        return;
    }
    m_mount = QString::fromUtf8(templ);

    static const fuse_lowlevel_ops ops = [] {
        fuse_lowlevel_ops o{};
        o.init = Init;
        o.lookup = Lookup;
        o.getattr = GetAttr;
        o.open = Open;
        o.read = Read;
        return o;
    }();
    char program[] = "salvora-failing-source";
    char* argv[] = {program, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    m_session = fuse_session_new(&args, &ops, sizeof ops, this);
    fuse_opt_free_args(&args);
    if (!m_session || fuse_session_mount(m_session, templ.constData()) != 0) {
        m_error = QStringLiteral("mounting the failing source failed");
        if (m_session)
            fuse_session_destroy(m_session);
        m_session = nullptr;
        return;
    }
    m_loop = std::thread([this] { fuse_session_loop(m_session); });
    m_path = m_mount + QLatin1Char('/') + QLatin1String(kFileName);
}

FailingSource::~FailingSource()
{
    if (m_session) {
        fuse_session_exit(m_session);
        // Unmounting ends the loop's wait for the next request.
        fuse_session_unmount(m_session);
        m_loop.join();
        fuse_session_destroy(m_session);
    }
    if (!m_mount.isEmpty())
        QDir().rmdir(m_mount);
    if (m_imageFd >= 0)
        ::close(m_imageFd);
}

int FailingSource::Serve(char* out, quint64 offset, quint64 size)
{
    ++m_reads;
    if (offset >= m_size) {
        ++m_readsPastEnd;
        return 0;
    }
    size = std::min(size, m_size - offset);
    for (quint64 s = offset / 512; s * 512 < offset + size; ++s) {
        if (m_bad(s)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_failedReads;
            }
            m_failed.notify_all();
            return -EIO;
        }
    }
    const ssize_t n = ::pread(m_imageFd, out, size, off_t(offset));
    return n < 0 ? -errno : int(n);
}

bool FailingSource::WaitForFailedReads(quint64 count, int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_failed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_failedReads >= count; });
}
