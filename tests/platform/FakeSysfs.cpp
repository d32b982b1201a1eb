#include "FakeSysfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

FakeSysfs::FakeSysfs()
{
    qputenv("SALVORA_SYSFS_ROOT", m_dir.path().toUtf8());
}

FakeSysfs::~FakeSysfs()
{
    qunsetenv("SALVORA_SYSFS_ROOT");
}

void FakeSysfs::Write(const QString& path, const QByteArray& text) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text + "\n");
}

void FakeSysfs::Disk(const QString& name, const QByteArray& sectors, const QString& bus,
                     const QByteArray& removable, const QByteArray& model)
{
    const QString device = m_dir.file("devices/" + bus);
    QDir().mkpath(device);
    if (!model.isEmpty())
        Write(device + "/model", model);
    if (!sectors.isEmpty())
        Write(Block(name + "/size"), sectors);
    Write(Block(name + "/removable"), removable);
    Write(Block(name + "/queue/logical_block_size"), "512");
    QFile::link(device, Block(name + "/device"));
}
