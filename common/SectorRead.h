#pragma once
#include <QString>

#include <atomic>
#include <functional>

// Whole-sector reads of drives, volumes and image files. The sector size is the
// one of the source being read; positions are 64-bit. Each call is one positioned
// read: the result is the read's own (bytes read, 0 at the end, -1 on error).

qint64 ReadDiskForUnicode(int fd, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize);

// With a non-zero fd this reads from fd and never opens path.
qint64 ReadDiskForUnicode(const QString& path, qint64 sector, void* buffer, quint32 bytes, int fd,
                          quint32 sectSize);

// path: UTF-16 units up to the first zero unit, at most 128 of them.
qint64 ReadDisk(const char16_t* path, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize);

int OpenDevice(const QString& path);   // read-only; -1 when it cannot be opened
// Whole sectors the device or image holds; -1 when that cannot be told.
qint64 SourceSectorCount(const QString& path, quint32 sectSize);
bool CloseDevice(int fd);              // 0 is no descriptor; always true
// The bytes an open device or image file holds; 0 when it does not say.
quint64 SourceBytes(int fd);

// Called with the first sector of every read of the calling thread that fails
// (an error: a bad sector, a medium gone), while it is set; an empty function
// ends it. A read that starts at or past the medium's end gives nothing and is
// no failure, nor is one that runs over the end and gives part. The scan
// threads set one so that the user hears of the sectors a damaged medium did
// not give. With goodReads, every read that gives bytes adds one to it, so an
// observer can tell a medium that stopped answering from scattered bad sectors.
using ReadFailureObserver = std::function<void(qint64 sector)>;
void SetReadFailureObserver(ReadFailureObserver observer, std::atomic<quint64>* goodReads = nullptr);

// The calling thread's observer, for the threads that read for it.
struct ReadObserver {
    ReadFailureObserver failed;
    std::atomic<quint64>* goodReads = nullptr;
};
ReadObserver CurrentReadObserver();
void SetReadObserver(const ReadObserver& observer);

// How the source of a failed read can be read further on: reads the sector
// into a buffer of its own; the bytes it gave, 0 at or past the source's end,
// -1 on an error. Runs on the failing read's thread, while its observer does.
using SourceProbe = std::function<qint64(qint64 sector)>;

// For readers that read the source without this layer (the window readers):
// tell the calling thread's observer what a read gave. A reader that can
// read its source on gives a probe.
void ReportReadFailure(qint64 sector, const SourceProbe& probe = {});
void ReportReadSuccess();

// The probe of a descriptor: one sector of sectSize bytes at a time.
SourceProbe DescriptorProbe(int fd, quint32 sectSize);

// For an observer, while it hears of a failure: whether the failing read's
// source still gives bytes further on, one sector read at each of a few
// places from `sector` to the source's end, ever further apart. False when
// the failing read gave no probe.
bool SourceAnswersAfter(qint64 sector);
