#pragma once
#include <QtGlobal>

#include <utility>
#include <vector>

// The catalog leaves a gathering read and those it could not read. A lost
// leaf held the records whose keys sort between its neighbours on the leaf
// chain: from the last key's parent ID of the leaf before it to the first
// key's parent ID of the leaf after it, both included. A lost node no
// readable leaf links to is taken for an index or free node, which lists
// nothing of its own.
class HfsLostLeaves
{
public:
    void Clear();
    // A leaf read whole: its number, its node descriptor and the parent IDs of
    // its first and last keys.
    void AddLeaf(quint32 node, const unsigned char* descriptor, quint32 firstParent, quint32 lastParent);
    void AddUnreadable(quint32 node);
    bool AnyUnreadable() const { return !m_Unreadable.empty(); }
    // The key parent IDs the lost leaves held, as inclusive ranges.
    std::vector<std::pair<quint32, quint32>> LostParentRanges() const;

private:
    struct Leaf {
        quint32 node, next, previous, firstParent, lastParent;
    };
    std::vector<Leaf> m_Leaves;
    std::vector<quint32> m_Unreadable;
};
