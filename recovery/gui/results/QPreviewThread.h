#pragma once
#include "recovery/engine/results/tagNTDIR.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <optional>
#include <string>

// Converts a picture to JPEG as "Converted.jpeg" beside it (an older one is
// deleted first) and deletes the input; path becomes the output's path, or
// empty when the picture could not be read or written. Returns the same text.
QString ConvertImageWithSips(QString& path);

// Extracts an entry, converts it when asked and the name is a convertible
// picture, loads it and deletes what was written; null when nothing loads.
QImage PreviewImageOf(tagNTDIR* e, const QString& name, bool convert);

// The pictures made from found files' data: the running preview of a scan, the
// icon view's thumbnails and the cover flow's slides, one job at a time on a
// thread of its own. Requests never wait for a job: a preview request replaces
// the one still waiting (the latest wins), a thumbnail request replaces the
// rows still due, a slide joins them.
class QPreviewThread : public QThread
{
    Q_OBJECT

public:
    // One row of the icon view: the entry (copied at once) and its name.
    struct ThumbnailRow {
        tagNTDIR* entry = nullptr;
        QString name;
    };

    explicit QPreviewThread(QObject* parent = nullptr);
    ~QPreviewThread() override;

    // mode: the source kind (1 FAT, 2 NTFS, 3 exFAT, 4 disc, 5 HFS, 6 APFS);
    // the source's saver is chosen from the scanned drive itself.
    void RequestPreview(tagNTDIR* entry, int mode, const QString& name);
    void RequestThumbnails(const QList<ThumbnailRow>& rows);
    // One more picture due (a cover-flow slide); one already due is not asked twice.
    void AddThumbnail(const ThumbnailRow& row);
    void CancelThumbnails();
    // True while a job runs or waits (tests and the window's busy test).
    bool HasWork();

signals:
    void SetPixmap(QImage image);
    // The picture of an entry for its icon; null when the file gave none.
    void ThumbnailReady(quint32 id, quint32 fileSystemCode, QImage image);

protected:
    void run() override;

private:
    // The entry copied with its name, so a list freed meanwhile is never read.
    struct Job {
        tagNTDIR entry{};
        std::u16string entryName;
        QString fileName;
    };
    static Job CopyJob(const tagNTDIR& e, const QString& fileName);
    void StartOrWake();

    QMutex m_Mutex;
    QWaitCondition m_Wake;
    std::optional<Job> m_Preview;
    QList<Job> m_Thumbnails;
    bool m_bBusy = false;
    bool m_bQuit = false;
};
