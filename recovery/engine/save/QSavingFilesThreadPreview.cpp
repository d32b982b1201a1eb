#include "recovery/engine/save/QSavingFilesThread.h"

#include "common/FileSystemCodes.h"
#include "common/SafeName.h"
#include "common/SectorRead.h"
#include "platform/RecoveredFile.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDir>
#include <QFile>

QString QSavingFilesThread::ExtractEntry(tagNTDIR* e, const QString& folder, const QString& name)
{
    // Held as run() holds it: one extraction at a time on this object.
    QMutexLocker lock(&m_Mutex);
    // Each extraction is a job of its own: names an earlier one wrote are free again.
    m_MadeThisJob.clear();
    const QString component = SafePathComponent(name);
    if (!e || folder.isEmpty() || component.isEmpty())
        return QString();
    GlobalApp& app = App();
    QString device;
    m_SourceKind = SourceKindOf(&device);
    m_strRefusal = SourceRefusal(app.m_pCurrentDrive);
    if (!m_strRefusal.isEmpty())
        return QString();
    m_pMac = app.m_pMacFileSys;
    m_dwSectorSize = m_pMac && (m_SourceKind == kDriveHfsPlus || m_SourceKind == kDriveHfs) ? m_pMac->SectorSize() : 512;
    // Unreadable sectors are read as zeros without a question.
    m_nReadErrorAnswer = 10;
    m_nReadErrorForAll = 1;
    m_nAbortAnswer = -1;
    m_bFinishThenStop = false;
    m_strShortReason.clear();
    m_fd = OpenDevice(device.isEmpty() ? app.strSourcePath : device);
    m_llSourceBytes = SourceBytes(m_fd);
    {
        QMutexLocker folderLock(&m_FolderLock);
        m_strCurrentFolder = folder;
    }
    // The saver's answer bytes are the saving window's; a preview leaves them as they were.
    const quint8 answers[] = {app.bSkip, app.bSkipAll, app.bRename, app.bRenameAll, app.bOverwrite, app.bOverwriteAll};
    SaveByKind(e, e->bFlags & 0x01);
    app.bSkip = answers[0];
    app.bSkipAll = answers[1];
    app.bRename = answers[2];
    app.bRenameAll = answers[3];
    app.bOverwrite = answers[4];
    app.bOverwriteAll = answers[5];
    CloseDevice(m_fd);
    m_fd = -1;
    {
        QMutexLocker folderLock(&m_FolderLock);
        m_strCurrentFolder.clear();
    }

    // The saver names the file as a save would (an audio track gets ".aiff");
    // the preview keeps the caller's name and nothing beside it (embedded
    // pictures, AppleDouble files).
    QString saved = DestinationName(e->pName);
    if (m_SourceKind == kDriveDisc && (e->bAttributes & 0x40))
        saved = SafePathComponent(saved + QStringLiteral(".aiff"));
    QDir dir(folder);
    if (!NameExistsIn(folder, saved))
        return QString();
    if (saved != component) {
        QFile::remove(dir.filePath(component));
        if (!QFile::rename(dir.filePath(saved), dir.filePath(component)))
            return QString();
    }
    for (const QString& other : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (other != component)
            QFile::remove(dir.filePath(other));
    return dir.filePath(component);
}
