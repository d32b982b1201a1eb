/*
 * Recognises an AVI file by its RIFF header and finds its end by stepping over top-level chunks
 * until one is not known. The size in the first RIFF header is not used.
 */
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr int kMaxTopChunks = 65536;

bool IsTakenChunk(const quint8* id)
{
    static const char* const kIds[] = {"JUNK", "idx1", "DISP", "_PMX", "ULSC", "PrmA", "JUNQ"};
    for (const char* k : kIds) {
        if (std::memcmp(id, k, 4) == 0)
            return true;
    }
    return false;
}

} // namespace

bool RawFileSys::CheckAvi(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* h = FileBytes(sector, 0, 72, &got);
    if (!h || got < 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "AVI ", 4) != 0)
        return false;
    // A short read leaves the dimensions at zero, which costs the title but not the match.
    const quint64 width = got >= 68 ? qFromLittleEndian<quint32>(h + 64) : 0;
    const quint64 height = got >= 72 ? qFromLittleEndian<quint32>(h + 68) : 0;

    CarvedFile file(*this, sector);
    quint64 p = 12;
    bool accepted = false;
    for (int n = 0; n < kMaxTopChunks && !Stopped(); ++n) {
        const quint8* c = file.At(p, 8);
        if (!c) {
            // The file may end where the source does; a chunk that runs past it is no file.
            if (!file.At(p - 1, 1))
                return false;
            break;
        }
        // Further reads move the bytes c points at.
        const quint64 size = qFromLittleEndian<quint32>(c + 4);
        bool taken = IsTakenChunk(c);
        if (std::memcmp(c, "LIST", 4) == 0) {
            // The list is refused if this mark stands 20 bytes into it, even after other chunks
            // were accepted.
            const quint8* software = file.At(p + 20, 10);
            if (software && std::memcmp(software, "PotEncoder", 10) == 0)
                return false;
            taken = true;
        } else if (std::memcmp(c, "RIFF", 4) == 0) {
            // An OpenDML file goes on in further "AVIX" parts past the first 1 GiB.
            const quint8* form = file.At(p + 8, 4);
            taken = form && std::memcmp(form, "AVIX", 4) == 0;
        }
        if (!taken)
            break;
        // p stays on the end of the last accepted chunk, which becomes the file length. An AVIX
        // part is stepped over whole.
        p += size + 8;
        accepted = true;
    }
    if (!accepted)
        return false;
    entry->llSize = p;
    strCarvedTitle.clear();
    // Height comes first: a picture 1280 wide and 720 high gives 720x1280.
    if (width != 0 && height != 0 && width <= 9999 && height <= 9999)
        strCarvedTitle = QString::number(height) + QLatin1Char('x') + QString::number(width);
    AppendSector(sector);
    return true;
}
