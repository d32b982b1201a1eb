#include "recovery/engine/scanfile/SavedScanFile.h"

#include "recovery/engine/fs/scanfile/ScanFileFormat.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace SavedScan {

namespace {

constexpr int kTimeOffset = 0;
constexpr int kNameOffset = 64;
constexpr int kSearchedKindOffset = 618;
constexpr qint64 kLostVolumeSector = 512;

// A UTF-16 text up to its first zero unit, at most 255 units, never past the record.
QString StoredText(const unsigned char* record, int offset)
{
    const int most = qMin<int>(ScanFile::kMaxNameUnits, (int(ScanFile::kSourceBytes) - offset) / 2);
    QString text;
    for (int i = 0; i < most; ++i) {
        const char16_t unit = char16_t(record[offset + 2 * i] | (record[offset + 2 * i + 1] << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

bool IsNormalScanFile(const QString& path, Identity* identity)
{
    ScanFile::Reader in;
    ScanFile::Frame frame;
    if (!in.Open(path) || !ScanFile::ReadFrame(in, &frame))
        return false;
    identity->scanTime = StoredText(frame.source, kTimeOffset);
    identity->driveName = StoredText(frame.source, kNameOffset);
    return true;
}

bool IsLostVolumeScanFile(const QString& path, Identity* identity)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Bytes beyond the end of a short file read as zeros and fail the checks.
    QByteArray areas = file.read(qint64(ScanFile::kHeaderSectors + ScanFile::kSourceSectors) * kLostVolumeSector);
    areas.resize(qsizetype(ScanFile::kHeaderSectors + ScanFile::kSourceSectors) * kLostVolumeSector, '\0');
    ScanFile::Header header;
    std::memcpy(header.b, areas.constData(), ScanFile::kHeaderBytes);
    if (!header.Identified())
        return false;
    const auto* source = reinterpret_cast<const unsigned char*>(areas.constData()) + ScanFile::kHeaderSectors * kLostVolumeSector;
    if (source[ScanFile::kSourceKindOffset] != ScanFile::kKindLostVolumeFile)
        return false;
    identity->scanTime = StoredText(source, kTimeOffset);
    const QString name = StoredText(source, kNameOffset);
    switch (source[kSearchedKindOffset]) {
    case 1:
        identity->driveName = name;
        break;
    case 5:
    case 8:
        // A disk image's display name is its path: the list shows the file's name.
        identity->driveName = QFileInfo(name).fileName();
        break;
    default:
        identity->driveName.clear();
        break;
    }
    return true;
}

} // namespace SavedScan
