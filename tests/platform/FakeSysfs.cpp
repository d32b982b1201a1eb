/*
 * Builds a fake sysfs tree in a temporary directory and points the program at it through two
 * environment variables. Construction sets the variables and destruction undoes them, so an object
 * must exist before the code under test looks them up. Disk and UsbDevice put their files in place
 * through Write.
 */
#include "FakeSysfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// The old value has to be read here, before the body overwrites the variable.
FakeSysfs::FakeSysfs() : m_oldNamesDir(qgetenv("SALVORA_DRIVE_NAMES_DIR"))
{
    qputenv("SALVORA_SYSFS_ROOT", m_dir.path().toUtf8());
    // A fake machine's disks are named afresh, apart from the real ones.
    qputenv("SALVORA_DRIVE_NAMES_DIR", m_dir.file("run").toUtf8());
}

FakeSysfs::~FakeSysfs()
{
    qunsetenv("SALVORA_SYSFS_ROOT");
    qputenv("SALVORA_DRIVE_NAMES_DIR", m_oldNamesDir);
}

// A failed ASSERT_TRUE leaves only this function, so the caller carries on.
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
    // The block directory must already exist for the link, and writing the removable file above
    // has made it.
    QFile::link(device, Block(name + "/device"));
}

void FakeSysfs::UsbDevice(const QString& usbPath, const QByteArray& vendorId, const QByteArray& productId,
                          const QByteArray& manufacturer, const QByteArray& serial)
{
    const QString device = m_dir.file("devices/" + usbPath);
    // The port is what follows the first dash: "pci0000:00/usb1/1-2" gives "2".
    const QByteArray port = QFileInfo(usbPath).fileName().section('-', 1).toLatin1();
    Write(device + "/idVendor", vendorId);
    Write(device + "/idProduct", productId);
    Write(device + "/manufacturer", manufacturer);
    Write(device + "/product", "Flash Disk");
    if (!serial.isEmpty())
        Write(device + "/serial", serial);
    Write(device + "/busnum", "1");
    Write(device + "/devpath", port);
    Write(device + "/devnum", "4");
}
