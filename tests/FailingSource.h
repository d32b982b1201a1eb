#pragma once
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct fuse_session;

// A disk image served as a file of a private FUSE mount, read straight through
// (no page cache), whose reads fail with EIO where they touch a bad 512-byte
// sector, as a failing disk's do. Counts the reads the file system receives.
// Needs root and /dev/fuse; error() says why when the file is missing.
class FailingSource
{
public:
    using BadSector = std::function<bool(quint64 sector)>;

    FailingSource(const QString& image, BadSector bad);
    ~FailingSource();
    FailingSource(const FailingSource&) = delete;
    FailingSource& operator=(const FailingSource&) = delete;

    QString path() const { return m_path; }     // empty when mounting failed
    QString error() const { return m_error; }

    quint64 Reads() const { return m_reads; }
    quint64 FailedReads() const { return m_failedReads; }
    // Reads that started at or past the end of the image: a reader that knows
    // its source's size never asks for them.
    quint64 ReadsPastEnd() const { return m_readsPastEnd; }
    void ResetCounts() { m_reads = 0; m_failedReads = 0; m_readsPastEnd = 0; }
    // Waits until `count` reads have failed; false when `ms` passed first.
    bool WaitForFailedReads(quint64 count, int ms);

    // Serves one read request; the FUSE callbacks call it.
    int Serve(char* out, quint64 offset, quint64 size);
    quint64 Size() const { return m_size; }

private:
    QString m_mount;
    QString m_path;
    QString m_error;
    int m_imageFd = -1;
    quint64 m_size = 0;
    BadSector m_bad;
    std::atomic<quint64> m_reads{0};
    std::atomic<quint64> m_failedReads{0};
    std::atomic<quint64> m_readsPastEnd{0};
    std::mutex m_mutex;
    std::condition_variable m_failed;
    fuse_session* m_session = nullptr;
    std::thread m_loop;
};
