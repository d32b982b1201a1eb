#include "BootableFakes.h"

#include "common/Drive.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

QList<mendora::BootableVolume> ListedOf(const QList<BootableRecord>& records)
{
    std::vector<Drive> chain(size_t(records.size()));
    for (size_t i = 0; i < chain.size(); ++i) {
        const BootableRecord& r = records[int(i)];
        Drive& d = chain[i];
        d.dwId = quint32(i + 1);
        d.dwParentId = r.parent;
        d.dwNameBytes = SetUtf16Field(d.DisplayName, sizeof d.DisplayName, QString::fromUtf8(r.name));
        qstrncpy(d.SizeText, r.sizeText, sizeof d.SizeText);
        qstrncpy(d.BsdName, r.bsd, sizeof d.BsdName);
        d.llSectorCount = quint64(r.bytes) / 512;
        d.bExternal = r.external ? 1 : 0;
        d.bFreeOrSystem = r.freeSpace ? 1 : 0;
        if (i > 0)
            chain[i - 1].pNext = &d;
    }
    return mendora::BootableDevicesLoad::ListedVolumes(chain.empty() ? nullptr : &chain.front());
}

QStringList FolderListing(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        out << f.filePath() + QLatin1Char(' ') + QString::number(f.size()) + QLatin1Char(' ')
                   + QString::number(f.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

FakeSystem::FakeSystem(int tools)
{
    if (tools & kSwVers)
        Script(QStringLiteral("sw_vers"), QStringLiteral("cat '%1/sw_vers.out'\n"));
    if (tools & kDiskutil)
        Script(QStringLiteral("diskutil"),
               QStringLiteral("[ \"$1\" = eraseVolume ] && exec sleep 600\n"
                              "[ \"$1\" = info ] && cat '%1/info-'\"$2\" 2>/dev/null\nexit 0\n"));
    if (tools & kBuilderTools) {
        for (const char* tool : {"ditto", "bless", "kextcache", "vsdbutil", "update_dyld_shared_cache", "defaults"})
            Script(QString::fromLatin1(tool), QStringLiteral("exit 0\n"));
    }
    m_saved = qgetenv("SALVORA_TOOLS_DIR");
    qputenv("SALVORA_TOOLS_DIR", QFile::encodeName(m_dir.path()));
}

FakeSystem::~FakeSystem()
{
    if (m_saved.isNull())
        qunsetenv("SALVORA_TOOLS_DIR");
    else
        qputenv("SALVORA_TOOLS_DIR", m_saved);
}

void FakeSystem::SetSwVers(const QByteArray& output)
{
    Write(QStringLiteral("sw_vers.out"), output);
}

void FakeSystem::SetVolume(const QString& bsd, const QString& mountPoint, qint64 bytes)
{
    Write(QStringLiteral("info-") + bsd,
          QStringLiteral("   Device Identifier:         %1\n"
                         "   Mount Point:               %2\n"
                         "   Protocol:                  USB\n"
                         "   Ejectable:                 Yes\n"
                         "   Total Size:                16.0 GB (%3 Bytes) (exactly %4 512-Byte-Units)\n")
              .arg(bsd, mountPoint)
              .arg(bytes)
              .arg(bytes / 512)
              .toUtf8());
}

void FakeSystem::Script(const QString& name, const QString& body)
{
    Write(name, (QStringLiteral("#!/bin/sh\n") + QString(body).replace(QStringLiteral("%1"), m_dir.path())).toUtf8());
    QFile::setPermissions(m_dir.file(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void FakeSystem::Write(const QString& name, const QByteArray& data)
{
    QFile f(m_dir.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}
