#include "repair/engine/TreeSource.h"

#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/RepairSectorIO.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QStringList>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

const char kCatalogTreeFile[] = ".CatalogBTree";
const char kExtentTreeFile[] = ".ExtentBTree";
const char kTreeSourceFile[] = ".TreeSource";
const char kAllocationFile[] = ".AllocationFile";

namespace {

constexpr int kHeaderOffset = 1024;
constexpr int kHeaderBytes = 512;
// Below malloc's mmap threshold: a freed mapped block would raise it, and the
// later large buffers of the pass would then stay in the heap.
constexpr int kHashChunkBytes = 1 << 16;

QByteArray ExtentsText(const ExtentInfoList& extents)
{
    QStringList parts;
    for (const ExtentInfo& e : extents)
        parts << QStringLiteral("%1+%2").arg(e.startBlock).arg(e.blockCount);
    return parts.join(QLatin1Char(',')).toLatin1();
}

bool ParseExtents(const QByteArray& text, ExtentInfoList* extents)
{
    extents->clear();
    for (const QByteArray& part : text.split(',')) {
        if (part.isEmpty())
            continue;
        const QList<QByteArray> fields = part.split('+');
        bool okStart = false;
        bool okCount = false;
        const ExtentInfo e{fields.value(0).toUInt(&okStart), fields.value(1).toUInt(&okCount)};
        if (fields.size() != 2 || !okStart || !okCount)
            return false;
        extents->push_back(e);
    }
    return true;
}

} // namespace

QByteArray HeaderSectorSha256(const QString& devicePath, quint64 startSector, quint32 sectorSize)
{
    QByteArray header(kHeaderBytes, '\0');
    quint64 byte = 0;
    if (__builtin_mul_overflow(startSector, quint64(sectorSize), &byte) || byte > quint64(INT64_MAX) - kHeaderOffset)
        return QByteArray();
    if (ReadSectors(devicePath, byte + kHeaderOffset, 1, header.data(), kHeaderBytes) != kHeaderBytes)
        return QByteArray();
    return QCryptographicHash::hash(header, QCryptographicHash::Sha256).toHex();
}

// OpenSSL's SHA-256, several times as fast as Qt's own on these trees of many
// megabytes; the same sum. Its plain interface, not the provider one, which
// loads the library's configuration and holds megabytes in each thread.
QByteArray FileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    SHA256_CTX context;
    SHA256_Init(&context);
    QByteArray buffer(kHashChunkBytes, '\0');
    qint64 read = 0;
    while ((read = f.read(buffer.data(), buffer.size())) > 0)
        SHA256_Update(&context, buffer.constData(), size_t(read));
    QByteArray sum(SHA256_DIGEST_LENGTH, '\0');
    SHA256_Final(reinterpret_cast<unsigned char*>(sum.data()), &context);
    if (read < 0 || !f.atEnd())
        return QByteArray();
    return sum.toHex();
}

bool RecordTreeSource(const QString& workFolder, TreeSource source, QString* error)
{
    source.headerSha256 = HeaderSectorSha256(source.devicePath, source.startSector, source.sectorSize);
    source.catalogTreeSha256 = FileSha256(workFolder + QLatin1Char('/') + QLatin1String(kCatalogTreeFile));
    const QString extentsTree = workFolder + QLatin1Char('/') + QLatin1String(kExtentTreeFile);
    source.extentsTreeSha256 = QFile::exists(extentsTree) ? FileSha256(extentsTree) : QByteArray();
    const QString allocation = workFolder + QLatin1Char('/') + QLatin1String(kAllocationFile);
    source.allocationSha256 = QFile::exists(allocation) ? FileSha256(allocation) : QByteArray();
    source.volumeHeaderSha256 = FileSha256(workFolder + QLatin1Char('/') + QLatin1String(kVolumeHeaderCopyFile));
    if (source.headerSha256.isEmpty() || source.catalogTreeSha256.isEmpty() || source.volumeHeaderSha256.isEmpty()
        || (QFile::exists(extentsTree) && source.extentsTreeSha256.isEmpty())
        || (QFile::exists(allocation) && source.allocationSha256.isEmpty())) {
        if (error)
            *error = QStringLiteral("The volume and the work files could not be read for the trees' source record");
        return false;
    }
    QByteArray text;
    text += "device=" + source.devicePath.toUtf8().toPercentEncoding() + '\n';
    text += "start=" + QByteArray::number(source.startSector) + '\n';
    text += "sectors=" + QByteArray::number(source.sectorCount) + '\n';
    text += "sectorSize=" + QByteArray::number(source.sectorSize) + '\n';
    text += "blockSize=" + QByteArray::number(source.blockSize) + '\n';
    text += "catalogExtents=" + ExtentsText(source.catalogExtents) + '\n';
    text += "extentsExtents=" + ExtentsText(source.extentsExtents) + '\n';
    text += "fileCount=" + QByteArray::number(source.fileCount) + '\n';
    text += "folderCount=" + QByteArray::number(source.folderCount) + '\n';
    text += "nextCatalogID=" + QByteArray::number(source.nextCatalogID) + '\n';
    text += "header=" + source.headerSha256 + '\n';
    text += "volumeHeader=" + source.volumeHeaderSha256 + '\n';
    text += "catalogTree=" + source.catalogTreeSha256 + '\n';
    text += "extentsTree=" + source.extentsTreeSha256 + '\n';
    text += "allocationExtents=" + ExtentsText(source.allocationExtents) + '\n';
    text += "allocationFile=" + source.allocationSha256 + '\n';
    text += "freeBlocks=" + QByteArray::number(source.freeBlocks) + '\n';
    QSaveFile f(workFolder + QLatin1Char('/') + QLatin1String(kTreeSourceFile));
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit())
        return true;
    if (error)
        *error = QStringLiteral("The work file %1 could not be written: %2").arg(f.fileName(), f.errorString());
    return false;
}

bool ReadTreeSource(const QString& workFolder, TreeSource* source)
{
    QFile f(workFolder + QLatin1Char('/') + QLatin1String(kTreeSourceFile));
    constexpr qint64 kMaxRecordBytes = 1 << 20;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxRecordBytes)
        return false;
    QMap<QByteArray, QByteArray> fields;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            fields.insert(line.left(eq), line.mid(eq + 1));
    }
    static const char* const kKeys[] = {"device", "start", "sectors", "sectorSize", "blockSize", "catalogExtents",
                                        "extentsExtents", "fileCount", "folderCount", "nextCatalogID", "header",
                                        "volumeHeader", "catalogTree", "extentsTree"};
    for (const char* key : kKeys)
        if (!fields.contains(key))
            return false;
    TreeSource s;
    bool ok[8] = {};
    s.devicePath = QString::fromUtf8(QByteArray::fromPercentEncoding(fields["device"]));
    s.startSector = fields["start"].toULongLong(&ok[0]);
    s.sectorCount = fields["sectors"].toULongLong(&ok[1]);
    s.sectorSize = fields["sectorSize"].toUInt(&ok[2]);
    s.blockSize = fields["blockSize"].toUInt(&ok[3]);
    s.fileCount = fields["fileCount"].toUInt(&ok[4]);
    s.folderCount = fields["folderCount"].toUInt(&ok[5]);
    s.nextCatalogID = fields["nextCatalogID"].toUInt(&ok[6]);
    ok[7] = ParseExtents(fields["catalogExtents"], &s.catalogExtents)
         && ParseExtents(fields["extentsExtents"], &s.extentsExtents)
         && ParseExtents(fields.value("allocationExtents"), &s.allocationExtents);
    s.allocationSha256 = fields.value("allocationFile");
    s.freeBlocks = fields.value("freeBlocks").toUInt();
    s.headerSha256 = fields["header"];
    s.volumeHeaderSha256 = fields["volumeHeader"];
    s.catalogTreeSha256 = fields["catalogTree"];
    s.extentsTreeSha256 = fields["extentsTree"];
    for (bool b : ok)
        if (!b)
            return false;
    *source = s;
    return true;
}
