#pragma once
#include "common/Drive.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <vector>

// The worker that copies a range of sectors of the current drive record into a
// new image file, zero-filling and counting the sectors it cannot read, and ends
// the file with its trailer. One job per thread object; a stopped job still gets
// a trailer, so the partial image can be opened.
class QCreateImageThread : public QThread
{
    Q_OBJECT

public:
    static constexpr quint64 kProgressSteps = 6695;
    static constexpr quint32 kBufferBytes = 4 * 1024 * 1024;

    explicit QCreateImageThread(QObject* parent = nullptr);
    ~QCreateImageThread() override;

    // The range as decimal text: first sector and the sector after the last one.
    void SetImagePaths(const QString& first, const QString& end);

    // Starts the job at low priority on a copy of `source`, or of
    // App().m_pCurrentDrive when none is given. A job already under way is
    // left alone: false, and nothing else changes.
    bool StartThread(const QString& imagePath, const StoredDrive* source = nullptr);

    // Set once the job's writes failed (destination full or failing).
    bool DiskFull() const { return m_bDiskFull; }

signals:
    void DiskSpaceFullWarning();
    void MaximumCreateImageProgress();
    void CreateImageDisplayLable(const QString& name, quint64 first, quint64 end, quint32 stepMiB);
    void CreateImageProgressValue(quint64 value);
    void CreateImageSectorRead(const QString& reading, const QString& processed);
    void OnCreateImageAbort();
    void OnCreateImageSuccess();
    void CreateBadImageProgressValue();
    // The image file could not be created; carries the system's reason.
    void OnCreateImageFileError(const QString& reason);

protected:
    void run() override;

    // One positioned read of the source; tests put a failing reader here.
    virtual qint64 ReadSectors(int fd, qint64 sector, void* buffer, quint32 bytes);

private:
    void CopySectors(const StoredDrive& source, const QString& first, const QString& end,
                     const QString& path);
    void WriteImageTrailer(const StoredDrive& source);
    // Reads C sectors at X into the buffer, sector by sector after an error.
    void ReadChunk(int fd, qint64 sector, quint32 count);
    bool WriteChunk(quint32 count);

    QMutex m_Mutex;                 // guards the job's parameters
    QWaitCondition m_WaitCondition;
    int m_hImageFile = -1;
    bool m_bDiskFull = false;
    bool m_bFailedChunk = false;
    QString m_strImagePath;
    QString m_strFirstSector;
    QString m_strEndSector;
    StoredDrive m_Source{};
    bool m_bHasSource = false;
    QString m_strFileError;
    quint32 m_dwSectorSize = 512;
    quint64 m_qwCopiedSectors = 0;
    quint64 m_qwProgress = 0;
    std::vector<char> m_Buffer;
    std::atomic<bool> m_bJobPending{false};
};
