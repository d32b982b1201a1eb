#include "recovery/engine/save/QSavingFilesThread.h"

#include "common/SafeName.h"
#include "platform/RecoveredFile.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxNameUnits = 255;

// Copies at most 255 units (never half a surrogate pair) and a zero.
void StoreName(char16_t* buffer, const QString& name)
{
    std::memset(buffer, 0, QSavingFilesThread::kNameBufferUnits * sizeof(char16_t));
    int n = qMin<int>(name.size(), kMaxNameUnits);
    if (n < name.size() && n > 0 && name.at(n - 1).isHighSurrogate())
        --n;
    std::memcpy(buffer, name.utf16(), size_t(n) * sizeof(char16_t));
}

QString BufferText(const char16_t* buffer)
{
    return QString::fromUtf16(buffer, QSavingFilesThread::NameLength(buffer));
}

} // namespace

// Leaves in the buffer the name the file is to get; true when a file of the
// entry's own name was there already. A name this job wrote itself (two
// entries whose names the sanitiser made equal) is no clash to ask about: the
// later entry gets a copy name and false comes back.
bool QSavingFilesThread::ResolveNameClash(char16_t* buffer, const char16_t* name)
{
    return ResolveNameClash(buffer, DestinationName(name));
}

bool QSavingFilesThread::ResolveNameClash(char16_t* buffer, const QString& wanted)
{
    GlobalApp& app = App();
    const QString folder = CurrentFolder();
    if (m_MadeThisJob.contains(folder + QLatin1Char('/') + wanted)) {
        StoreName(buffer, FreeCopyName(folder, wanted));
        return false;
    }
    if (!NameExistsIn(folder, wanted)) {
        StoreName(buffer, wanted);
        return false;
    }
    if (!app.bRenameAll && !app.bOverwriteAll && !app.bSkipAll) {
        // The question shows the name as it stands on the destination.
        char16_t existing[kNameBufferUnits];
        StoreName(existing, wanted);
        StoreName(buffer, QString());
        emit FileExistAction(reinterpret_cast<QChar*>(buffer), reinterpret_cast<QChar*>(existing));
    }
    if (app.bOverwrite || app.bOverwriteAll)
        StoreName(buffer, wanted);
    if (app.bRenameAll)
        StoreName(buffer, FreeCopyName(folder, wanted));
    return true;
}

// The steps every saver takes before its data: progress, the name, the file.
// False when the file is not to be written (skipped or not creatable).
bool QSavingFilesThread::BeginFile(const tagNTDIR& e, char16_t* buffer, RecoveredFile* file)
{
    return BeginFile(DestinationName(e.pName), 100, buffer, file);
}

// `wanted` is already a destination name; `pieces` sizes the per-file bar.
bool QSavingFilesThread::BeginFile(const QString& wanted, unsigned long pieces, char16_t* buffer,
                                   RecoveredFile* file)
{
    GlobalApp& app = App();
    emit ShowHideProgressTemp(true);
    m_strCurrentFile = wanted;
    emit SetProgressMsg3(tr("File") + QStringLiteral(": ") + m_strCurrentFile);
    emit SetProgressTemp(pieces);

    app.bSkip = 0;
    const bool existed = ResolveNameClash(buffer, wanted);
    if (existed) {
        const bool answered = app.bRename || app.bRenameAll || app.bOverwrite || app.bOverwriteAll;
        // A question closed without an answer leaves the file alone.
        if (app.bSkip || app.bSkipAll || !answered)
            return false;
    }
    const bool replace = existed && (app.bOverwrite || app.bOverwriteAll);
    const QString name = SafePathComponent(BufferText(buffer));
    if (file->Create(CurrentFolder(), name, replace)) {
        m_MadeThisJob.insert(file->Path());
        return true;
    }
    NoteFailure(tr("The file could not be created") + QStringLiteral(" (")
                + QString::fromLocal8Bit(std::strerror(file->Error())) + QLatin1Char(')'));
    return false;
}

// Asked before every piece of a file; true when the file is to end here.
bool QSavingFilesThread::AbortRequested()
{
    GlobalApp& app = App();
    if (!app.bStopFlag)
        return false;
    m_nAbortAnswer = -1;
    emit AbortSaving(m_strCurrentFile, &m_nAbortAnswer);
    if (m_nAbortAnswer == 0 || m_nAbortAnswer == 1) {
        app.bStopFlag = 0;
        app.bBusy = 1;
        m_bFinishThenStop = m_bFinishThenStop || m_nAbortAnswer == 1;
        return false;
    }
    if (m_nAbortAnswer == 2) {
        app.bStopFlag = 1;
        app.bBusy = 0;
        return true;
    }
    return false;
}

void QSavingFilesThread::FinishAbortAnswer()
{
    if (!m_bFinishThenStop)
        return;
    m_bFinishThenStop = false;
    App().bStopFlag = 1;
    App().bBusy = 0;
}

// A sector that cannot be read: the user's answer decides whether the file
// goes on with zeros in its place. It holds for the rest of this file, and for
// later files only when "Do this for all files" was ticked.
bool QSavingFilesThread::ReadErrorGoesOn(quint64 sector)
{
    if (!m_nReadErrorForAll && !m_bReadErrorAnsweredForFile) {
        const QString message = tr("This file contains bad sectors.") + QLatin1Char('\n')
                                + tr("Error reading sector: ") + QString::number(sector) + QLatin1Char('\n')
                                + tr("Click 'Continue' to ignore bad sector and save file.") + QLatin1Char(' ')
                                + tr("Click 'Ignore' to skip this file.");
        // A question closed without a button goes on, as the job's first answer does.
        m_nReadErrorAnswer = 10;
        emit ErrorInfoMsg(&m_nReadErrorAnswer, &m_nReadErrorForAll, message);
        m_bReadErrorAnsweredForFile = true;
    }
    if (m_nReadErrorAnswer == 10 || m_nReadErrorAnswer == 11)
        return true;
    m_llIgnoredSector = sector;
    return false;
}

// Reads a run of sectors in one go; when that fails, sector by sector, so a
// run that reaches a bad sector or the end of the device loses only what
// cannot be read. Unread sectors stay zero and set damaged; false when the
// user chose to skip the file.
bool QSavingFilesThread::ReadRun(quint64 sector, quint32 bytes, char* buffer, bool* damaged)
{
    if (ReadSource(sector, buffer, bytes))
        return true;
    const quint32 ss = m_dwSectorSize;
    for (quint32 done = 0; done < bytes; done += ss) {
        char* at = buffer + done;
        const quint64 s = sector + done / ss;
        if (ReadSource(s, at, ss))
            continue;
        std::memset(at, 0, ss);
        *damaged = true;
        if (!ReadErrorGoesOn(s))
            return false;
    }
    return true;
}

QByteArray QSavingFilesThread::FinderInfoOf(const tagNTDIR& e)
{
    if (std::memcmp(e.reserved106, "\0\0\0\0\0\0\0\0", 8) == 0)
        return QByteArray();
    QByteArray finder(32, '\0');
    std::memcpy(finder.data(), e.reserved106, 8);   // type and creator only
    return finder;
}

QString QSavingFilesThread::SetAsideFailedFile(const RecoveredFile& file)
{
    const QString path = file.Path();
    if (!m_MadeThisJob.contains(path))
        return QString();
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return QString();
    if (info.size() == 0) {
        RemoveMadeFile(file);
        return QString();
    }
    const QString folder = info.absolutePath();
    for (quint32 n = 1; n < 1000; ++n) {
        const QString name = SafePathComponent((n == 1 ? QStringLiteral("Incomplete_") : QStringLiteral("Incomplete%1_").arg(n))
                                               + info.fileName());
        if (NameExistsIn(folder, name) || m_MadeThisJob.contains(folder + QLatin1Char('/') + name))
            continue;
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(folder + QLatin1Char('/') + name).constData()) != 0)
            break;
        m_MadeThisJob.remove(path);
        m_MadeThisJob.insert(folder + QLatin1Char('/') + name);
        return QStringLiteral("; ") + tr("what was written is kept as \"%1\"").arg(name);
    }
    return QString();
}

void QSavingFilesThread::RemoveMadeFile(const RecoveredFile& file)
{
    const QString path = file.Path();
    const QFileInfo info(path);
    if (!m_MadeThisJob.contains(path) || !info.isFile() || info.isSymLink())
        return;
    QFile::remove(path);
    m_MadeThisJob.remove(path);
}

// Counts how a file's writing ended; true only for a file written whole. A
// file the user skipped at a read error, or of which nothing could be
// written, is not left behind: it failed, with its reason.
bool QSavingFilesThread::ReportWriteEnd(WriteEnd end, const RecoveredFile& file)
{
    switch (end) {
    case WriteEnd::Complete:
        return true;
    case WriteEnd::Incomplete:
        if (file.Written() == 0) {
            RemoveMadeFile(file);
            NoteFailure(tr("Nothing of its data could be read."));
            return false;
        }
        ++m_dwIncomplete;
        return false;
    case WriteEnd::Ignored:
        RemoveMadeFile(file);
        NoteFailure(tr("Sector %1 could not be read and \"Ignore\" was chosen: nothing of it was written.")
                        .arg(m_llIgnoredSector));
        return false;
    case WriteEnd::Failed: {
        const QString kept = SetAsideFailedFile(file);
        NoteFailure((file.Error() ? tr("Writing failed") + QStringLiteral(" (")
                                        + QString::fromLocal8Bit(std::strerror(file.Error())) + QLatin1Char(')')
                                  : tr("Its data could not be read."))
                    + kept);
        return false;
    }
    case WriteEnd::Stopped:
        return false;
    }
    return false;
}
