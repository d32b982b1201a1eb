#pragma once
#include <QtGlobal>

#include <utility>
#include <vector>

// The sectors of the HFS Plus journals met through their headers. Old copies
// of B-tree nodes lie in them, so they are looked for apart from the live ones.
// A volume may hold several (a disk image stored on it brings its own): every
// one met is kept.
struct HfsJournalRegion {
    struct Range {
        quint64 start;
        quint64 end;   // inclusive
    };
    std::vector<Range> ranges;   // ascending, apart from one another

    // Takes sector v as a journal's header when it holds the journal's magic;
    // no range reaches past the volume's `volumeSectors`.
    void Note(quint64 v, const quint8* sector, quint32 sectorSize, quint64 volumeSectors);
    bool Contains(quint64 v) const;
};

// An HFS Plus volume header met in a sector pass. The same bytes lie at byte
// 1,024 of the volume and 1,024 bytes before its end, so one copy tells two
// places where its volume may start; the catalog nodes found decide.
struct HfsVolumeHeaderSeen {
    static constexpr quint32 kHeaderOffset = 1024;   // of the header, from the volume's start and to its end
    static constexpr quint32 kHeaderBytes = 512;
    quint64 start = 0;       // absolute sector
    quint64 sectors = 0;     // the volume's length
    quint32 blockSize = 0;   // bytes
    quint32 catalogExtents[8][2] = {};   // start block, block count

    // Reads the copy that absolute sector d may hold; true when it holds
    // one, with the volume it would head in `asPrimary` and the volume it
    // would end in `asAlternate` (either may be impossible: start 0, sectors 0).
    static bool Read(quint64 d, const quint8* sector, quint32 sectorSize, HfsVolumeHeaderSeen* asPrimary,
                     HfsVolumeHeaderSeen* asAlternate);
    // Whether the sector bears a header's signature where either copy would
    // lie in it: as cheap as a signature compare, for every sector of a pass.
    static bool MayHold(const quint8* sector, quint32 sectorSize)
    {
        if (sectorSize < kHeaderBytes)
            return false;
        // The places Read looks at; the common sector size spares the divisions.
        const quint32 primaryAt = sectorSize == kHeaderBytes ? 0 : kHeaderOffset % sectorSize;
        const quint32 alternateAt = primaryAt == 0 ? 0 : (sectorSize - primaryAt) % sectorSize;
        const auto marked = [sector](quint32 at) {
            return sector[at] == 'H' && (sector[at + 1] == '+' || sector[at + 1] == 'X');
        };
        return marked(primaryAt) || (alternateAt != primaryAt && marked(alternateAt));
    }
    // Whether absolute sector s lies in this volume's catalog file.
    bool HoldsCatalogSector(quint64 s, quint32 sectorSize) const;
};

// The volume headers a sector pass met, both readings of each copy.
struct HfsVolumeHeadersSeen {
    std::vector<HfsVolumeHeaderSeen> headers;

    // Notes the copy that absolute sector d may hold.
    void Note(quint64 d, const quint8* sector, quint32 sectorSize)
    {
        if (HfsVolumeHeaderSeen::MayHold(sector, sectorSize))
            NoteHeld(d, sector, sectorSize);
    }
    // The first header met whose catalog file holds absolute sector s and
    // whose volume starts in [first, end); null when none does.
    const HfsVolumeHeaderSeen* HoldingCatalogSector(quint64 s, quint32 sectorSize, quint64 first, quint64 end) const;
    // The same for the first of the runs (linked by pNext, from absolute
    // sector llFirstSector) that such a header holds: nodes found before the
    // volume (an older copy of its catalog) leave its header standing.
    template <class Run>
    const HfsVolumeHeaderSeen* HoldingCatalogRun(const Run* runs, quint32 sectorSize, quint64 first, quint64 end) const
    {
        for (; runs; runs = runs->pNext)
            if (const HfsVolumeHeaderSeen* h = HoldingCatalogSector(runs->llFirstSector, sectorSize, first, end))
                return h;
        return nullptr;
    }

private:
    void NoteHeld(quint64 d, const quint8* sector, quint32 sectorSize);
};

// The journal's marks a sector pass met where no volume header was read. The
// journal info block holds the journal header's byte offset from the volume's
// start: a header met at a sector and an info block naming it tell where the
// volume starts, with no volume header left.
struct HfsJournalAnchorsSeen {
    std::vector<quint64> headers;                          // absolute sectors of journal headers
    std::vector<std::pair<quint64, quint64>> infoBlocks;   // absolute sector, the header's byte offset

    // Notes absolute sector d when it holds a journal header or an info block.
    void Note(quint64 d, const quint8* sector, quint32 sectorSize);
    // The first volume start in [first, end) an info block and a header agree
    // on, both on its blocks of blockSectors; false when none does.
    bool VolumeStart(quint32 sectorSize, quint32 blockSectors, quint64 first, quint64 end, quint64* start) const;
};
