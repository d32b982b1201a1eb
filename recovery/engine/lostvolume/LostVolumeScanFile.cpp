#include "recovery/engine/lostvolume/LostVolumeScanFile.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

#include <cstring>
#include <algorithm>

namespace {
constexpr quint32 kSect = 512;
constexpr qint64 kHeaderArea = 5 * kSect;
constexpr qint64 kSourceArea = 2 * kSect;
constexpr int kCountOffset = 194;
constexpr int kBannerOffset = 284;
constexpr int kNoticeOffset = 412;
constexpr int kSourceNameOffset = 64;
constexpr int kSourceKindOffset = 584;
constexpr int kSourceDriveKindOffset = 618;
constexpr quint8 kLostVolumeList = 12;
constexpr int kMostRecent = 10;
const QString kRecentKey = QStringLiteral("LostVolumeSaveScan");

// The identifying texts every scan file carries at header bytes 284 and 412, with their closing zero.
const QByteArray kScanFileBanner(ScanFile::IdentText1(), qsizetype(std::strlen(ScanFile::IdentText1()) + 1));
const QByteArray kScanFileNotice(ScanFile::IdentText2(), qsizetype(std::strlen(ScanFile::IdentText2()) + 1));

bool IsFoundVolume(const Drive* d)
{
    return d->dwParentId != 0 && d->dwFoundBySearch == 1;
}

quint64 ExtraBytes(const Drive* d)
{
    return d->pLostData ? quint32(d->llLostDataBytes) : 0;
}

// Compared as zero-terminated texts: the terminating zero counts.
bool HasText(const QByteArray& header, int offset, const QByteArray& text)
{
    return header.mid(offset, text.size()) == text;
}
} // namespace

std::vector<const Drive*> LostVolumeRecordsToSave()
{
    QList<quint32> parents;
    std::vector<const Drive*> volumes;
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        if (!IsFoundVolume(d))
            continue;
        volumes.push_back(d);
        if (!parents.contains(d->dwParentId))
            parents.push_back(d->dwParentId);
    }
    std::vector<const Drive*> out;
    for (const quint32 parent : parents)
        for (const Drive* d = pDriveListStart; d; d = d->pNext)
            if (d->dwParentId == 0 && d->dwId == parent)
                out.push_back(d);
    out.insert(out.end(), volumes.begin(), volumes.end());
    return out;
}

QString LostVolumeScanDateText()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.date();
    return QStringLiteral("%1-%2-%3 %4 %5")
        .arg(day.year())
        .arg(day.month())
        .arg(day.day())
        .arg(QLocale().dayName(day.dayOfWeek(), QLocale::ShortFormat), now.time().toString(QStringLiteral("HH:mm:ss")));
}

bool WriteLostVolumeScanFile(const QString& path, const Drive& source, const QString& dateText)
{
    std::vector<const Drive*> records;
    {
        QMutexLocker lock(&DriveListLock());
        records = LostVolumeRecordsToSave();
    }
    if (records.size() > 0xFFFF)
        return false;
    QByteArray header(kHeaderArea, '\0');
    quint16 count = quint16(records.size());
    std::memcpy(header.data() + kCountOffset, &count, 2);
    std::memcpy(header.data() + kBannerOffset, kScanFileBanner.constData(), size_t(kScanFileBanner.size()));
    std::memcpy(header.data() + kNoticeOffset, kScanFileNotice.constData(), size_t(kScanFileNotice.size()));

    QByteArray sourceArea(kSourceArea, '\0');
    const qsizetype dateBytes = std::min<qsizetype>(dateText.size() * 2, 64);
    std::memcpy(sourceArea.data(), dateText.utf16(), size_t(dateBytes));
    const quint32 storedBytes = source.dwNameBytes;
    const quint32 nameBytes = std::min<quint32>(storedBytes, sizeof source.DisplayName);
    std::memcpy(sourceArea.data() + kSourceNameOffset, source.DisplayName, nameBytes);
    sourceArea[kSourceKindOffset] = char(kLostVolumeList);
    sourceArea[kSourceDriveKindOffset] = char(source.dwKind & 0xFF);

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    bool ok = file.write(header) == header.size() && file.write(sourceArea) == sourceArea.size();
    for (const Drive* d : records) {
        if (!ok)
            break;
        StoredDrive stored;
        std::memcpy(&stored, static_cast<const StoredDrive*>(d), sizeof stored);
        stored.ClearPointerSlots();
        // A record owns a block exactly when its size is not zero.
        const quint64 extra = ExtraBytes(d);
        stored.llLostDataBytes = extra;
        ok = file.write(reinterpret_cast<const char*>(&stored), sizeof stored) == qint64(sizeof stored);
        if (ok && extra)
            ok = file.write(reinterpret_cast<const char*>(d->pLostData), qint64(extra)) == qint64(extra);
    }
    ok = ok && file.flush();
    file.close();
    // Only a regular file is taken away again, never a device the path named.
    if (!ok && QFileInfo(path).isFile())
        file.remove();
    return ok;
}

bool ReadLostVolumeScanFile(const QString& path, std::vector<Drive*>* records)
{
    records->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(kHeaderArea);
    if (header.size() != kHeaderArea || file.read(kSourceArea).size() != kSourceArea)
        return false;
    if (!HasText(header, kBannerOffset, kScanFileBanner) || !HasText(header, kNoticeOffset, kScanFileNotice))
        return false;
    quint16 count = 0;
    std::memcpy(&count, header.constData() + kCountOffset, 2);
    std::vector<Drive*> read;
    const auto fail = [&read] {
        for (Drive* d : read) {
            delete[] d->pLostData;
            delete d;
        }
        return false;
    };
    for (quint16 i = 0; i < count; ++i) {
        auto* d = new Drive();
        read.push_back(d);
        StoredDrive* stored = d;
        if (file.read(reinterpret_cast<char*>(stored), sizeof *stored) != qint64(sizeof *stored))
            return fail();
        stored->ClearPointerSlots();
        const quint64 extra = quint32(d->llLostDataBytes);
        if (d->dwFoundBySearch == 1 && extra != 0) {
            // A block no larger than what is left of the file, of whole cluster numbers.
            if (extra % 4 != 0 || extra > quint64(file.size() - file.pos()))
                return fail();
            d->pLostData = new quint32[extra / 4];
            if (file.read(reinterpret_cast<char*>(d->pLostData), qint64(extra)) != qint64(extra))
                return fail();
            const quint32 stated = d->dwLostDataCount;
            d->dwLostDataCount = std::min(stated, quint32(extra / 4));
        } else {
            d->llLostDataBytes = 0;
            d->dwLostDataCount = 0;
        }
    }
    *records = read;
    return true;
}

void AddRecentLostVolumeScan(const QString& path)
{
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    const int count = settings.value(QStringLiteral("LostVolumeSaveScanCount"), 0).toInt();
    const int size = settings.value(kRecentKey + QStringLiteral("/size"), 0).toInt();
    settings.beginWriteArray(kRecentKey);
    if (size >= kMostRecent) {
        settings.setArrayIndex(count % kMostRecent);
        settings.setValue(kRecentKey, path);
        settings.setArrayIndex(kMostRecent - 1);
    } else {
        settings.setArrayIndex(size);
        settings.setValue(kRecentKey, path);
    }
    settings.endArray();
    settings.setValue(QStringLiteral("LostVolumeSaveScanCount"), count + 1);
}
