/*
 * Turns copied file entries into images on a worker thread. Callers queue jobs under the mutex,
 * and the first request starts the thread. The loop in run takes a job, releases the mutex while
 * the picture is extracted, optionally converted and loaded, then emits the result by signal. Each
 * picture passes through a file on disk that is deleted once it has been read.
 */
#include "recovery/gui/results/QPreviewThread.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ExtensionPredicates.h"
#include "recovery/engine/results/PreviewExtract.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSettings>

namespace {

bool SettingOn(const char* key)
{
    // Settings are opened anew on each call, so a changed option applies from the next job; a
    // missing key counts as off.
    return QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"))
        .value(QLatin1String(key), false)
        .toBool();
}

QImage LoadAndRemove(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    QImageReader reader(path);
    // The format comes from the file's bytes, so a recovered picture with a wrong extension can
    // still load.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    // Removed even when reading failed, so an undecodable file does not stay behind.
    QFile::remove(path);
    return image;
}

} // namespace

QString ConvertImageWithSips(QString& path)
{
    path = path.trimmed();
    if (path.isEmpty())
        return path;
    const QString output = QFileInfo(path).absolutePath() + QStringLiteral("/Converted.jpeg");
    QFile::remove(output);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (!image.isNull()) {
        QImageWriter writer(output, "jpeg");
        if (!writer.write(image))
            QFile::remove(output);
    }
    QFile::remove(path);
    // The old output was deleted above, so its existence now stands for success. For example,
    // /a/photo.heic becomes /a/Converted.jpeg, or an empty path if decoding failed.
    path = QFileInfo::exists(output) ? output : QString();
    return path;
}

QImage PreviewImageOf(tagNTDIR* e, const QString& name, bool convert)
{
    PreviewExtraction extraction;
    QString path = extraction.Extract(e, PreviewFileName(name, App().bOpticalSource != 0));
    if (convert && IsConvertibleExtension(name) && !path.isEmpty())
        ConvertImageWithSips(path);
    // After a conversion, path names the JPEG; a failed one left it empty, which gives a null
    // image here.
    return LoadAndRemove(path);
}

QPreviewThread::QPreviewThread(QObject* parent)
    : QThread(parent)
{
}

QPreviewThread::~QPreviewThread()
{
    {
        // Quit is set under the mutex, so run cannot miss the wake between its test and its wait.
        // The lock ends before wait(), because a job in progress must take it again to finish.
        QMutexLocker lock(&m_Mutex);
        m_bQuit = true;
        m_Preview.reset();
        m_Thumbnails.clear();
        m_Wake.wakeAll();
    }
    wait();
}

QPreviewThread::Job QPreviewThread::CopyJob(const tagNTDIR& e, const QString& fileName)
{
    Job job;
    job.entry = e;
    job.entry.pNext = job.entry.pPrev = nullptr;
    job.entry.pTreeItem = nullptr;
    if (e.pName)
        job.entryName = std::u16string(e.pName);
    job.entry.pName = nullptr;   // set to the copy where the job runs
    job.fileName = fileName;
    return job;
}

void QPreviewThread::RequestPreview(tagNTDIR* entry, int, const QString& name)
{
    if (!entry)
        return;
    Job job = CopyJob(*entry, name);
    QMutexLocker lock(&m_Mutex);
    m_Preview = std::move(job);
    StartOrWake();
}

void QPreviewThread::RequestThumbnails(const QList<ThumbnailRow>& rows)
{
    QList<Job> jobs;
    for (const ThumbnailRow& row : rows)
        if (row.entry)
            jobs.append(CopyJob(*row.entry, row.name));
    QMutexLocker lock(&m_Mutex);
    m_Thumbnails = jobs;
    StartOrWake();
}

void QPreviewThread::AddThumbnail(const ThumbnailRow& row)
{
    if (!row.entry)
        return;
    Job job = CopyJob(*row.entry, row.name);
    QMutexLocker lock(&m_Mutex);
    // Only waiting jobs are compared, by id and code together, since either alone may match
    // another entry.
    for (const Job& due : m_Thumbnails)
        if (due.entry.dwId == job.entry.dwId && due.entry.bFileSystemCode == job.entry.bFileSystemCode)
            return;
    m_Thumbnails.append(std::move(job));
    StartOrWake();
}

void QPreviewThread::CancelThumbnails()
{
    QMutexLocker lock(&m_Mutex);
    m_Thumbnails.clear();
}

bool QPreviewThread::HasWork()
{
    QMutexLocker lock(&m_Mutex);
    // A job is taken and marked busy under one lock, so it is never missed between the two states.
    return m_bBusy || m_Preview || !m_Thumbnails.isEmpty();
}

// Called with the mutex held.
void QPreviewThread::StartOrWake()
{
    if (m_bQuit)
        return;
    if (isRunning())
        m_Wake.wakeOne();
    else
        start(QThread::LowPriority);
}

void QPreviewThread::run()
{
    QMutexLocker lock(&m_Mutex);
    while (!m_bQuit) {
        if (!m_Preview && m_Thumbnails.isEmpty()) {
            // The loop tests everything again after waking, as a wait may also end without new
            // work.
            m_Wake.wait(&m_Mutex);
            continue;
        }
        // The scan's preview first: thumbnails of the rows on show are many and wait.
        const bool preview = m_Preview.has_value();
        Job job = preview ? std::move(*m_Preview) : m_Thumbnails.takeFirst();
        // A moved-from optional still holds a value; without the reset the emptied job would run
        // again.
        if (preview)
            m_Preview.reset();
        m_bBusy = true;
        lock.unlock();
        // Set only once the job has its final place: moving a short string also moves its
        // characters, which would leave an earlier pointer dangling.
        job.entry.pName = job.entryName.empty() ? nullptr : job.entryName.data();
        const QImage image = PreviewImageOf(&job.entry, job.fileName,
                                            SettingOn(preview ? "ConvertPreview" : "CovertThumbPreview"));
        if (preview) {
            if (!image.isNull())
                emit SetPixmap(image);
        } else {
            emit ThumbnailReady(job.entry.dwId, job.entry.bFileSystemCode, image);
        }
        lock.relock();
        m_bBusy = false;
    }
}
