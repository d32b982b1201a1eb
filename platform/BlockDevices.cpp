#include "platform/BlockDevices.h"

#include "platform/DriveNames.h"
#include "platform/RawDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <libudev.h>

#include <unistd.h>

#include <algorithm>

namespace {

QString SysRoot()
{
    const QString root = qEnvironmentVariable("SALVORA_SYSFS_ROOT");
    return root.isEmpty() ? QStringLiteral("/sys") : root;
}

QString ReadAttr(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(4096)).trimmed();
}

bool ReadNumber(const QString& path, qint64* value)
{
    bool ok = false;
    *value = ReadAttr(path).toLongLong(&ok);
    return ok;
}

// Properties the udev database keeps (serial numbers, optical media type). Only
// the real /sys has a database behind it.
QString UdevProperty(const QString& devNumber, const char* key)
{
    if (SysRoot() != QLatin1String("/sys"))
        return QString();
    const QStringList mm = devNumber.split(QLatin1Char(':'));
    if (mm.size() != 2)
        return QString();
    QString value;
    if (udev* u = udev_new()) {
        const dev_t num = makedev(mm[0].toUInt(), mm[1].toUInt());
        if (udev_device* d = udev_device_new_from_devnum(u, 'b', num)) {
            value = QString::fromUtf8(udev_device_get_property_value(d, key));
            udev_device_unref(d);
        }
        udev_unref(u);
    }
    return value.trimmed();
}

// A loop device attached read-write to a regular file is a disk made of that
// file (the usual way to work on the image of a failing disk); attached read-only,
// or to anything else, it is a disk image.
bool LoopIsDisk(const QString& dir)
{
    if (ReadAttr(dir + QStringLiteral("/ro")) == QLatin1String("1"))
        return false;
    const QString backing = ReadAttr(dir + QStringLiteral("/loop/backing_file"));
    return !backing.isEmpty() && QFileInfo(backing).isFile();
}

QString ProtocolOf(const QString& deviceLink, bool loop, const QString& dir)
{
    if (loop)
        return LoopIsDisk(dir) ? QStringLiteral("File") : QStringLiteral("Disk Image");
    const QString target = QFileInfo(deviceLink).canonicalFilePath();
    static const struct { const char* part; const char* protocol; } kBuses[] = {
        {"/usb", "USB"}, {"/nvme", "PCI-Express"}, {"/mmc", "Secure Digital"},
        {"/virtio", "Virtual Interface"}, {"/ata", "SATA"}, {"/host", "SCSI"},
    };
    for (const auto& bus : kBuses)
        if (target.contains(QLatin1String(bus.part)))
            return QLatin1String(bus.protocol);
    return QStringLiteral("Unknown");
}

// The nearest folder above the disk's device that describes a USB device.
UsbAncestor UsbAncestorOf(const QString& deviceLink)
{
    UsbAncestor usb;
    const QString root = QFileInfo(SysRoot()).canonicalFilePath();
    for (QDir dir(QFileInfo(deviceLink).canonicalFilePath());
         dir.absolutePath().startsWith(root) && dir.absolutePath() != root; ) {
        const QString d = dir.absolutePath() + QLatin1Char('/');
        if (QFileInfo::exists(d + QStringLiteral("idVendor"))) {
            usb.present = true;
            usb.vendorId = ReadAttr(d + QStringLiteral("idVendor"));
            usb.productId = ReadAttr(d + QStringLiteral("idProduct"));
            usb.manufacturer = ReadAttr(d + QStringLiteral("manufacturer"));
            usb.product = ReadAttr(d + QStringLiteral("product"));
            usb.serial = ReadAttr(d + QStringLiteral("serial"));
            usb.busNumber = ReadAttr(d + QStringLiteral("busnum")).toInt();
            usb.portPath = ReadAttr(d + QStringLiteral("devpath"));
            usb.deviceNumber = ReadAttr(d + QStringLiteral("devnum")).toInt();
            return usb;
        }
        if (!dir.cdUp())
            break;
    }
    return usb;
}

// sda < sdb < sdaa, nvme0n1 < nvme1n1: digit runs compare by value.
bool NaturalLess(const QString& a, const QString& b)
{
    static const QRegularExpression chunk(QStringLiteral("(\\d+|\\D+)"));
    auto ia = chunk.globalMatch(a), ib = chunk.globalMatch(b);
    while (ia.hasNext() && ib.hasNext()) {
        const QString ca = ia.next().captured(1), cb = ib.next().captured(1);
        if (ca == cb)
            continue;
        if (ca.at(0).isDigit() && cb.at(0).isDigit() && ca.toULongLong() != cb.toULongLong())
            return ca.toULongLong() < cb.toULongLong();
        return ca < cb;
    }
    return !ia.hasNext() && ib.hasNext();
}

void FillCommon(const QString& dir, BlockMedium* m)
{
    qint64 sectors = 0;
    m->hasSize = ReadNumber(dir + QStringLiteral("/size"), &sectors) && sectors >= 0;
    m->sizeBytes = m->hasSize ? sectors * 512 : 0;
    m->readOnly = ReadAttr(dir + QStringLiteral("/ro")) == QLatin1String("1");
    m->devNumber = ReadAttr(dir + QStringLiteral("/dev"));
    m->node = QStringLiteral("/dev/") + m->sysName;
}

QString IdentityOf(const QString& dir, const QString& deviceLink, const BlockMedium& m)
{
    if (m.loop)
        return QStringLiteral("loop:%1@%2")
            .arg(ReadAttr(dir + QStringLiteral("/loop/backing_file")), ReadAttr(dir + QStringLiteral("/loop/offset")));
    if (!m.serial.isEmpty())
        return QStringLiteral("serial:") + m.serial;
    QString wwn = ReadAttr(dir + QStringLiteral("/wwid"));
    if (wwn.isEmpty())
        wwn = ReadAttr(deviceLink + QStringLiteral("/wwid"));
    if (!wwn.isEmpty())
        return QStringLiteral("wwn:") + wwn;
    return QStringLiteral("model:%1/%2").arg(m.model).arg(m.sizeBytes);
}

bool ReadWholeMedium(const QString& blockDir, const QString& name, BlockMedium* m)
{
    const QString dir = blockDir + QLatin1Char('/') + name;
    const QString deviceLink = dir + QStringLiteral("/device");
    m->sysName = name;
    m->loop = name.startsWith(QLatin1String("loop"));
    const bool attachedLoop = m->loop && QFileInfo::exists(dir + QStringLiteral("/loop/backing_file"));
    // RAM disks, compressed swap, device-mapper and RAID sets have no hardware
    // behind them: like the system's virtual disks they are not media.
    if (!attachedLoop && !QFileInfo::exists(deviceLink))
        return false;
    FillCommon(dir, m);
    if (m->hasSize && m->sizeBytes == 0)
        return false;
    m->whole = true;
    qint64 block = 0;
    if (ReadNumber(dir + QStringLiteral("/queue/logical_block_size"), &block) && block > 0) {
        m->logicalBlockSize = static_cast<quint32>(block);
        m->blockSizeKnown = true;
    }
    m->removable = ReadAttr(dir + QStringLiteral("/removable")) == QLatin1String("1");
    m->protocol = ProtocolOf(deviceLink, m->loop, dir);
    if (m->protocol == QLatin1String("USB"))
        m->usb = UsbAncestorOf(deviceLink);
    m->model = ReadAttr(deviceLink + QStringLiteral("/model"));
    m->serial = ReadAttr(dir + QStringLiteral("/serial"));
    if (m->serial.isEmpty())
        m->serial = ReadAttr(deviceLink + QStringLiteral("/serial"));
    if (m->serial.isEmpty())
        m->serial = UdevProperty(m->devNumber, "ID_SERIAL_SHORT");
    const bool optical = name.startsWith(QLatin1String("sr"))
        || ReadAttr(deviceLink + QStringLiteral("/type")) == QLatin1String("5");
    if (optical)
        m->kind = UdevProperty(m->devNumber, "ID_CDROM_MEDIA_DVD") == QLatin1String("1") ? kMediumDVD
                                                                                         : kMediumCD;
    else
        m->kind = kMediumBlockStorage;
    m->ejectable = m->removable || m->loop || optical || m->protocol == QLatin1String("USB");
    m->identity = IdentityOf(dir, deviceLink, *m);
    const QString shown = !m->model.isEmpty() ? m->model : m->loop ? QStringLiteral("Disk Image") : name;
    m->registryName = shown + QStringLiteral(" Media");
    return true;
}

// The slot of an MBR's extended partition (1-4), or 0. The system numbers
// logical partitions on from that slot (extended in slot 2: s3, s4, ...),
// while Linux numbers them from 5.
int ExtendedSlot(const QString& node)
{
    unsigned char mbr[512] = {};
    const int fd = OpenRawDevice(node);
    if (fd < 0)
        return 0;
    const ssize_t n = ::pread(fd, mbr, sizeof mbr, 0);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof mbr) || mbr[510] != 0x55 || mbr[511] != 0xAA)
        return 0;
    for (int slot = 1; slot <= 4; ++slot) {
        const unsigned char type = mbr[446 + (slot - 1) * 16 + 4];
        if (type == 0x05 || type == 0x0F || type == 0x85)
            return slot;
    }
    return 0;
}

QList<BlockMedium> ReadAllWholeMedia()
{
    const QString blockDir = SysRoot() + QStringLiteral("/block");
    QList<BlockMedium> disks, loops;
    const QStringList names = QDir(blockDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        BlockMedium m;
        if (ReadWholeMedium(blockDir, name, &m))
            (m.loop ? loops : disks).append(m);
    }
    auto byName = [](const BlockMedium& a, const BlockMedium& b) { return NaturalLess(a.sysName, b.sysName); };
    std::sort(disks.begin(), disks.end(), byName);
    std::sort(loops.begin(), loops.end(), byName);
    disks += loops;
    QList<DriveNameKey> keys;
    for (const BlockMedium& m : disks)
        keys.append({m.devNumber.isEmpty() ? m.sysName : m.devNumber, m.identity});
    const QList<int> numbers = DriveNumbers(keys);
    QList<std::pair<int, BlockMedium>> numbered;
    for (qsizetype i = 0; i < disks.size(); ++i) {
        disks[i].bsdName = QStringLiteral("disk%1").arg(numbers[i]);
        disks[i].wholeBsdName = disks[i].bsdName;
        numbered.append({numbers[i], disks[i]});
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<BlockMedium> media;
    for (const auto& n : numbered)
        media.append(n.second);
    return media;
}

QList<BlockMedium> ReadPartitions(const BlockMedium& whole)
{
    const QString dir = SysRoot() + QStringLiteral("/block/") + whole.sysName;
    QList<BlockMedium> parts;
    int extendedSlot = -1;   // read once, only for disks with logical partitions
    for (const QString& name : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        qint64 partNo = 0, start = 0;
        if (!ReadNumber(dir + QLatin1Char('/') + name + QStringLiteral("/partition"), &partNo) || partNo <= 0)
            continue;
        BlockMedium p = whole;
        p.sysName = name;
        p.whole = false;
        p.partNo = static_cast<int>(partNo);
        FillCommon(dir + QLatin1Char('/') + name, &p);
        ReadNumber(dir + QLatin1Char('/') + name + QStringLiteral("/start"), &start);
        p.startSector = start;
        p.slice = p.partNo;
        if (p.partNo > 4) {
            if (extendedSlot < 0)
                extendedSlot = ExtendedSlot(whole.node);
            if (extendedSlot > 0)
                p.slice = extendedSlot + p.partNo - 4;
        }
        parts.append(p);
    }
    // The extended partition is a container, not a volume.
    if (extendedSlot > 0)
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [&](const BlockMedium& p) { return p.partNo == extendedSlot; }),
                    parts.end());
    std::sort(parts.begin(), parts.end(), [](const BlockMedium& a, const BlockMedium& b) { return a.slice < b.slice; });
    for (BlockMedium& p : parts)
        p.bsdName = QStringLiteral("%1s%2").arg(whole.bsdName).arg(p.slice);
    return parts;
}

thread_local MediaSnapshot::State* tSnapshot = nullptr;

// diskN read alone: the medium the registry names so, when it is still there
// as the registry knows it; otherwise only a full listing can tell.
bool ReadRegisteredWhole(const QString& disk, BlockMedium* medium)
{
    DriveNameKey key;
    if (!RegisteredDrive(disk.mid(4).toInt(), &key) || !key.device.contains(QLatin1Char(':')))
        return false;
    const QString sysName = QFileInfo(QFileInfo(SysRoot() + QStringLiteral("/dev/block/") + key.device)
                                          .canonicalFilePath()).fileName();
    const QString blockDir = SysRoot() + QStringLiteral("/block");
    if (sysName.isEmpty() || !QFileInfo(blockDir + QLatin1Char('/') + sysName).isDir())
        return false;
    BlockMedium m;
    if (!ReadWholeMedium(blockDir, sysName, &m) || m.devNumber != key.device || m.identity != key.identity)
        return false;
    m.bsdName = disk;
    m.wholeBsdName = disk;
    *medium = m;
    return true;
}

} // namespace

struct MediaSnapshot::State {
    QList<BlockMedium> media;
    QHash<QString, QList<BlockMedium>> partitions;   // by bsdName
};

MediaSnapshot::MediaSnapshot()
{
    if (tSnapshot)
        return;
    m_state = new State{ReadAllWholeMedia(), {}};
    tSnapshot = m_state;
}

MediaSnapshot::~MediaSnapshot()
{
    if (!m_state)
        return;
    tSnapshot = nullptr;
    delete m_state;
}

QList<BlockMedium> ListWholeMedia()
{
    return tSnapshot ? tSnapshot->media : ReadAllWholeMedia();
}

QList<BlockMedium> ListPartitions(const BlockMedium& whole)
{
    if (!tSnapshot)
        return ReadPartitions(whole);
    // Only the snapshot's own media: a record made up by the caller is read as it is.
    for (const BlockMedium& m : tSnapshot->media)
        if (m.bsdName == whole.bsdName && m.sysName == whole.sysName) {
            auto it = tSnapshot->partitions.find(whole.bsdName);
            if (it == tSnapshot->partitions.end())
                it = tSnapshot->partitions.insert(whole.bsdName, ReadPartitions(whole));
            return *it;
        }
    return ReadPartitions(whole);
}

int SliceOfName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^(?:/dev/r?)?disk\\d+(?:s(\\d+))?$"));
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).isEmpty() ? 0 : m.captured(1).toInt();
}

bool IsDeviceName(const QString& path)
{
    return path.startsWith(QLatin1String("/dev/")) && SliceOfName(path) >= 0;
}

bool FindMedium(const QString& name, BlockMedium* medium)
{
    const int slice = SliceOfName(name);
    if (slice < 0)
        return false;
    static const QRegularExpression diskPart(QStringLiteral("disk\\d+"));
    const QString disk = diskPart.match(name).captured(0);
    BlockMedium alone;
    const QList<BlockMedium> media = !tSnapshot && ReadRegisteredWhole(disk, &alone) ? QList<BlockMedium>{alone}
                                                                                    : ListWholeMedia();
    for (const BlockMedium& whole : media) {
        if (whole.bsdName != disk)
            continue;
        if (slice == 0) {
            *medium = whole;
            return true;
        }
        for (const BlockMedium& p : ListPartitions(whole))
            if (p.slice == slice) {
                *medium = p;
                return true;
            }
        return false;
    }
    return false;
}

bool DriveKindOf(const QString& name, DriveKind* kind)
{
    BlockMedium m;
    if (!FindMedium(name, &m) || (!m.whole && !FindMedium(m.wholeBsdName, &m)))
        return false;
    if (m.kind == kMediumCD || m.kind == kMediumDVD)
        *kind = DriveKind::Disc;
    else if (m.protocol == QLatin1String("Disk Image"))
        *kind = DriveKind::Image;
    else if (m.protocol == QLatin1String("USB"))
        *kind = DriveKind::Usb;
    else if (m.removable || m.ejectable)
        *kind = DriveKind::External;
    else
        *kind = DriveKind::Internal;
    return true;
}
