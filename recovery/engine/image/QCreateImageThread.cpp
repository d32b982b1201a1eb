#include "recovery/engine/image/QCreateImageThread.h"

#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ImageTrailer.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr quint32 kOpticalSourceKind = 2;
constexpr quint32 kSectorsPerMiB = 2048;

// A UTF-16 field up to its first zero unit.
QString FieldText(const unsigned char* field, size_t fieldBytes)
{
    char16_t units[128] = {};
    const size_t count = std::min(fieldBytes / 2, std::size(units));
    std::memcpy(units, field, count * 2);
    size_t n = 0;
    while (n < count && units[n] != 0)
        ++n;
    return QString::fromUtf16(units, static_cast<qsizetype>(n));
}

QString ReadingText(qint64 sector, qint64 end, bool finalPiece)
{
    const QString of = finalPiece ? QObject::tr(" of ") : QObject::tr(" of  ");
    return QObject::tr("Reading Sector ") + QString::number(sector) + of + QString::number(end);
}

QString ProcessedText(qint64 sector, qint64 end)
{
    return QObject::tr("Processed ") + QString::number(sector / kSectorsPerMiB) + QObject::tr(" MB of ")
           + QString::number(end / kSectorsPerMiB) + QObject::tr("MB");
}

} // namespace

QCreateImageThread::QCreateImageThread(QObject* parent) : QThread(parent)
{
    App().bStopFlag = 0;
}

QCreateImageThread::~QCreateImageThread()
{
    m_WaitCondition.wakeAll();
    wait();
}

void QCreateImageThread::SetImagePaths(const QString& first, const QString& end)
{
    QMutexLocker lock(&m_Mutex);
    m_strFirstSector = first;
    m_strEndSector = end;
}

bool QCreateImageThread::StartThread(const QString& imagePath, const StoredDrive* source)
{
    // Never waits for a running job, and never raises the stop flag: a flag
    // raised after the job's end would stop the next job of the program.
    if (m_bJobPending.exchange(true))
        return false;
    {
        QMutexLocker lock(&m_Mutex);
        m_strImagePath = imagePath;
        if (!source)
            source = App().m_pCurrentDrive;
        m_bHasSource = source != nullptr;
        if (m_bHasSource)
            m_Source = *source;
    }
    start(QThread::LowPriority);
    return true;
}

void QCreateImageThread::run()
{
    GlobalApp& app = App();
    QMutexLocker lock(&m_Mutex);
    app.bBusy = 1;
    m_dwSectorSize = m_Source.dwKind == kOpticalSourceKind ? 2048 : 512;
    if (m_bHasSource && !app.bStopFlag && !m_strImagePath.isEmpty())
        CopySectors(m_Source, m_strFirstSector, m_strEndSector, m_strImagePath);
    else if (!app.bStopFlag)
        m_strFileError = tr("No source or no image file was given.");
    WriteImageTrailer(m_Source);

    // Exactly one end signal: a stop, a file that could not be made, writes
    // that failed, or a whole image.
    if (app.bStopFlag)
        emit OnCreateImageAbort();
    else if (!m_strFileError.isEmpty())
        emit OnCreateImageFileError(m_strFileError);
    else if (m_bDiskFull)
        emit DiskSpaceFullWarning();
    else
        emit OnCreateImageSuccess();

    app.bStopFlag = 0;
    app.bBusy = 0;
    m_strFirstSector.clear();
    m_strEndSector.clear();
    m_bJobPending = false;
}

qint64 QCreateImageThread::ReadSectors(int fd, qint64 sector, void* buffer, quint32 bytes)
{
    return ReadDiskForUnicode(fd, sector, buffer, bytes, m_dwSectorSize);
}

void QCreateImageThread::CopySectors(const StoredDrive& source, const QString& first, const QString& end,
                                     const QString& path)
{
    GlobalApp& app = App();
    app.dwBadSectorCount = 0;
    const qint64 s = first.toLongLong();
    const qint64 e = end.toLongLong();
    const qint64 n = e - s;

    emit MaximumCreateImageProgress();
    emit CreateImageProgressValue(0);
    m_qwProgress = 1;

    // The source opens read-only. A source that cannot be opened at all is an
    // error of the job, not a disk of unreadable sectors to retry one by one.
    const int fd = OpenDevice(FieldText(source.DevicePath, sizeof source.DevicePath));
    const int openError = errno;
    if (fd >= 0)
        m_hImageFile = ::open(path.toUtf8().constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int createError = errno;
    const qint64 step = n > 0 ? (n + qint64(kProgressSteps) - 1) / qint64(kProgressSteps) : 0;
    emit CreateImageDisplayLable(FieldText(source.DisplayName, sizeof source.DisplayName), quint64(s),
                                 quint64(e), quint32(step / kSectorsPerMiB));
    if (fd < 0) {
        m_strFileError = tr("The source cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(openError)));
        return;
    }
    if (m_hImageFile < 0) {
        CloseDevice(fd);
        m_strFileError = tr("The image file cannot be created: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(createError)));
        return;
    }

    m_Buffer.assign(kBufferBytes, 0);
    const qint64 limit = kBufferBytes / m_dwSectorSize;
    qint64 done = 0;
    while (n > 0 && done < n && !app.bStopFlag) {
        m_bFailedChunk = false;
        const qint64 remaining = n - done;
        const bool finalPiece = remaining < limit;
        const qint64 stepSectors = finalPiece ? remaining : std::min(step, remaining);
        qint64 lastChunk = s + done;
        bool writesOk = true;
        bool cut = false;
        for (qint64 inStep = 0; inStep < stepSectors;) {
            const quint32 count = quint32(std::min(limit, stepSectors - inStep));
            lastChunk = s + done + inStep;
            ReadChunk(fd, lastChunk, count);
            if (!WriteChunk(count)) {
                writesOk = false;
                break;
            }
            inStep += count;
            if (app.bStopFlag && inStep < stepSectors) {
                cut = true;
                break;
            }
        }
        if (finalPiece) {
            emit CreateImageSectorRead(ReadingText(s + done, e, true), ProcessedText(s + done, e));
            emit CreateImageProgressValue(kProgressSteps);
            m_qwProgress = kProgressSteps;
        }
        if (writesOk && !cut)
            m_qwCopiedSectors = quint64(done + stepSectors);
        if (!finalPiece || n % step == 0) {
            emit CreateImageSectorRead(ReadingText(lastChunk, e, false), ProcessedText(lastChunk, e));
            if (!m_bFailedChunk)
                emit CreateImageProgressValue(m_qwProgress++);
        }
        if (!writesOk) {
            m_bDiskFull = true;
            break;
        }
        done += stepSectors;
    }
    CloseDevice(fd);
    m_Buffer.clear();
    m_Buffer.shrink_to_fit();
    if (!app.bStopFlag)
        emit CreateImageProgressValue(kProgressSteps - 1);
}

void QCreateImageThread::ReadChunk(int fd, qint64 sector, quint32 count)
{
    GlobalApp& app = App();
    const quint32 bytes = count * m_dwSectorSize;
    char* buffer = m_Buffer.data();
    const qint64 got = ReadSectors(fd, sector, buffer, bytes);
    if (got >= 0) {
        // A short read leaves the rest of the chunk zero; it is not retried.
        std::memset(buffer + got, 0, bytes - quint32(got));
        return;
    }
    std::memset(buffer, 0, bytes);
    for (quint32 i = 0; i < count && !app.bStopFlag; ++i) {
        char* place = buffer + qint64(i) * m_dwSectorSize;
        const qint64 one = ReadSectors(fd, sector + i, place, m_dwSectorSize);
        if (one < 0) {
            std::memset(place, 0, m_dwSectorSize);
            ++app.dwBadSectorCount;
            emit CreateBadImageProgressValue();
        } else {
            std::memset(place + one, 0, m_dwSectorSize - quint32(one));
        }
    }
    m_bFailedChunk = true;
    ++m_qwProgress;
}

bool QCreateImageThread::WriteChunk(quint32 count)
{
    const char* data = m_Buffer.data();
    size_t left = size_t(count) * m_dwSectorSize;
    while (left > 0) {
        const ssize_t written = ::write(m_hImageFile, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= size_t(written);
    }
    return true;
}

void QCreateImageThread::WriteImageTrailer(const StoredDrive& source)
{
    if (m_hImageFile < 0)
        return;
    const ImageTrailer trailer = BuildImageTrailer(source, m_qwCopiedSectors, QDateTime::currentDateTime());
    const ssize_t written = ::write(m_hImageFile, &trailer, sizeof trailer);
    // A trailer that did not land whole, or a file the system could not close,
    // leaves an image the program will not recognise: report it as a failed write.
    if (written != ssize_t(sizeof trailer))
        m_bDiskFull = true;
    if (::close(m_hImageFile) != 0)
        m_bDiskFull = true;
    m_hImageFile = -1;
}
