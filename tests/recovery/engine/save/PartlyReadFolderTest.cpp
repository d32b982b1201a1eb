// One unreadable sector inside a folder's own listing, on volumes made by
// Debian's tools and served by a source that fails there: the folder is marked
// and counted, every other entry fls lists is found, and the save of the rest
// does not say everything was saved.
#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "FailingSource.h"
#include "../fs/AppFlags.h"
#include "../fs/ResultListing.h"
#include "../fs/carving/CarvingPass.h"
#include "../fs/ntfs/NtfsScanListing.h"
#include "../fs/ntfs/NtfsTestRecord.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/HfsCatalogNode.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr quint64 kSector = 512;

enum class Kind { ExFat, Ntfs, HfsPlus };

// One line of fls -r -p: its inode (the part before any "-") and kind.
struct FlsEntry {
    quint64 inode = 0;
    bool folder = false;
};

// The live entries fls lists, by path, without the volume's own "$" files.
QMap<QString, FlsEntry> LiveFls(const QString& image, quint64 offset, const QString& inode = {})
{
    QMap<QString, FlsEntry> entries;
    QStringList args{QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-o"), QString::number(offset), image};
    if (!inode.isEmpty())
        args << inode;
    for (const QString& line : HostToolOutput(QStringLiteral("fls"), args).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString head = line.section(QLatin1Char('\t'), 0, 0);
        const QString path = line.section(QLatin1Char('\t'), 1);
        const QStringList words = head.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const bool own = path.startsWith(QLatin1Char('$')) || path.contains(QLatin1String("/$"))
                         || path.endsWith(QLatin1String("(Volume Label Entry)"));
        if (words.size() != 2 || words[0].startsWith(QLatin1Char('V')) || path.isEmpty() || own)
            continue;
        entries.insert(path, {words[1].section(QLatin1Char(':'), 0, 0).section(QLatin1Char('-'), 0, 0).toULongLong(),
                              words[0].startsWith(QLatin1Char('d'))});
    }
    return entries;
}

// The 512-byte sectors (or, for NTFS, clusters) istat lists in the lines
// after the one holding a heading.
QList<quint64> IstatNumbers(const QString& image, quint64 inode, const QString& heading)
{
    QList<quint64> numbers;
    const QString out = HostToolOutput(QStringLiteral("istat"), {image, QString::number(inode)});
    const QString after = out.section(heading, 1).section(QLatin1Char('\n'), 1);
    for (const QString& line : after.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1Char(':')))
            break;
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            numbers << word.toULongLong();
    }
    return numbers;
}

// What a case damages: the bad sector (of the image), the folders expected
// marked ("" the root), the entries the sector held, and the paths of
// entries whose folder's own entry it held.
struct Damage {
    quint64 badSector = 0;
    QSet<QString> marked;
    QSet<QString> lost;
    QMap<QString, QString> moved;
};

// exFAT: the second cluster of Many, its third sector. fls numbers an entry
// by its slot, 16 to a sector, so the sets whose slots lie there are known.
Damage ExFatManySector(const QString& image, quint64)
{
    Damage d;
    const auto live = LiveFls(image, 0);
    const QList<quint64> sectors = IstatNumbers(image, live.value(QStringLiteral("Many")).inode, QStringLiteral("Sectors:"));
    if (sectors.size() < 16)
        return d;
    d.badSector = sectors[10];
    d.marked = {QStringLiteral("Many")};
    quint64 firstSlot = ~0ull;
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        if (it.key().startsWith(QLatin1String("Many/")))
            firstSlot = std::min(firstSlot, it->inode);
    // The listing's first slot opens its first sector; slots go on from
    // sector to sector whatever cluster holds them.
    const auto sectorOf = [&](quint64 slot) { return sectors[0] + (slot - firstSlot) / 16; };
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("Many/")))
            continue;
        const quint64 name = quint64(it.key().section(QLatin1Char('/'), 1).size());
        const quint64 last = it->inode + 1 + (name + 14) / 15;
        if (sectorOf(it->inode) <= d.badSector && sectorOf(last) >= d.badSector)
            d.lost.insert(it.key());
    }
    return d;
}

quint64 NtfsClusterSectors(const QString& image)
{
    const QString out = HostToolOutput(QStringLiteral("fsstat"), {image});
    return out.section(QStringLiteral("Cluster Size: "), 1).section(QLatin1Char('\n'), 0, 0).toULongLong() / kSector;
}

// NTFS: an index block in the middle of many's index allocation. Its entries
// come back from their own records, so nothing is lost.
Damage NtfsIndexBlock(const QString& image, quint64)
{
    Damage d;
    const QList<quint64> clusters =
        IstatNumbers(image, LiveFls(image, 0).value(QStringLiteral("many")).inode, QStringLiteral("$INDEX_ALLOCATION"));
    if (clusters.size() < 4)
        return d;
    d.badSector = clusters[clusters.size() / 2] * NtfsClusterSectors(image);
    d.marked = {QStringLiteral("many")};
    return d;
}

// NTFS: the first sector of docs/2024's own record, where its index root and
// index runs lie.
Damage NtfsFolderRecord(const QString& image, quint64)
{
    Damage d;
    const quint64 record = LiveFls(image, 0).value(QStringLiteral("docs/2024")).inode;
    const QList<quint64> mft = IstatNumbers(image, 0, QStringLiteral("$DATA (128-1)"));
    const quint64 perCluster = NtfsClusterSectors(image);
    const quint64 byte = record * 1024;
    if (record == 0 || perCluster == 0 || byte / (perCluster * kSector) >= quint64(mft.size()))
        return d;
    d.badSector = mft[int(byte / (perCluster * kSector))] * perCluster + byte % (perCluster * kSector) / kSector;
    d.marked = {QStringLiteral("docs/2024")};
    return d;
}

// An HFS Plus catalog leaf node: its links and its keys (parent ID, name, record type).
struct LeafKey {
    quint32 parent;
    QString name;
    quint16 type;
    quint32 id;   // a folder or file record's own ID
};
struct Leaf {
    quint32 next = 0, previous = 0;
    QList<LeafKey> keys;
};

Leaf ParseLeaf(const unsigned char* n, quint32 size)
{
    Leaf leaf;
    leaf.next = ReadBE32(n);
    leaf.previous = ReadBE32(n + 4);
    const quint16 records = ReadBE16(n + 10);
    for (quint32 i = 0; i < records && 2 * (i + 1) < size; ++i) {
        const quint32 at = ReadBE16(n + size - 2 * (i + 1));
        if (at + 8 > size)
            break;
        const quint32 keyLength = ReadBE16(n + at);
        const quint32 units = ReadBE16(n + at + 6);
        const quint32 data = at + 2 + keyLength;
        if (at + 8 + 2 * units > size || data + 12 > size)
            break;
        QString name;
        for (quint32 u = 0; u < units; ++u)
            name += QChar(ReadBE16(n + at + 8 + 2 * u));
        leaf.keys.push_back({ReadBE32(n + at + 2), name, ReadBE16(n + data), ReadBE32(n + data + 8)});
    }
    return leaf;
}

// HFS Plus: the second leaf of the catalog as icat reads it; where its bytes
// lie in the image is looked for. Its files are lost; a folder whose own
// record it held comes back as a stand-in under the lost folders when entries
// of it lie elsewhere. The folders from the last key's parent of the leaf
// before it to the first key's parent of the leaf after it are marked.
Damage HfsCatalogLeaf(const QString& image, quint64 offset)
{
    Damage d;
    const QByteArray catalog = HostToolBytes(QStringLiteral("icat"), {QStringLiteral("-o"), QString::number(offset), image,
                                                                        QStringLiteral("4")});
    const QByteArray bytes = ExistingFileContents(image);
    if (catalog.size() < 512)
        return d;
    const auto* c = reinterpret_cast<const unsigned char*>(catalog.constData());
    const quint32 nodeSize = ReadBE16(c + 32);
    if (nodeSize < 512 || quint64(catalog.size()) < quint64(nodeSize) * 4)
        return d;
    const auto leafAt = [&](quint32 n) { return ParseLeaf(c + quint64(n) * nodeSize, nodeSize); };
    const quint32 node = leafAt(ReadBE32(c + 24)).next;
    const Leaf leaf = node && quint64(node + 1) * nodeSize <= quint64(catalog.size()) ? leafAt(node) : Leaf();
    if (leaf.keys.isEmpty() || leaf.previous == 0 || leaf.next == 0)
        return d;
    const qsizetype at = bytes.indexOf(catalog.mid(qsizetype(node) * nodeSize, nodeSize));
    if (at < 0 || at % kSector)
        return d;
    d.badSector = quint64(at) / kSector;

    const auto live = LiveFls(image, offset);
    QMap<quint64, QString> folderPath{{2, QString()}};
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        if (it->folder)
            folderPath.insert(it->inode, it.key());
    for (const LeafKey& k : leaf.keys) {
        if ((k.type == 1 || k.type == 2) && folderPath.contains(k.parent))
            d.lost.insert((k.parent == 2 ? QString() : folderPath[k.parent] + QLatin1Char('/')) + SwapCatalogSeparators(k.name));
    }
    for (const LeafKey& k : leaf.keys) {
        if (k.type != 1 || !folderPath.contains(k.id))
            continue;
        const QString folder = folderPath[k.id];
        const QString standIn = QStringLiteral("Lost Folder(s)/Folder %1").arg(k.id);
        bool kept = false;
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            if (it.key().startsWith(folder + QLatin1Char('/')) && !d.lost.contains(it.key())) {
                d.moved.insert(it.key(), standIn + it.key().mid(folder.size()));
                kept = true;
            }
        }
        if (kept) {
            d.lost.remove(folder);
            d.moved.insert(folder, standIn);
        }
    }
    const quint32 low = leafAt(leaf.previous).keys.value(leafAt(leaf.previous).keys.size() - 1).parent;
    const quint32 high = leafAt(leaf.next).keys.value(0).parent;
    for (auto it = folderPath.cbegin(); it != folderPath.cend(); ++it)
        if (it.key() >= low && it.key() <= high)
            d.marked.insert(d.moved.value(it.value(), it.value()));
    return d;
}

// A folder of the results by path, "" for the root.
const tagNTDIR* ResultFolder(const QString& path)
{
    if (path.isEmpty())
        return App().m_pEntryList;
    for (const tagNTDIR* e = App().m_pEntryList->pNext; e; e = e->pNext)
        if (IsFolder(*e) && ResultPath(e) == path)
            return e;
    return nullptr;
}

class PartlyReadFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(true, false);
        SetSaveFlags();
        savedExFat = App().m_pExFAT;
        store.ResetScanState();
    }
    void TearDown() override
    {
        exfat.Cleanup();
        App().m_pExFAT = savedExFat;
        App().m_pNTFileSys = nullptr;
        App().m_pMacFileSys = nullptr;
        hfs.reset();
        store.ClearResultLists();
        store.ResetScanState();
        App().m_mapMac.clear();
        App().m_pCurrentDrive = nullptr;
        App().dwPartlyReadFolders = 0;
        ClearScanFlags();
        ClearSaveFlags();
    }

    void Scan(Kind kind, const QString& source, quint64 offset, quint64 sectors)
    {
        store.ClearResultLists();
        store.ResetScanState();
        App().dwPartlyReadFolders = 0;
        if (kind == Kind::ExFat) {
            drive = ImageVolumeDrive(source, 3, 0, sectors);
            App().m_pCurrentDrive = &drive;
            App().m_pExFAT = &exfat;
            exfat.SetResultStore(&store);
            exfat.Cleanup();
            exfat.Reset();
            exfat.Initialize(App().ScanRequestFor(0, sectors, source, false));
            exfat.StartScan();
        } else if (kind == Kind::Ntfs) {
            drive = NtfsImageDrive(source);
            App().m_pCurrentDrive = &drive;
            App().m_pNTFileSys = &ntfs;
            ntfs.SetResultStore(&store);
            QNTFSThread thread([this] { return &ntfs; });
            ASSERT_TRUE(thread.StartThread(false));
            ASSERT_TRUE(thread.wait(300000));
        } else {
            hfs = std::make_unique<HfsTestVolume>(source, offset, sectors, 512, false);
            hfs->fs.SetResultStore(&store);
            ASSERT_TRUE(hfs->fs.OpenVolume());
            hfs->fs.BuildResultTrees();
            App().m_pMacFileSys = &hfs->fs;
        }
        App().bListMode = 1;
    }

    ShippedTypesSelection shipped{ShippedTypesSelection::RecoverEverything};
    SavedAppState savedState;
    ResultStore store;
    CexFAT exfat;
    CexFAT* savedExFat = nullptr;
    NTFileSys ntfs;
    std::unique_ptr<HfsTestVolume> hfs;
    Drive drive{};
};

} // namespace

TEST_F(PartlyReadFolders, AreMarkedCountedAndKeepTheSaveFromSuccess)
{
    const struct {
        const char* name;
        const char* fixture;
        Kind kind;
        const char* partition;   // mmls's description of the volume, or none
        std::function<Damage(const QString&, quint64)> damage;
    } cases[] = {
        {"exFAT folder cluster", "exfat-4k.img", Kind::ExFat, nullptr, ExFatManySector},
        {"NTFS index block", "ntfs-tree.img", Kind::Ntfs, nullptr, NtfsIndexBlock},
        {"NTFS folder record", "ntfs-tree.img", Kind::Ntfs, nullptr, NtfsFolderRecord},
        {"HFS Plus catalog leaf", "golden-hfsplus.iso", Kind::HfsPlus, "Apple_HFS", HfsCatalogLeaf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString image = FixturePath(QLatin1String(c.fixture));
        quint64 offset = 0;
        quint64 sectors = quint64(QFileInfo(image).size()) / kSector;
        if (c.partition) {
            ASSERT_TRUE(MmlsPartition(image, 512, QLatin1String(c.partition), &offset, &sectors));
        }
        const Damage damage = c.damage(image, offset);
        ASSERT_NE(damage.badSector, 0u) << "the folder's data was not found";
        const QMap<QString, FlsEntry> intact = LiveFls(image, offset);
        for (const QString& lost : damage.lost)
            ASSERT_TRUE(intact.contains(lost)) << qPrintable(lost);

        FailingSource source(image, [&damage](quint64 s) { return s == damage.badSector; });
        ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
        Scan(c.kind, source.path(), offset, sectors);
        EXPECT_GT(source.FailedReads(), 0u);

        // Every entry the sector did not hold is found where fls lists it.
        QSet<QString> found;
        quint32 marked = 0;
        const tagNTDIR* root = App().m_pEntryList;
        ASSERT_TRUE(root);
        for (const tagNTDIR* e = root; e; e = e->pNext) {
            marked += (IsFolder(*e) || e == root) && e->bPartlyRead ? 1 : 0;
            if (e != root)
                found.insert(ResultPath(e));
        }
        for (auto it = intact.cbegin(); it != intact.cend(); ++it) {
            if (damage.lost.contains(it.key())) {
                EXPECT_FALSE(found.contains(it.key())) << "lost with the sector: " << qPrintable(it.key());
            } else {
                EXPECT_TRUE(found.contains(damage.moved.value(it.key(), it.key()))) << qPrintable(it.key());
            }
        }
        for (const QString& path : damage.marked) {
            const tagNTDIR* folder = ResultFolder(path);
            ASSERT_TRUE(folder) << qPrintable(path);
            EXPECT_EQ(folder->bPartlyRead, 1) << qPrintable(path);
        }
        EXPECT_EQ(marked, quint32(damage.marked.size())) << "no other folder is marked";
        EXPECT_EQ(App().dwPartlyReadFolders.load(), quint32(damage.marked.size()));

        TempDir destination;
        SaveHooks hooks;
        hooks.readError = [](int* reply, int*) { *reply = 10; };
        QSavingFilesThread saving;
        RunSave(saving, destination.path(), MarkAll(), hooks);
        EXPECT_GT(saving.SavedFiles(), 0u);
        EXPECT_GE(saving.PartlyReadFolders(), 1u);
        EXPECT_FALSE(saving.AllSaved()) << "no success text after a folder read only in part";
    }
}
