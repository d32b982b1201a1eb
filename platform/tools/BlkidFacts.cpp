#include "platform/tools/BlkidFacts.h"

#include "platform/RawDevice.h"

#include <blkid/blkid.h>

#include <unistd.h>

namespace {

// A probe on a descriptor from the one raw open, so blkid never opens the
// device itself (and never for writing).
class Probe
{
public:
    explicit Probe(const QString& node, qint64 offset = 0, qint64 size = 0)
        : m_fd(OpenRawDevice(node))
    {
        if (m_fd >= 0 && (m_probe = blkid_new_probe())
            && blkid_probe_set_device(m_probe, m_fd, offset, size) != 0) {
            blkid_free_probe(m_probe);
            m_probe = nullptr;
        }
    }
    ~Probe()
    {
        if (m_probe)
            blkid_free_probe(m_probe);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    blkid_probe get() const { return m_probe; }

    QString Value(const char* name) const
    {
        const char* data = nullptr;
        size_t len = 0;
        if (blkid_probe_lookup_value(m_probe, name, &data, &len) != 0 || !data)
            return QString();
        return QString::fromUtf8(data, len > 0 ? static_cast<qsizetype>(qstrnlen(data, len)) : 0);
    }

private:
    int m_fd = -1;
    blkid_probe m_probe = nullptr;
};

} // namespace

bool ProbeFileSystem(const QString& node, FileSystemFacts* facts, qint64 offset, qint64 size)
{
    Probe probe(node, offset, size);
    if (!probe.get()) {
        facts->readError = true;
        return false;
    }
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_VERSION | BLKID_SUBLKS_UUID);
    blkid_probe_enable_partitions(probe.get(), 0);
    const int found = blkid_do_safeprobe(probe.get());
    // -2 is an ambivalent result; other negative results are errors (some give -errno).
    facts->readError = found < 0 && found != -2;
    if (found == 0) {
        facts->type = probe.Value("TYPE");
        facts->version = probe.Value("VERSION");
        facts->label = probe.Value("LABEL");
        facts->uuid = probe.Value("UUID");
    }
    return true;
}

bool ProbePartitionTable(const QString& node, PartitionTableFacts* facts)
{
    Probe probe(node);
    if (!probe.get())
        return false;
    blkid_probe_enable_superblocks(probe.get(), 0);
    blkid_probe_enable_partitions(probe.get(), 1);
    blkid_probe_set_partitions_flags(probe.get(), BLKID_PARTS_ENTRY_DETAILS);
    if (blkid_do_safeprobe(probe.get()) != 0)
        return true;
    blkid_partlist list = blkid_probe_get_partitions(probe.get());
    if (!list)
        return true;
    if (blkid_parttable table = blkid_partlist_get_table(list))
        facts->scheme = QString::fromUtf8(blkid_parttable_get_type(table));
    const int n = blkid_partlist_numof_partitions(list);
    for (int i = 0; i < n; ++i) {
        blkid_partition par = blkid_partlist_get_partition(list, i);
        PartitionFacts p;
        p.partNo = blkid_partition_get_partno(par);
        p.start = blkid_partition_get_start(par);
        p.size = blkid_partition_get_size(par);
        p.typeCode = blkid_partition_get_type(par);
        p.typeString = QString::fromUtf8(blkid_partition_get_type_string(par));
        p.name = QString::fromUtf8(blkid_partition_get_name(par));
        p.active = (blkid_partition_get_flags(par) & 0x80) != 0;
        p.extended = blkid_partition_is_extended(par) != 0;
        p.logical = blkid_partition_is_logical(par) != 0;
        facts->partitions.append(p);
    }
    return true;
}
