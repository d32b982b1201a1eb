#include "recovery/engine/save/QSavingFilesThread.h"

#include "common/Drive.h"
#include "common/SafeName.h"
#include "platform/RecoveredFile.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr quint32 kChunkSectors = 2048;
constexpr quint32 kHeadSectors = 8;
constexpr int kMdatPositions = 5;
constexpr quint8 kFoundBySignature = 0x04;
constexpr quint8 kCarvedMovie = 0x10;   // bFlags2 of a found entry: a camera movie
// An embedded preview larger than this is not a preview; a damaged entry
// cannot make the saver allocate without bound.
constexpr quint32 kMaxEmbeddedImage = 64u << 20;

// "T1-" + name with what follows its last '.' replaced by "jpg".
QString PreviewName(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return SafePathComponent((dot < 0 ? QString() : name.left(dot + 1)) + QStringLiteral("jpg"));
}

} // namespace

// Reads bytes at a byte position of the source through whole sectors; what
// cannot be read stays zero and makes the result false.
bool QSavingFilesThread::ReadSourceBytes(quint64 position, quint32 bytes, char* out)
{
    const quint32 ss = m_dwSectorSize;
    const quint64 first = position / ss;
    const quint32 skip = quint32(position % ss);
    const quint64 span = (quint64(skip) + bytes + ss - 1) / ss * ss;
    if (span > 0xFFFFFFFFu)
        return false;
    QByteArray buffer(qsizetype(span), '\0');
    bool damaged = false;
    for (quint32 done = 0; done < span; done += ss) {
        if (!ReadSource(first + done / ss, buffer.data() + done, ss)) {
            std::memset(buffer.data() + done, 0, ss);
            damaged = true;
        }
    }
    std::memcpy(out, buffer.constData() + skip, bytes);
    return !damaged;
}

// Copies `bytes` from a byte position of the source to the file in chunks of
// 2,048 sectors, asking the abort question before each. Progress goes out as
// the share of `total` written so far (`written` carries it across calls).
QSavingFilesThread::WriteEnd QSavingFilesThread::CopySourceBytes(quint64 position, quint64 bytes,
                                                                 RecoveredFile* file, quint64 total,
                                                                 quint64* written)
{
    const quint32 ss = m_dwSectorSize;
    const quint64 chunk = quint64(kChunkSectors) * ss;
    QByteArray buffer(qsizetype(chunk + ss), '\0');
    bool damaged = false;
    while (bytes > 0) {
        if (AbortRequested())
            return WriteEnd::Stopped;
        const quint64 sector = position / ss;
        const quint32 skip = quint32(position % ss);
        const quint64 put = qMin(bytes, chunk - skip);
        const quint32 runBytes = quint32((skip + put + ss - 1) / ss * ss);
        std::memset(buffer.data(), 0, runBytes);
        if (!ReadRun(sector, runBytes, buffer.data(), &damaged))
            return WriteEnd::Ignored;
        if (!file->Append(buffer.constData() + skip, qint64(put)))
            return WriteEnd::Failed;
        position += put;
        bytes -= put;
        *written += put;
        const unsigned long percent = total ? (unsigned long)(qMin(*written, total) * 100 / total) : 100;
        if (bytes > 0 && percent)
            emit SavingProgress(percent);
    }
    return damaged ? WriteEnd::Incomplete : WriteEnd::Complete;
}

// An entry found by its signature: its data along the scanner's byte runs
// (a carved file's length from where it starts), then the previews embedded in it.
bool QSavingFilesThread::SaveCarvedFile(tagNTDIR* e)
{
    if (App().bStopFlag)
        return false;
    ByteRuns runs;
    if (!m_pMac || !m_pMac->EntryByteRuns(*e, false, &runs)) {
        emit SetProgressMsg3(tr("File") + QStringLiteral(": ") + DestinationName(e->pName));
        NoteFailure(tr("Its data could not be found on the volume."));
        return false;
    }
    char16_t name[kNameBufferUnits] = {};
    RecoveredFile file;
    const bool begun = BeginFile(*e, name, &file);
    WriteEnd end = WriteEnd::Failed;
    if (begun) {
        quint64 written = 0;
        end = WriteEnd::Complete;
        for (size_t i = 0; i < runs.size() && end == WriteEnd::Complete; ++i)
            end = CopySourceBytes(runs[i].first, runs[i].second, &file, e->llSize, &written);
        if (end == WriteEnd::Complete && written < e->llSize)
            end = WriteEnd::Incomplete;
        if (!file.Close() && end == WriteEnd::Complete)
            end = WriteEnd::Failed;
    }
    if (end != WriteEnd::Ignored)
        SaveEmbeddedImages(*e, DestinationName(e->pName));
    FinishAbortAnswer();
    return begun && ReportWriteEnd(end, file);
}

// A camera movie found by its signature on an external drive: written by
// the movie writer, which follows the movie's own layout.
bool QSavingFilesThread::IsCameraMovie(const tagNTDIR& e)
{
    const Drive* drive = App().m_pCurrentDrive;
    return (e.bFlags & kFoundBySignature) && (e.bFlags2 & kCarvedMovie) && drive && drive->bExternal == 1
           && e.bCameraModel >= 1 && e.bCameraModel <= 8;
}

// A carved camera movie: its first atoms from where it was found, then the
// movie-data atom, which such cameras write ahead of the header, searched for
// backwards; without one, a plain copy of the carved length.
bool QSavingFilesThread::WriteDataFork(tagNTDIR* e)
{
    if (App().bStopFlag)
        return false;
    const quint32 ss = m_dwSectorSize;
    if (e->llLocation < 0 || e->llLocation % ss) {
        NoteFailure(tr("Its data could not be found on the volume."));
        return false;
    }
    const quint64 start = quint64(e->llLocation);
    const quint64 startSector = start / ss;
    const quint32 headBytes = kHeadSectors * ss;
    QByteArray head(qsizetype(headBytes), '\0');
    if (!ReadSourceBytes(start, headBytes, head.data())) {
        NoteFailure(tr("Its data could not be read."));
        return false;
    }
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    const quint32 atom = qFromBigEndian<quint32>(h + 24);
    // Where each camera kind keeps the movie data's distance (host order).
    quint32 distanceAt = 0;
    switch (e->bCameraModel) {
    case 1: distanceAt = 1886; break;
    case 2: case 3: distanceAt = 1862; break;
    case 4: distanceAt = 3576; break;
    case 6: case 7: case 8: distanceAt = 1910; break;
    default: break;
    }
    quint32 distance = 0;
    if (e->bCameraModel == 5) {
        QByteArray ten(qsizetype(10 * ss), '\0');
        ReadSourceBytes(start, 10 * ss, ten.data());
        if (4542 + 4 <= quint32(ten.size()))
            std::memcpy(&distance, ten.constData() + 4542, 4);
    } else if (distanceAt && distanceAt + 4 <= headBytes) {
        std::memcpy(&distance, h + distanceAt, 4);
    }

    char16_t name[kNameBufferUnits] = {};
    RecoveredFile file;
    if (!BeginFile(*e, name, &file))
        return false;

    const quint64 heads = distance / headBytes > atom / headBytes ? distance / headBytes - atom / headBytes : 0;
    quint64 at = heads && heads * kHeadSectors <= startSector ? startSector - heads * kHeadSectors : startSector;
    quint32 mdatSize = 0;
    bool found = false;
    WriteEnd end = WriteEnd::Complete;
    for (int tries = 0; tries < kMdatPositions && !found; ++tries) {
        char sector[8];
        if (!ReadSourceBytes(at * ss, 8, sector)) {
            end = WriteEnd::Incomplete;
            break;
        }
        if (std::memcmp(sector + 4, "mdat", 4) == 0) {
            found = true;
            mdatSize = qFromBigEndian<quint32>(sector);
        } else if (at >= kHeadSectors) {
            at -= kHeadSectors;
        } else {
            break;
        }
    }

    quint64 written = 0;
    if (end == WriteEnd::Complete && (!found || mdatSize == 0)) {
        end = CopySourceBytes(start, e->llSize, &file, e->llSize, &written);
    } else if (end == WriteEnd::Complete) {
        end = CopySourceBytes(start, quint64(atom) + 24, &file, e->llSize, &written);
        const quint64 atomEnd = at * ss + mdatSize;
        if (end == WriteEnd::Complete)
            end = CopySourceBytes(at * ss, mdatSize, &file, e->llSize, &written);
        char next[8];
        if (end == WriteEnd::Complete && ReadSourceBytes(atomEnd, 8, next) && std::memcmp(next + 4, "skip", 4) == 0)
            end = CopySourceBytes(atomEnd, qFromBigEndian<quint32>(next), &file, e->llSize, &written);
    }
    if (!file.Close() && end == WriteEnd::Complete)
        end = WriteEnd::Failed;
    FinishAbortAnswer();
    return ReportWriteEnd(end, file);
}

// The previews a camera raw file carries, as "T1-" and "T2-" + its name with
// the extension "jpg" beside it. A clash takes the location (its sector or
// cluster, as the file's own name counts it) into the name; an existing file
// is never replaced.
void QSavingFilesThread::SaveEmbeddedImages(const tagNTDIR& e, const QString& name)
{
    // Only the scanner's own carved files carry previews; a remnant of another
    // file system found the same way has none.
    const FileSysScanner* fs = SourceScanner();
    const CarvedLocation carved = fs ? fs->CarvedFileLocation() : CarvedLocation();
    quint64 unit = 0;
    if (!carved.Holds(e) || !carved.Unit(e.llLocation, &unit))
        return;
    const quint64 base = quint64(e.llLocation);
    const struct {
        const char* prefix;
        quint32 offset;
        quint32 length;
    } images[] = {{"T1-", e.dwImage1Offset, e.dwImage1Length}, {"T2-", e.dwImage2Offset, e.dwImage2Length}};
    const QString folder = CurrentFolder();
    for (const auto& image : images) {
        if (!image.offset || !image.length || quint64(image.offset) + image.length > e.llSize)
            continue;
        QString target = PreviewName(QLatin1String(image.prefix) + name);
        if (NameExistsIn(folder, target))
            target = PreviewName(QLatin1String(image.prefix) + QString::number(unit) + QLatin1Char('-') + name);
        ExportRawCameraImage(base + image.offset, image.length, target, name.right(4));
    }
}

// Writes one embedded image from a byte position of the source with up to a
// kilobyte of what follows it, mending the start marker that some raw formats
// alter. Returns the path written, or an empty text.
QString QSavingFilesThread::ExportRawCameraImage(quint64 position, quint32 length, const QString& fileName,
                                                 const QString& extension)
{
    if (length > kMaxEmbeddedImage)
        return QString();
    const quint32 offset = quint32(position % 512);
    QByteArray image(qsizetype(length / 512 * 512 + 1024 - offset), '\0');
    ReadSourceBytes(position, quint32(image.size()), image.data());
    auto* b = reinterpret_cast<uchar*>(image.data());
    if (extension.contains(QLatin1String("ERF"), Qt::CaseInsensitive) && b[0] == 0xEE)
        b[0] = 0xFF;
    if (extension.contains(QLatin1String("MRW"), Qt::CaseInsensitive) && b[1] == 0xD8 && b[2] == 0xFF) {
        b[0] = 0xFF;
        b[1] = 0xD8;
    }
    RecoveredFile file;
    if (!file.Create(CurrentFolder(), fileName, false))
        return QString();
    const bool written = file.Append(image.constData(), image.size());
    if (!file.Close() || !written)
        return QString();
    return file.Path();
}
