#pragma once
#include "recovery/engine/fs/carving/CarveResult.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QString>

#include <array>
#include <bitset>
#include <memory>
#include <vector>

class RawFileSys;

// The selected file types of one scan, indexed by the first signature byte at
// each signature offset: a sector costs one lookup per distinct offset and a
// compare of only the records that can match. Matches come in list order.
// A set of the first two bytes the signatures at an offset can start with
// turns most sectors away before any record is looked at; a coarser set of
// their first 12 bits, small enough to stay in the first-level cache for every
// offset, turns most away before that.
class SignatureTable
{
public:
    explicit SignatureTable(SelectedFileTypesPtr types);

    const std::vector<StoredFileType>& Records() const { return m_types->records; }
    // How far from a unit's start its signatures reach: bytes past it play no part.
    quint64 Reach() const { return m_index->reach; }

    // The index of the first record after `after` (-1: from the start) whose
    // signature stands in bytes[0, held); -1 when none does.
    int NextMatch(const quint8* bytes, quint32 held, int after) const;

    struct OffsetIndex {
        quint32 offset = 0;
        std::bitset<65536> firstTwoBytes;                  // first byte << 8 | second byte
        std::array<std::vector<int>, 256> byFirstByte;   // record indices, ascending
    };
    using CoarseSet = std::bitset<4096>;                   // (first byte << 8 | second byte) >> 4
    struct Index {
        std::vector<OffsetIndex> offsets;   // by ascending offset
        std::vector<CoarseSet> coarse;      // one per offset, side by side
        quint64 reach = 0;
    };

private:
    SelectedFileTypesPtr m_types;
    // Built once per types object: every scan of a run shares its selection's index.
    std::shared_ptr<const Index> m_index;
};

// How a dispatcher sizes a user-defined type (id 236 and up).
enum class UserTypeSizing { AverageSize, ByCaller };

// True when some selected signature starts in these bytes; runs no validator.
bool SignatureStartsHere(const SignatureTable& table, const quint8* bytes, quint32 held);

// Tries the matching records in list order on the sector whose bytes are
// given: the first validator that accepts with a nonzero length decides and
// its find goes to *found. With ByCaller a user-defined type is returned with
// a zero length for the caller to measure.
bool MatchSignature(RawFileSys& raw, const SignatureTable& table, const quint8* bytes, quint32 held,
                    quint64 sector, CarveResult* found, UserTypeSizing sizing = UserTypeSizing::AverageSize);

// The extension a find gets from its record's extension text.
QString FoundExtension(const StoredFileType& record, const RawFileSys& raw);
