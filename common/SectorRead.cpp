/*
 * Reads sectors by descriptor or path and tells the calling thread's observer how each read went.
 * The read functions all end in the descriptor form of ReadDiskForUnicode, which reports errors
 * and counts successes. While the failure callback runs, tProbe lets SourceAnswersAfter test
 * whether the source still answers further on. The observer is kept per thread, so another thread
 * has to be given it through CurrentReadObserver and SetReadObserver.
 */
#include "common/SectorRead.h"

#include "platform/RawDevice.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

constexpr int kMaxPathUnits = 128;

thread_local ReadObserver tReadObserver;
// The probe of the failure being reported on this thread.
thread_local const SourceProbe* tProbe = nullptr;

// The first probe lies this many sectors past a failure (a mebibyte of
// 512-byte sectors), each later one four times as far.
constexpr qint64 kFirstProbeSectors = 2048;
constexpr int kProbeGrowthShift = 2;

qint64 ReadOnce(const QString& path, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize)
{
    const int fd = OpenDevice(path);
    // A failed open is passed on rather than returned early, so that it is reported as a failure
    // at this sector.
    const qint64 n = ReadDiskForUnicode(fd, sector, buffer, bytes, sectSize);
    if (fd >= 0)
        ::close(fd);
    return n;
}

} // namespace

void SetReadFailureObserver(ReadFailureObserver observer, std::atomic<quint64>* goodReads)
{
    tReadObserver.failed = std::move(observer);
    // Without a callback nothing is counted either. The counter is not owned and must outlive its
    // use here.
    tReadObserver.goodReads = tReadObserver.failed ? goodReads : nullptr;
}

ReadObserver CurrentReadObserver()
{
    return tReadObserver;
}

void SetReadObserver(const ReadObserver& observer)
{
    tReadObserver = observer;
}

void ReportReadFailure(qint64 sector, const SourceProbe& probe)
{
    if (!tReadObserver.failed)
        return;
    // Saved and restored because the callback may itself read and fail, which sets a probe of its
    // own.
    const SourceProbe* outer = tProbe;
    tProbe = probe ? &probe : nullptr;
    tReadObserver.failed(sector);
    tProbe = outer;
}

SourceProbe DescriptorProbe(int fd, quint32 sectSize)
{
    // Uses pread directly, so a failing probe is not reported and cannot call the observer again.
    // The descriptor is borrowed and must still be open when the probe runs.
    return [fd, sectSize](qint64 sector) -> qint64 {
        std::vector<char> buffer(sectSize);
        qint64 offset = 0;
        if (fd < 0 || sector < 0 || __builtin_mul_overflow(sector, qint64(sectSize), &offset))
            return -1;
        ssize_t n;
        do
            n = ::pread(fd, buffer.data(), sectSize, offset);
        while (n < 0 && errno == EINTR);
        return n;
    };
}

bool SourceAnswersAfter(qint64 sector)
{
    if (!tProbe)
        return false;
    // Tries sector + 2048, + 8192, + 32768 and so on; the INT64_MAX test keeps the sum from
    // overflowing.
    for (qint64 step = kFirstProbeSectors; step > 0 && sector <= INT64_MAX - step; step <<= kProbeGrowthShift) {
        const qint64 got = (*tProbe)(sector + step);
        if (got > 0)
            return true;
        // Zero bytes mean the end of the medium, so going further is pointless; after an error the
        // next step is tried.
        if (got == 0)
            return false;
    }
    return false;
}

void ReportReadSuccess()
{
    if (tReadObserver.goodReads)
        tReadObserver.goodReads->fetch_add(1, std::memory_order_relaxed);
}

qint64 ReadDiskForUnicode(int fd, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize)
{
    qint64 n = -1;
    qint64 offset = 0;
    // A bad descriptor, a negative sector or an overflowing offset leaves n at -1 and counts as a
    // read error.
    if (fd >= 0 && sector >= 0 && !__builtin_mul_overflow(sector, static_cast<qint64>(sectSize), &offset))
        n = ::pread(fd, buffer, bytes, offset);
    // A short read is the medium's end inside the buffer, nothing at all a
    // read at or past the end: only an error is a failure.
    if (n < 0 && bytes > 0)
        ReportReadFailure(sector, DescriptorProbe(fd, sectSize));
    else if (n > 0)
        ReportReadSuccess();
    return n;
}

qint64 ReadDiskForUnicode(const QString& path, qint64 sector, void* buffer, quint32 bytes, int fd,
                          quint32 sectSize)
{
    // Descriptor 0 stands for "none": the path is then opened for this one read. A negative one
    // fails without trying the path.
    if (fd != 0)
        return ReadDiskForUnicode(fd, sector, buffer, bytes, sectSize);
    return ReadOnce(path, sector, buffer, bytes, sectSize);
}

qint64 ReadDisk(const char16_t* path, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize)
{
    int units = 0;
    // Stops after 128 units if no terminator comes; a null path gives an empty string.
    while (path && units < kMaxPathUnits && path[units] != 0)
        ++units;
    return ReadOnce(QString::fromUtf16(path, units), sector, buffer, bytes, sectSize);
}

int OpenDevice(const QString& path)
{
    return OpenRawDevice(path);
}

qint64 SourceSectorCount(const QString& path, quint32 sectSize)
{
    const int fd = OpenDevice(path);
    if (fd < 0)
        return -1;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    // A partial last sector is not counted: 1000 bytes at 512 give 1.
    return end < 0 || sectSize == 0 ? -1 : qint64(end) / sectSize;
}

bool CloseDevice(int fd)
{
    if (fd > 0)
        ::close(fd);
    return true;
}

quint64 SourceBytes(int fd)
{
    // Moves the descriptor's file position, which the reads here do not use, as pread takes its
    // own offset.
    const off_t end = fd > 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    return end > 0 ? quint64(end) : 0;
}
