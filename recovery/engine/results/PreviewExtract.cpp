#include "recovery/engine/results/PreviewExtract.h"

#include "common/SafeName.h"
#include "platform/PrivateTemp.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/save/QSavingFilesThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QRecursiveMutex& ExtractionMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

// The savers' copy routines, on an object of their own so that a save under
// way keeps its state. It lives as long as the process.
QSavingFilesThread& Extractor()
{
    static QSavingFilesThread* extractor = [] {
        // Making one clears the stop request; a scan being stopped keeps its own.
        const quint8 stop = App().bStopFlag;
        auto* made = new QSavingFilesThread;
        App().bStopFlag = stop;
        return made;
    }();
    return *extractor;
}

// Removes and makes the folder again, private to this user.
bool ResetScratchFolder(const QString& folder)
{
    QDir dir(folder);
    if (dir.exists() && !dir.removeRecursively())
        return false;
    return QDir().mkpath(folder) && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

PreviewSizeRule PreviewSizeRuleFor(quint64 bytes)
{
    if (bytes >= kPreviewRefuseFrom)
        return PreviewSizeRule::Refuse;
    return bytes > kPreviewAskAbove ? PreviewSizeRule::Ask : PreviewSizeRule::Extract;
}

QString PreviewScratchFolder()
{
    const QString work = PrivateWorkDir();
    return work.isEmpty() ? QString() : work + QStringLiteral("/preview");
}

QString PreviewFileName(const QString& entryName, bool keepSpaces)
{
    QString name = entryName;
    if (!keepSpaces)
        name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return SafePathComponent(name);
}

QString KeepForViewer(const QString& path)
{
    const QString work = PrivateWorkDir();
    const QString folder = work + QStringLiteral("/viewer");
    if (work.isEmpty() || path.isEmpty() || !ResetScratchFolder(folder))
        return QString();
    const QString kept = folder + QLatin1Char('/') + QFileInfo(path).fileName();
    return QFile::rename(path, kept) ? kept : QString();
}

PreviewExtraction::PreviewExtraction()
    : m_Lock(&ExtractionMutex())
{
}

QString PreviewExtraction::Extract(tagNTDIR* e, const QString& name)
{
    m_strRefusal.clear();
    const QString folder = PreviewScratchFolder();
    if (!e || name.isEmpty() || folder.isEmpty() || !ResetScratchFolder(folder))
        return QString();
    const QString path = Extractor().ExtractEntry(e, folder, name);
    m_strRefusal = Extractor().Refusal();
    return path;
}
