#include "RebuildFuzzInput.h"

#include "MemorySource.h"
#include "ScratchDir.h"

#include "repair/engine/ExtentsRebuild.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/TreeSource.h"
#include "repair/engine/TreeWriteBack.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// A folder of its own in the scratch folder for one input, removed after it.
class WorkFolder
{
public:
    WorkFolder() : m_path(ScratchDir().isEmpty() ? QString() : ScratchDir() + QStringLiteral("/work"))
    {
        if (!m_path.isEmpty() && !QDir().mkdir(m_path))
            m_path.clear();
    }
    ~WorkFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The volume in memory: reads of what it holds, and no write ever succeeds.
class MemoryVolume : public VolumeWriter
{
public:
    explicit MemoryVolume(const QByteArray& bytes) : m_bytes(bytes) {}
    bool Read(quint64 byte, char* out, quint32 bytes) override
    {
        if (byte > quint64(m_bytes.size()) || bytes > quint64(m_bytes.size()) - byte)
            return false;
        std::memcpy(out, m_bytes.constData() + byte, bytes);
        return true;
    }
    bool Write(quint64, const char*, quint32) override { return false; }
    bool Flush() override { return false; }

private:
    const QByteArray& m_bytes;
};

QByteArray Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

void FuzzCatalogTreeBuild(const uint8_t* data, size_t size)
{
    // The pass as it runs after the system checks, its trees and their record
    // written into the work folder only.
    MemorySource source(data, size);
    const WorkFolder work;
    if (!source.ok() || work.path().isEmpty())
        return;
    Drive drive{};
    drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, source.path());
    drive.dwSectorSize = 512;
    drive.llSectorCount = size / 512;
    RebuildThread engine;
    bStopFlag = false;
    bNotRepairable = false;
    engine.CleanList();
    engine.InitialSettings(drive, work.path());
    engine.FillAllStructureTypes();
    engine.OrphanFolder();
    if (bNotRepairable)
        return;
    engine.CatalogScan();
    engine.RebuildCatalogDirectory();
    if (engine.CatalogBuild().ok)
        engine.RebuildExtentsTree();
}

void FuzzExtentsScan(const uint8_t* data, size_t size)
{
    // The old extents file where the volume header at byte 1024 puts it: its
    // block size and the eight extents of its fork, taken as they stand.
    constexpr size_t kHeader = 1024;
    constexpr size_t kExtentsFork = kHeader + 0xC0;
    MemorySource source(data, size);
    const WorkFolder work;
    if (!source.ok() || work.path().isEmpty() || size < kExtentsFork + 80)
        return;
    ExtentsFilePlace place;
    place.devicePath = source.path();
    place.blockSize = qFromBigEndian<quint32>(data + kHeader + 40);
    place.clumpSize = qFromBigEndian<quint32>(data + kExtentsFork + 8);
    for (int i = 0; i < 8; ++i) {
        const ExtentInfo e{qFromBigEndian<quint32>(data + kExtentsFork + 16 + 8 * i),
                           qFromBigEndian<quint32>(data + kExtentsFork + 20 + 8 * i)};
        if (e.blockCount)
            place.extents.push_back(e);
    }
    const std::atomic<bool> go{false};
    ExtentsRebuild rebuild(place, work.path(), go);
    rebuild.ExtentScan();
    // Every other file keeps its records, as they are.
    rebuild.RepairExtents([](const _ExtentAttributeInfo& r, QByteArray*) { return r.fileID % 2 == 0; });
}

void FuzzWriteBackWorkFolder(const uint8_t* data, size_t size)
{
    // The input: a two-byte length, the tree-source record of that length, a
    // two-byte flag word, then the catalog tree file up to the volume, which
    // is the rest. The flags append the record lines a complete pass would
    // have written (the device, and the checksums of the header and the
    // tree), so that the readers behind those checks are reached too. The
    // write-back stops at its backup, which has no place to go.
    if (size < 4)
        return;
    const qsizetype recordBytes = qsizetype(std::min<size_t>(data[0] | data[1] << 8, size - 4));
    const quint16 flags = quint16(data[2 + recordBytes] | data[3 + recordBytes] << 8);
    const auto* rest = reinterpret_cast<const char*>(data) + 4 + recordBytes;
    const qsizetype restBytes = qsizetype(size) - 4 - recordBytes;
    const qsizetype treeBytes = std::min<qsizetype>(restBytes, qsizetype(flags >> 4) * 512);
    const QByteArray tree(rest, treeBytes);
    const QByteArray volume(rest + treeBytes, restBytes - treeBytes);
    MemorySource source(reinterpret_cast<const uint8_t*>(volume.constData()), size_t(volume.size()));
    const WorkFolder work;
    if (!source.ok() || work.path().isEmpty())
        return;
    QByteArray record(reinterpret_cast<const char*>(data) + 2, recordBytes);
    VolumePlace place;
    place.devicePath = source.path();
    place.sectorCount = quint64(volume.size()) / 512;
    if (flags & 1)
        record += "\ndevice=" + QFile::encodeName(place.devicePath).toPercentEncoding() + "\nstart=0\nsectors="
                  + QByteArray::number(place.sectorCount) + "\nsectorSize=512\n";
    if (flags & 2)
        record += "\nheader=" + Sha256Hex(volume.mid(1024, 512)) + "\n";
    if (flags & 4)
        record += "\ncatalogTree=" + Sha256Hex(tree) + "\nextentsTree=" + Sha256Hex(tree) + "\n";
    if (!WriteFile(work.path() + QLatin1Char('/') + QLatin1String(kTreeSourceFile), record)
        || !WriteFile(work.path() + QLatin1Char('/') + QLatin1String(kCatalogTreeFile), tree)
        || !WriteFile(work.path() + QLatin1Char('/') + QLatin1String(kExtentTreeFile), tree))
        return;
    TreeSource read;
    ReadTreeSource(work.path(), &read);
    CompleteTreesFor(work.path(), place);
    MemoryVolume memory(volume);
    // A backup folder under a file cannot be made.
    const QString noBackup = work.path() + QLatin1Char('/') + QLatin1String(kTreeSourceFile) + QStringLiteral("/backup");
    TreeWriteBack writeBack(place, work.path(), noBackup);
    writeBack.SetWriter(&memory);
    writeBack.Run();
}
