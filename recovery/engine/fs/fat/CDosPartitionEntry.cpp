// One short directory entry and the long-name slots before it, turned into a
// result record and a UTF-16 name.
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "common/ByteOrder.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/FatSlot.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/SizeField.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr quint32 kSlot = 32;
// Twenty slots of 13 UTF-16 units give 260 units, the same figure as kNameUnits, which also has to
// hold the closing zero.
constexpr int kMaxLongSlots = 20;
constexpr int kNameUnits = 260;

// Start signatures that confirm a deleted file's first cluster, by extension.
// A test is "offset:hex" or "offset:'text'"; "|" separates alternatives.
const char* const kMp4 = "4:'moov'|4:'pdin'|4:'moof'|4:'mfra'|4:'free'|4:'skip'|4:'junk'|4:'wide'|4:'pnot'|"
                         "4:'pict'|4:'meta'|4:'meco'|4:'uuid'|4:'mdat'|4:'ftyp'";
const char* const kWma = "0:3026B2758E66CF11";
const char* const kM4a = "4:66747970";
const char* const kTiff = "0:4D4D002A|0:49492A00";
// Extensions are lower case and separated by one space: the lookup lowers the file's extension
// first, and the split would turn a second space into an empty key.
const struct SignatureRow {
    const char* extensions;
    const char* tests;
} kStartSignatures[] = {
    {"doc xls ppt", "0:D0CF11E0"},
    {"docx xlsx pptx", "0:504B0304"},
    {"pdf", "0:25504446"},
    {"mp4", kMp4},
    {"mpg mpeg", "12:000001BB|0:000001B3"},
    {"mov", kMp4},
    {"avi", "0:52494646|8:41564920"},
    {"jpg jpeg", "0:FFD8"},
    {"zip", "0:504B"},
    {"mp3", "0:000001BA|0:FFFA|0:FFFB|0:FFE3|0:FFF200"},
    {"crw", "6:4845415043434452"},
    {"orf", "0:4949524F"},
    {"raf", "0:46554A4946494C4D"},
    {"mrw", "0:004D524D"},
    {"x3f", "0:464F5662"},
    {"bmp", "0:424D"},
    {"gif", "0:47494638"},
    {"png", "0:89504E47"},
    {"xcf", "0:67696D7020786366"},
    {"pat", "0:47504154"},
    {"psp", "0:5061696E"},
    {"raw", "0:49495500"},
    {"wav", "8:57415645"},
    {"aiff aif", "8:41494646|8:41494643"},
    {"rps", "0:464F524D"},
    {"midi mid", "0:4D546864"},
    {"m4a", kM4a},
    {"au", "0:2E736E64"},
    {"ogg", "0:4F676753"},
    {"wma", kWma},
    {"aac", "0:49443303|0:FFF95C40"},
    {"rfl", "0:50726F70656C6C65"},
    {"rns", "0:526561736F6E2053"},
    {"ra", "0:2E7261FD"},
    {"rm", "0:2E524D46"},
    {"wmv", kWma},
    {"m4v", kM4a},
    {"3gp", kM4a},
    {"mxf", "0:060E2B3402050101"},
    {"mkv", "0:1A45DFA3"},
    {"mts", "215:48444D56"},
    {"divx", "0:52494646"},
    {"ogm", "0:4F676753"},
    {"moi", "0:56360000"},
    {"vob", "12:C3F80000"},
    {"rtf", "0:7B5C727466310000"},
    {"fla", "0:D0CF11E0A1B11AE1"},
    {"psd", "0:3842505300010000"},
    {"ai", "0:25504446|0:252150532D41646F"},
    {"eps", "0:252150532D41646F|0:C5D0D3C6"},
    {"indd", "0:0606EDF5D81D46E5"},
    {"swf", "0:46575300|0:43575300|0:464C5600"},
    {"rar", "0:526172211A070000"},
    {"html", "0:3C21444F43545950|0:3C21646F63747970|0:3C68746D6C000000|0:6E48544D4C000000"},
    {"dng", "0:4D4D002A|0:49492A00"},
    {"ps", "0:2521506F|0:25215053"},
    {"mus", "0:454E49474D412042"},
    {"nsf", "0:1A00000400002B00"},
    {"pmd", "0:D0CF11E0A1B11AE1"},
    {"ptf", "0:03303031"},
    {"mos", "0:49492A00|0:4D4D002A"},
    {"mef", "0:4D4D002A"},
    {"nef", kTiff},
    {"cr2", "0:49492A00"},
    {"sr2", "0:49492A00"},
    {"srf", "0:49492A00"},
    {"k25", kTiff},
    {"kdc", "0:4D4D002A"},
    {"dcr", "0:4D4D002A"},
    {"pef", "0:4D4D002A"},
    {"tiff tif", kTiff},
    {"arw", "0:49492A00"},
};

// The offset counts from the start of the cluster. Only its first sector is read, so offset plus
// length has to fit in one sector for the pattern to match.
struct Pattern {
    quint32 offset;
    QByteArray bytes;
};

// The table parsed once: the alternatives of each row, and rows by extension.
struct SignatureTable {
    QList<QList<Pattern>> rows;
    // The value is an index into `rows`, so both must be filled in step.
    QHash<QString, int> byExtension;

    SignatureTable()
    {
        for (const SignatureRow& row : kStartSignatures) {
            QList<Pattern> alternatives;
            // "8:41494646|8:41494643" becomes two alternatives, both at offset 8 with four bytes
            // each; one match is enough.
            for (const QByteArray& test : QByteArray(row.tests).split('|')) {
                const int colon = test.indexOf(':');
                const QByteArray value = test.mid(colon + 1);
                // A quoted value loses its two quotes and is taken as text, so 'moov' gives four
                // bytes; an unquoted one is read as hex pairs, so FFD8 gives two.
                const QByteArray bytes = value.startsWith('\'') ? value.mid(1, value.size() - 2)
                                                                : QByteArray::fromHex(value);
                alternatives.append({test.left(colon).toUInt(), bytes});
            }
            // rows.size() is read before the append below, so it is already the index this row
            // will get. Appending first would shift every extension to the next row.
            for (const QByteArray& ext : QByteArray(row.extensions).split(' '))
                byExtension.insert(QString::fromLatin1(ext), int(rows.size()));
            rows.append(alternatives);
        }
    }
};

const SignatureTable& Signatures()
{
    // Parsed on the first call, then shared read-only by later ones.
    static const SignatureTable table;
    return table;
}

// Rotates the sum right by one bit and adds the next of the 11 raw name bytes, modulo 256. For
// "AB": 0x41 rotates to 0xA0, and adding 0x42 gives 0xE2. Long-name slots carry this value in byte
// 13.
quint8 ShortNameChecksum(const unsigned char* slot)
{
    quint8 sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = quint8(((sum & 1) << 7) + (sum >> 1) + slot[i]);
    return sum;
}

// A name that fills its slots exactly, such as one of 26 units in two slots, has no terminator. A
// deleted run then has to end at a changed checksum or at a slot of another kind.
bool HasTerminator(const unsigned char* slot)
{
    std::vector<char16_t> units;
    FatSlot::LongNameUnits(slot, &units);
    for (char16_t u : units)
        if (u == 0)
            return true;
    return false;
}

// `name` must have room for kNameUnits units: longer text is cut to 259 and a zero always follows.
void StoreName(const QString& text, char16_t* name)
{
    const int n = std::min<int>(int(text.size()), kNameUnits - 1);
    std::memcpy(name, text.utf16(), size_t(n) * sizeof(char16_t));
    name[n] = 0;
}
} // namespace

quint32 CDosPartition::NameLength(const char16_t* name)
{
    return ResultStore::NameLength(name);
}

// Collects the long-name slots before the short entry, nearest first. A run
// counts only when its slots belong to this entry: on an intact entry the
// ordinals count up to the slot flagged last and every checksum matches the
// short name; on a deleted one (ordinals and the name's first byte are gone)
// the checksums agree and the run ends at the slot that ends the name.
bool CDosPartition::LongName(const unsigned char* buffer, quint32 offset, quint32 prevCluster, bool deleted,
                             char16_t* name, bool* tooLong)
{
    const unsigned char* shortSlot = buffer + offset;
    const quint8 checksum = ShortNameChecksum(shortSlot);
    std::vector<char16_t> units;
    std::vector<unsigned char> lookBack;
    const unsigned char* base = buffer;
    // Signed, so that an entry at offset 0 gives -32 and starts the look back instead of wrapping.
    qint64 at = qint64(offset) - kSlot;
    bool lookedBack = false;
    int count = 0;
    // -1 means no slot seen yet; a real checksum is 0 to 255.
    int runChecksum = -1;
    bool complete = false;
    for (;;) {
        if (at < 0) {
            // The run may begin in the directory's previous cluster, which is looked into once.
            // Without a usable previous cluster the long name is given up and the caller falls
            // back to the short one.
            if (lookedBack || prevCluster < 2 || prevCluster >= m_dwFatEntries)
                return false;
            lookedBack = true;
            // Only the tail of that cluster is needed: two 512-byte sectors hold 32 slots, more
            // than a name may take. With 8 sectors per cluster, reading starts at sector 6.
            const quint32 sectors = std::min<quint32>(2, m_nSectorsPerCluster);
            lookBack.assign(size_t(sectors) * m_dwSectorSize, 0);
            if (!ReadCluster(prevCluster, quint16(m_nSectorsPerCluster - sectors), lookBack.data(),
                             quint16(sectors), 0))
                return false;
            base = lookBack.data();
            at = qint64(lookBack.size()) - kSlot;
            continue;
        }
        const unsigned char* slot = base + at;
        if (slot[11] != 0x0F)
            break;
        // Unlike the other failures, this one makes the caller drop the entry instead of using its
        // short name.
        if (++count > kMaxLongSlots) {
            *tooLong = true;
            return false;
        }
        bool last;
        if (deleted) {
            if (runChecksum >= 0 && slot[13] != runChecksum)
                break;
            runChecksum = slot[13];
            last = HasTerminator(slot);
        } else {
            // A 30-unit name has slots starting 01, 02 and 43 (hex), nearest first, matching
            // counts 1, 2 and 3. The 0xE5 test is not redundant: masked, that byte reads as
            // ordinal 5 and also has the last-slot bit set.
            if (slot[13] != checksum || (slot[0] & 0x1F) != count || slot[0] == 0xE5)
                return false;
            last = slot[0] & 0x40;
        }
        FatSlot::LongNameUnits(slot, &units);
        if (last) {
            complete = true;
            break;
        }
        at -= kSlot;
    }
    if (count == 0 || (!deleted && !complete))
        return false;
    // The name stops at the first zero unit; what follows it in the last slot is padding.
    size_t n = 0;
    while (n < units.size() && units[n] != 0)
        ++n;
    if (n == 0)
        return false;
    StoreName(QString::fromUtf16(units.data(), qsizetype(n)), name);
    return true;
}

// Returns true when the entry should be listed. The caller must set bFlags beforehand: bit 0x01
// makes the entry count as deleted even if its slot is intact. Some fields are already written
// when false is returned.
bool CDosPartition::ParseDirEntry(const unsigned char* buffer, quint32 length, quint32 offset, tagNTDIR* entry,
                                  quint32 prevCluster, char16_t* name, quint32 dirCluster, bool strict)
{
    // Widened to 64 bits so that a large offset cannot wrap past the check.
    if (quint64(offset) + kSlot > length)
        return false;
    const unsigned char* s = buffer + offset;
    if (s[0] == 0x00 || s[0] == 0x2E)
        return false;
    entry->bAttributes = s[11];
    if (s[11] == 0x0F || (s[11] & 0x08))
        return false;
    const quint32 first = quint32(ReadLE16(s + 20)) << 16 | ReadLE16(s + 26);
    entry->llLocation = first;
    const bool live = s[0] != 0xE5 && !(entry->bFlags & 0x01);
    // A live empty file owns no cluster.
    const bool empty = first == 0 && ReadLE32(s + 28) == 0 && !(s[11] & 0x10) && live;
    // A live entry whose first cluster lies past the volume is still one of
    // its files: listed, so that its loss is told rather than hidden.
    if (!empty && (first < 2 || (first >= m_dwFatEntries && (!live || strict))))
        return false;
    // Taken before the name and start cluster are checked, so an entry refused later leaves a gap
    // in the ids.
    entry->dwId = m_dwNextId++;
    entry->dwModDate = ReadLE16(s + 24);
    entry->dwModTime = ReadLE16(s + 22);
    const bool fat32 = m_nFatType == 2;
    entry->dwCreateDate = fat32 ? ReadLE16(s + 16) : entry->dwModDate;
    entry->dwCreateTime = fat32 ? ReadLE16(s + 14) : entry->dwModTime;
    entry->llSize = ReadLE32(s + 28);
    if (s[11] & 0x10)
        entry->llSize = 0;

    // Judged by the slot alone, not by bFlags: an intact slot flagged as deleted still has its
    // first byte and ordinals, so its long name can be checked in full.
    const bool slotDeleted = s[0] == 0xE5;
    bool tooLong = false;
    const bool longName = LongName(buffer, offset, prevCluster, slotDeleted, name, &tooLong);
    if (tooLong)
        return false;
    if (!longName) {
        const QString text = FatSlot::ShortName(s);
        if (text.isEmpty())
            return false;
        StoreName(text, name);
    }
    if (!slotDeleted && !(entry->bFlags & 0x01)) {
        BoundSizeField(entry);
        return true;
    }
    entry->bFlags |= 0x01;
    // Must run before the size is bounded, because it may move llLocation, which BoundSizeField
    // uses.
    const bool started = SearchStartCluster(entry, s, name, longName, dirCluster, strict);
    BoundSizeField(entry);
    return started;
}

// A size field larger than the data area: the entry keeps what its chain
// holds (a deleted one, or one read without a FAT, has no chain: its first
// cluster) and the field for the saver.
void CDosPartition::BoundSizeField(tagNTDIR* entry)
{
    const quint64 cb = ClusterBytes();
    if (cb == 0 || entry->llSize <= GetDataAreaSectors() * m_dwSectorSize)
        return;
    const quint32 first = quint32(entry->llLocation);
    // Cluster numbers start at 2, so 100 data clusters are numbered 2 to 101. A start outside that
    // range holds nothing and the size becomes 0.
    const quint64 last = DataClusters() + 1;
    quint64 held = 0;
    if (first >= 2 && first <= last) {
        const bool chained = m_nFatSource != 2 && !(entry->bFlags & 0x01);
        quint32 bytes = 0;
        quint32* chain = chained ? GetClusterChain(first, &bytes) : nullptr;
        std::free(chain);
        // The chain is fetched only for its length: 12 bytes are three 4-byte cluster numbers,
        // which at 4096 bytes per cluster hold 12288 bytes.
        held = (chained ? bytes / 4 : 1) * cb;
    }
    // Has to come before llSize is overwritten, or the original field would be lost.
    KeepSizeField(entry, entry->llSize);
    entry->llSize = held;
}

// A deleted entry's first cluster is confirmed by what starts there: "." and
// ".." for a folder, the signature its extension promises for a file. The
// high word of the cluster may have been cleared, so other high words are tried.
bool CDosPartition::SearchStartCluster(tagNTDIR* entry, const unsigned char* slot, const char16_t* name,
                                       bool longName, quint32 dirCluster, bool strict)
{
    const bool folder = slot[11] & 0x10;
    entry->bAttributes = folder ? 0x10 : 0x20;
    int row = -1;
    if (!folder) {
        QString ext;
        if (longName) {
            const QString text = QString::fromUtf16(name, NameLength(name));
            ext = text.mid(text.lastIndexOf(QLatin1Char('.')) + 1);
        } else {
            for (int i = 8; i < 11 && slot[i] != ' '; ++i)
                ext += QChar(char16_t(slot[i]));
        }
        row = Signatures().byExtension.value(ext.toLower(), -1);
        // With no signature known for the extension there is nothing to test, so the recorded
        // cluster stands.
        if (row < 0)
            return true;
    }
    const quint32 c0 = quint32(entry->llLocation);
    const quint32 low = ReadLE16(slot + 26);
    // Borrows the high word of the parent folder's cluster: folder 0x00051234 and low word 0x0A10
    // give 0x00050A10. Without a parent cluster this is c0 again.
    const quint32 c1 = dirCluster ? (dirCluster & 0xFFFF0000u) | low : c0;
    const quint32 limit = m_dwFatEntries;
    if (FirstSectorPasses(c0, row, folder))
        return true;
    if (c1 < limit && FirstSectorPasses(c1, row, folder)) {
        entry->llLocation = c1;
        return true;
    }
    bool exhausted = true;
    for (quint32 j = 1; j <= 253; ++j) {
        // Keeps the recorded top byte and varies the one below it: with top byte 0, low word
        // 0x0A10 and j = 3 the try is 0x00030A10.
        const quint32 cj = quint32(slot[21]) << 24 | j << 16 | low;
        // Tries grow with j, so the first one past the table ends the search.
        if (cj >= limit) {
            exhausted = false;
            break;
        }
        if (FirstSectorPasses(cj, row, folder)) {
            entry->llLocation = cj;
            return true;
        }
    }
    entry->llLocation = c0;
    // A folder is refused only under `strict` and after all 253 tries failed; if the table ended
    // the loop early, it stays listed at its recorded cluster.
    if (folder && strict && exhausted) {
        entry->llLocation = 0;
        return false;
    }
    return true;
}

bool CDosPartition::FirstSectorPasses(quint32 cluster, int row, bool folder)
{
    std::vector<unsigned char> sector(m_dwSectorSize, 0);
    if (!ReadCluster(cluster, 0, sector.data(), 1, 0))
        return false;
    // Tested before the table is touched, since `row` is -1 for a folder. Offsets 0 and 32 are the
    // first two slots.
    if (folder)
        return sector[0] == 0x2E && sector[32] == 0x2E && sector[33] == 0x2E;
    for (const Pattern& p : Signatures().rows.at(row)) {
        if (quint64(p.offset) + quint64(p.bytes.size()) <= sector.size()
            && std::memcmp(sector.data() + p.offset, p.bytes.constData(), size_t(p.bytes.size())) == 0)
            return true;
    }
    return false;
}
