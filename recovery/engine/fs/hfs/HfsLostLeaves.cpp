#include "recovery/engine/fs/hfs/HfsLostLeaves.h"

#include "common/ByteOrder.h"

#include <algorithm>

void HfsLostLeaves::Clear()
{
    m_Leaves.clear();
    m_Unreadable.clear();
}

void HfsLostLeaves::AddLeaf(quint32 node, const unsigned char* descriptor, quint32 firstParent, quint32 lastParent)
{
    m_Leaves.push_back({node, ReadBE32(descriptor), ReadBE32(descriptor + 4), firstParent, lastParent});
}

void HfsLostLeaves::AddUnreadable(quint32 node)
{
    m_Unreadable.push_back(node);
}

std::vector<std::pair<quint32, quint32>> HfsLostLeaves::LostParentRanges() const
{
    std::vector<std::pair<quint32, quint32>> ranges;
    if (m_Unreadable.empty())
        return ranges;
    std::vector<quint32> lost = m_Unreadable;
    std::sort(lost.begin(), lost.end());
    const auto isLost = [&lost](quint32 n) { return n != 0 && std::binary_search(lost.begin(), lost.end(), n); };
    // Where the chain runs into a lost leaf (after) and where it comes out of one (before).
    std::vector<quint32> after, before;
    for (const Leaf& leaf : m_Leaves) {
        if (isLost(leaf.next))
            after.push_back(leaf.lastParent);
        if (isLost(leaf.previous))
            before.push_back(leaf.firstParent);
    }
    std::sort(after.begin(), after.end());
    std::sort(before.begin(), before.end());
    // Each gap runs from a cut to the nearest cut on its other side; a gap at
    // either end of the chain runs to the end of the ID space.
    for (quint32 a : after) {
        const auto b = std::lower_bound(before.begin(), before.end(), a);
        ranges.emplace_back(a, b == before.end() ? 0xFFFFFFFFu : *b);
    }
    for (quint32 b : before) {
        const auto a = std::upper_bound(after.begin(), after.end(), b);
        ranges.emplace_back(a == after.begin() ? 0u : *(a - 1), b);
    }
    return ranges;
}
