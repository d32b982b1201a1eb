#pragma once
#include "TestSupport.h"

#include <QByteArray>
#include <QString>

// A fake /sys tree, in use (SALVORA_SYSFS_ROOT) for as long as it lives.
class FakeSysfs
{
public:
    FakeSysfs();
    ~FakeSysfs();

    // A whole disk with hardware behind it at the given bus path. Sectors empty:
    // the disk has no size file.
    void Disk(const QString& name, const QByteArray& sectors, const QString& bus,
              const QByteArray& removable = "0", const QByteArray& model = QByteArray());
    void Write(const QString& path, const QByteArray& text) const;
    QString Block(const QString& rel) const { return m_dir.file("block/" + rel); }
    QString File(const QString& rel) const { return m_dir.file(rel); }

private:
    TempDir m_dir;
};
