#include "recovery/engine/fs/hfs/HfsStartVote.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Pairs counted at most: a disk full of signatures and files ends the count
// with what was counted (the true start gets a vote from every one of its files).
constexpr size_t kMaxPairs = size_t(1) << 22;

} // namespace

bool HfsStartFromSignatures(std::vector<quint32> forkStarts, const std::vector<quint64>& signatures,
                            quint32 blockSectors, quint64 first, quint64 last, quint64* start)
{
    if (blockSectors == 0 || first > last)
        return false;
    std::sort(forkStarts.begin(), forkStarts.end());
    forkStarts.erase(std::unique(forkStarts.begin(), forkStarts.end()), forkStarts.end());
    std::unordered_map<quint64, quint32> votes;
    size_t pairs = 0;
    for (const quint64 s : signatures) {
        if (s < first)
            continue;
        // Blocks b with first <= s - b * blockSectors <= last.
        const quint64 low = s > last ? (s - last + blockSectors - 1) / blockSectors : 0;
        const quint64 high = (s - first) / blockSectors;
        for (auto b = std::lower_bound(forkStarts.begin(), forkStarts.end(), low);
             b != forkStarts.end() && *b <= high && pairs < kMaxPairs; ++b, ++pairs)
            ++votes[s - quint64(*b) * blockSectors];
    }
    quint64 best = 0;
    quint32 top = 0, second = 0;
    for (const auto& [at, count] : votes) {
        if (count > top || (count == top && at < best)) {
            second = top;
            top = count;
            best = at;
        } else if (count > second) {
            second = count;
        }
    }
    const bool placed = top >= 2 && top > second;
    if (placed)
        *start = best;
    return placed;
}
