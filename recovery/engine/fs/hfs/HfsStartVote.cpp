#include "recovery/engine/fs/hfs/HfsStartVote.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Pairs counted at most: a disk full of signatures and files ends the count
// with what was counted (the true start gets a vote from every one of its files).
constexpr size_t kMaxPairs = size_t(1) << 22;

} // namespace

bool HfsStartFromSignatures(std::vector<quint32> forkStarts, const std::vector<quint64>& signatures,
                            quint32 blockSectors, quint64 first, quint64 last,
                            const std::function<bool(quint64 start)>& fits, quint64* start)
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
    // By votes, then the lower start; the first two that fit decide.
    std::vector<std::pair<quint32, quint64>> ranked;
    ranked.reserve(votes.size());
    for (const auto& [at, count] : votes)
        ranked.emplace_back(count, at);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const std::pair<quint32, quint64>* best = nullptr;
    quint32 second = 0;
    for (const auto& candidate : ranked) {
        if (candidate.first < 2 || !fits(candidate.second))
            continue;
        if (best) {
            second = candidate.first;
            break;
        }
        best = &candidate;
    }
    const bool placed = best && best->first > second;
    if (placed)
        *start = best->second;
    return placed;
}
