#pragma once
#include "TestSupport.h"

#include <QByteArray>
#include <QString>

// A fake /sys tree, in use (SALVORA_SYSFS_ROOT) for as long as it lives, with a
// drive-name registry of its own.
class FakeSysfs
{
public:
    FakeSysfs();
    ~FakeSysfs();

    // A whole disk with hardware behind it at the given bus path. Sectors empty:
    // the disk has no size file.
    void Disk(const QString& name, const QByteArray& sectors, const QString& bus,
              const QByteArray& removable = "0", const QByteArray& model = QByteArray());
    // The USB device at usbPath ("pci0000:00/usb1/1-2") that a disk's bus path lies under.
    void UsbDevice(const QString& usbPath, const QByteArray& vendorId, const QByteArray& productId,
                   const QByteArray& manufacturer, const QByteArray& serial);
    void Write(const QString& path, const QByteArray& text) const;
    QString Block(const QString& rel) const { return m_dir.file("block/" + rel); }
    QString File(const QString& rel) const { return m_dir.file(rel); }

private:
    TempDir m_dir;
    QByteArray m_oldNamesDir;
};
